#include "ImportExport/registry/InfoAll.h"

#include "ImportExport/registry/DecoderModules.h"
#include "ImportExport/imagemagick/IMGraphicInfo.h"
#include "ImportExport/ImageDecoder.h"
#include "ImportExport/PictureSource.h"
#include "ImportExport/jpeg/JPEGGraphicInfo.h"
#include "ImportExport/eps/PostScriptGraphicInfo.h"
#include "ImportExport/quicktime/QTGraphicInfo.h"
#include "ImportExport/quicktime/QTMovieInfo.h"
#include "Graphics/QuickTimeAvailability.h"
#include "ImportExport/FormatNames.h"
#include "Utilities/Settings/Settings.h"

#include <algorithm>
#include <climits>
#include <span>
#include <string>

namespace {

// When a step may run besides its setting.
enum class When {
    kAlways,
    kDNGOnly,          // the source is a DNG
    kQuickTimeImages,  // QuickTime is available and only images are wanted
    kQuickTimeOthers,  // QuickTime is available and more than images are wanted
    kQuickTime,        // QuickTime is available
};

// A search step: a module made for the purpose, or a decoder of the factory's table.
struct Step {
    Setting setting;
    // Null for a decoder step; inWhole when images or IPTC are wanted (a module may read more for them).
    std::unique_ptr<GraphicInfo> (*module)(bool inWhole);
    DecoderType decoder;
    When when;
};

template <class Module>
std::unique_ptr<GraphicInfo> MakeInfoModule(bool) {
    return std::make_unique<Module>();
}

// ImageMagick reads the whole picture when images or IPTC are wanted, else its header only.
std::unique_ptr<GraphicInfo> MakeIMInfo(bool inWhole) { return std::make_unique<IMGraphicInfo>(!inWhole); }

const Step kSteps[] = {
    {Setting::JPEGInfo, &MakeInfoModule<JPEGGraphicInfo>, DecoderType::kBase, When::kAlways},
    {Setting::PSInfo, nullptr, DecoderType::kAPS, When::kAlways},
    {Setting::PSInfo, &MakeInfoModule<GSGraphicInfo>, DecoderType::kBase, When::kAlways},
    {Setting::EPSFInfo, &MakeInfoModule<EPSFGraphicInfo>, DecoderType::kBase, When::kAlways},
    {Setting::PSDInfo, nullptr, DecoderType::kPSD, When::kAlways},
    {Setting::DNGInfo, nullptr, DecoderType::kDNG, When::kDNGOnly},
    {Setting::TIFFInfo, nullptr, DecoderType::kTIF, When::kAlways},
    {Setting::JB2Info, nullptr, DecoderType::kJB2, When::kAlways},
    {Setting::GDIPlusInfo, nullptr, DecoderType::kWMF, When::kAlways},
    {Setting::QTInfo, &MakeInfoModule<QTGraphicInfo>, DecoderType::kBase, When::kQuickTimeImages},
    {Setting::IMInfo, &MakeIMInfo, DecoderType::kBase, When::kAlways},
    {Setting::QTInfo, &MakeInfoModule<QTGraphicInfo>, DecoderType::kBase, When::kQuickTimeOthers},
    {Setting::QTInfoMovies, &MakeInfoModule<QTMovieInfo>, DecoderType::kBase, When::kQuickTime},
};

}  // namespace

void InfoAll::Search(PictureSource& inSource, const char* inType, const Deadline& inDeadline) {
    if (mFound) return;
    const char* theType = inType ? inType : "";
    const bool theDNG = inSource.IsPath() ? IsDNGName("", "", std::string(PathExtension(inSource.Path())).c_str())
                                          : IsDNGName(theType, "", "");
    if (!inSource.Read()) return;  // no module recognises a file that cannot be read
    const std::span<const uint8_t> theBytes = inSource.Whole();
    const auto theLength = int32_t(std::min<size_t>(theBytes.size(), INT32_MAX));
    const char* const thePath = inSource.IsPath() ? inSource.Path().c_str() : nullptr;
    // QuickTime measures pictures before ImageMagick only when plain image information is wanted: ImageMagick
    // reads the profiles.
    const bool theImagesOnly = readImages && !readIPTC && (!thePath || !readExif);
    const auto theMayRun = [&](When inWhen) {
        switch (inWhen) {
            case When::kAlways: return true;
            case When::kDNGOnly: return theDNG;
            case When::kQuickTimeImages: return theImagesOnly && IsQuickTimeAvailable();
            case When::kQuickTimeOthers: return !theImagesOnly && IsQuickTimeAvailable();
            case When::kQuickTime: return IsQuickTimeAvailable();
        }
        return false;
    };
    for (const Step& theStep : kSteps) {
        if (inDeadline.Passed()) return;  // the call's time is up: nothing is recognised
        if (ReadSetting(theStep.setting) == 0 || !theMayRun(theStep.when)) continue;
        std::unique_ptr<GraphicInfo> theModule;
        if (theStep.module) {
            theModule = theStep.module(readIPTC || readImages);
            if (inDeadline.IsSet()) theModule->SetDeadline(inDeadline);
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
            if (inDeadline.IsSet()) theDecoder->SetDeadline(inDeadline);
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
}
