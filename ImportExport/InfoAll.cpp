/*
 * Finds the module that can describe a picture by trying a fixed list of steps in order and
 * keeping the first one whose format name is not empty. SetFile and SetData pack their arguments
 * into a Source and hand it to Search, which skips steps switched off in the settings. Decoder
 * steps are built for information only and wrapped in a DecoderInfo, so both kinds end as a
 * GraphicInfo in mFound. Once mFound is set, later searches return at once.
 */
#include "ImportExport/InfoAll.h"

#include "ImportExport/DecoderModules.h"
#include "ImportExport/imagemagick/IMGraphicInfo.h"
#include "ImportExport/ImageDecoder.h"
#include "ImportExport/jpeg/JPEGGraphicInfo.h"
#include "ImportExport/eps/PostScriptGraphicInfo.h"
#include "ImportExport/FormatNames.h"
#include "Utilities/Settings/Settings.h"

#include <span>
#include <string>

namespace {

// A search step: a module made for the purpose, or a decoder of the factory's table.
struct Step {
    Setting setting;
    std::unique_ptr<GraphicInfo> (*module)();  // null for a decoder step
    DecoderType decoder;
    bool dngOnly;
};

// Order decides the answer, since the first match wins: the DNG step stands before the TIFF step.
// PSInfo switches two steps. The lambdas wrap their result in the base pointer because a lambda
// converts to this function pointer type only with the same return type.
const Step kSteps[] = {
    {Setting::JPEGInfo, [] { return std::unique_ptr<GraphicInfo>(std::make_unique<JPEGGraphicInfo>()); },
     DecoderType::kBase, false},
    {Setting::PSInfo, nullptr, DecoderType::kPS, false},
    {Setting::PSInfo, [] { return std::unique_ptr<GraphicInfo>(std::make_unique<GSGraphicInfo>()); }, DecoderType::kBase,
     false},
    {Setting::EPSFInfo, [] { return std::unique_ptr<GraphicInfo>(std::make_unique<EPSFGraphicInfo>()); },
     DecoderType::kBase, false},
    {Setting::PSDInfo, nullptr, DecoderType::kPSD, false},
    {Setting::DNGInfo, nullptr, DecoderType::kDNG, true},
    {Setting::TIFFInfo, nullptr, DecoderType::kTIF, false},
    {Setting::JB2Info, nullptr, DecoderType::kJB2, false},
    {Setting::GDIPlusInfo, nullptr, DecoderType::kWMF, false},
    {Setting::IMInfo, [] { return std::unique_ptr<GraphicInfo>(std::make_unique<IMGraphicInfo>()); },
     DecoderType::kBase, false},
};

// The text after the last dot, without the dot: "a.b.dng" gives "dng", and a path without a dot
// gives an empty string.
std::string Extension(const char* inPath) {
    const std::string thePath = inPath ? inPath : "";
    const size_t theDot = thePath.rfind('.');
    return theDot == std::string::npos ? std::string() : thePath.substr(theDot + 1);
}

}  // namespace

struct InfoAll::Source {
    const char* path = nullptr;
    const void* data = nullptr;
    int32_t length = 0;
    const char* type = "";
};

void InfoAll::SetFile(const char* inPath) {
    Source theSource;
    theSource.path = inPath;
    Search(theSource);
}

void InfoAll::SetData(const void* inData, int32_t inLength, const char* inType) {
    Source theSource;
    theSource.data = inData;
    theSource.length = inLength;
    theSource.type = inType ? inType : "";
    Search(theSource);
}

void InfoAll::Search(const Source& inSource) {
    if (mFound) return;
    const bool theDNG = inSource.path ? IsDNGName("", "", Extension(inSource.path).c_str())
                                      : IsDNGName(inSource.type, "", "");
    for (const Step& theStep : kSteps) {
        if (ReadSetting(theStep.setting) == 0 || (theStep.dngOnly && !theDNG)) continue;
        std::unique_ptr<GraphicInfo> theModule;
        if (theStep.module) {
            theModule = theStep.module();
            if (inSource.path)
                theModule->SetFile(inSource.path);
            else
                theModule->SetData(inSource.data, inSource.length, inSource.type);
        } else {
            const std::span<const DecoderModule> theTable = DecoderModules();
            const DecoderMaker theMaker = theTable[size_t(theStep.decoder)].make;
            if (!theMaker) continue;  // not built here
            // A failed attempt has no error list to report to, as a later step may still succeed.
            std::unique_ptr<ImageDecoder> theDecoder = theMaker(nullptr, nullptr, InfoOnly::Yes);
            const int theOpened = inSource.path ? theDecoder->OpenFile(inSource.path)
                                                : theDecoder->OpenData(static_cast<const char*>(inSource.data),
                                                                       inSource.length, inSource.type);
            if (!theOpened) continue;
            // The wrapper takes the decoder over. For bytes the decoder still borrows the caller's
            // block, so the block must live as long as mFound does.
            theModule = std::make_unique<DecoderInfo>(std::move(theDecoder));
        }
        if (*theModule->GetFormatName()) {
            mFound = std::move(theModule);
            return;
        }
    }
    // The QuickTime modules need QuickTime, which is never available here: the search ends without them.
}
