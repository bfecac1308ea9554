#include "ImportExport/registry/InfoAll.h"

#include "ImportExport/registry/DecoderModules.h"
#include "ImportExport/imagemagick/IMGraphicInfo.h"
#include "ImportExport/ImageDecoder.h"
#include "ImportExport/PictureSource.h"
#include "ImportExport/jpeg/JPEGGraphicInfo.h"
#include "ImportExport/eps/PostScriptGraphicInfo.h"
#include "ImportExport/FormatNames.h"
#include "Utilities/Settings/Settings.h"

#include <algorithm>
#include <climits>
#include <span>
#include <string>

namespace {

// A search step: a module made for the purpose, or a decoder of the factory's table.
struct Step {
    Setting setting;
    // Null for a decoder step; inWhole when images or IPTC are wanted (a module may read more for them).
    std::unique_ptr<GraphicInfo> (*module)(bool inWhole);
    DecoderType decoder;
    bool dngOnly;
};

const Step kSteps[] = {
    {Setting::JPEGInfo, [](bool) { return std::unique_ptr<GraphicInfo>(std::make_unique<JPEGGraphicInfo>()); },
     DecoderType::kBase, false},
    {Setting::PSInfo, nullptr, DecoderType::kAPS, false},
    {Setting::PSInfo, [](bool) { return std::unique_ptr<GraphicInfo>(std::make_unique<GSGraphicInfo>()); }, DecoderType::kBase,
     false},
    {Setting::EPSFInfo, [](bool) { return std::unique_ptr<GraphicInfo>(std::make_unique<EPSFGraphicInfo>()); },
     DecoderType::kBase, false},
    {Setting::PSDInfo, nullptr, DecoderType::kPSD, false},
    {Setting::DNGInfo, nullptr, DecoderType::kDNG, true},
    {Setting::TIFFInfo, nullptr, DecoderType::kTIF, false},
    {Setting::JB2Info, nullptr, DecoderType::kJB2, false},
    {Setting::GDIPlusInfo, nullptr, DecoderType::kWMF, false},
    {Setting::IMInfo, [](bool inWhole) { return std::unique_ptr<GraphicInfo>(std::make_unique<IMGraphicInfo>(!inWhole)); },
     DecoderType::kBase, false},
};

}  // namespace

void InfoAll::Search(PictureSource& inSource, const char* inType) {
    if (mFound) return;
    const char* theType = inType ? inType : "";
    const bool theDNG = inSource.IsPath() ? IsDNGName("", "", std::string(PathExtension(inSource.Path())).c_str())
                                          : IsDNGName(theType, "", "");
    if (!inSource.Read()) return;  // no module recognises a file that cannot be read
    const std::span<const uint8_t> theBytes = inSource.Whole();
    const auto theLength = int32_t(std::min<size_t>(theBytes.size(), INT32_MAX));
    const char* const thePath = inSource.IsPath() ? inSource.Path().c_str() : nullptr;
    for (const Step& theStep : kSteps) {
        if (ReadSetting(theStep.setting) == 0 || (theStep.dngOnly && !theDNG)) continue;
        std::unique_ptr<GraphicInfo> theModule;
        if (theStep.module) {
            theModule = theStep.module(readIPTC || readImages);
            if (thePath)
                theModule->SetFileBytes(theBytes.data(), theLength, thePath);
            else
                theModule->SetData(theBytes.data(), theLength, theType);
        } else {
            const std::span<const DecoderModule> theTable = DecoderModules();
            const DecoderMaker theMaker = theTable[size_t(theStep.decoder)].make;
            if (!theMaker) continue;  // not built here
            // The interpreter's decoder measures data as a drawing would, so that APSImport governs it.
            const bool theDrawing = !thePath && theStep.decoder == DecoderType::kAPS;
            std::unique_ptr<ImageDecoder> theDecoder =
                theMaker(nullptr, nullptr, theDrawing ? InfoOnly::No : InfoOnly::Yes);
            const auto* theChars = reinterpret_cast<const char*>(theBytes.data());
            const DecodeStatus theOpened = thePath ? theDecoder->OpenFileBytes(theChars, theLength, thePath)
                                          : theDecoder->OpenData(theChars, theLength, theType);
            if (theOpened != DecodeStatus::Ok) continue;
            theModule = std::make_unique<DecoderInfo>(std::move(theDecoder));
        }
        if (*theModule->GetFormatName()) {
            mFound = std::move(theModule);
            return;
        }
    }
    // The QuickTime modules need QuickTime, which is never available here: the search ends without them.
}
