/*
 * Holds the table that maps a module id to its decoder and importer, and answers whether each may
 * be used at this moment. Decoding goes through EnabledDecoderMaker, which picks a maker and then
 * applies the row's enable test; importing goes through FindDecoderModule and MayImport, which
 * applies the row's separate import test. Settings and engine availability are read at each call,
 * so a changed setting takes effect on the next question. A second array of the same length holds
 * makers put in for tests, which take precedence over the table's.
 */
#include "ImportExport/registry/DecoderModules.h"

#include "Graphics/QuickTimeAvailability.h"
#include "ImportExport/tiff/DNGDecoder.h"
#include "ImportExport/GDIPlusAvailability.h"
#include "ImportExport/aps/PSPDFDecoder.h"
#include "ImportExport/jpeg/IJLDecoder.h"
#include "ImportExport/imagemagick/IMDecoder.h"
#include "ImportExport/jbig2/JB2Decoder.h"
#include "ImportExport/psd/PSDDecoder.h"
#include "ImportExport/tiff/TIFFDecoder.h"
#include "ImportExport/eps/EPSFDecoder.h"
#include "ImportExport/eps/EPSFPreviewImporter.h"
#include "ImportExport/gdiplus/GDIPlusImporter.h"
#include "ImportExport/ghostscript/GSDecoder.h"
#include "ImportExport/ghostscript/GSImporter.h"
#include "ImportExport/imagemagick/IMImporter.h"
#include "ImportExport/jpeg/IJLImporter.h"
#include "ImportExport/metafile/WMFDecoder.h"
#include "ImportExport/quicktime/QTIDecoder.h"
#include "ImportExport/quicktime/QTImporter.h"
#include "ImportExport/quicktime/QTMDecoder.h"
#include "ImportExport/quicktime/QTMovieImporter.h"

#include <array>

namespace {

using enum EnableTest;
using enum ImportTest;
using enum ImportSource;
using enum Setting;

// The import steps, in the order of a module list, prepare the source each needs even when the module
// is not built, so that the next one finds it as before.
constexpr DecoderModule kModules[] = {
    // id, name; decoder: enable test, setting, maker; importer: test, setting, what it reads, maker
    {DecoderType::kTIF, "TIF", kSetting, GenImportTiff, &MakeDecoder<TIFFDecoder>,
     kNoImport, std::nullopt, kPicture, nullptr},
    {DecoderType::kIJL, "IJL", kSetting, IJLImport, &MakeDecoder<IJLDecoder>,
     kJPEGWhenSet, IJLImport, kPicture, &MakeImporter<IJLImporter>},
    {DecoderType::kJB2, "JB2", kAlways, std::nullopt, &MakeDecoder<JB2Decoder>,
     kNoImport, std::nullopt, kPicture, nullptr},
    {DecoderType::kPSD, "PSD", kSetting, PSDImport, &MakeDecoder<PSDDecoder>,
     kNoImport, std::nullopt, kPicture, nullptr},
    {DecoderType::kDNG, "DNG", kSetting, DNGImport, &MakeDecoder<DNGDecoder>,
     kNoImport, std::nullopt, kPicture, nullptr},
    {DecoderType::kAPS, "APS", kSetting, APSImport, &MakeDecoder<PSPDFDecoder>,
     kNoImport, std::nullopt, kPicture, nullptr},
    {DecoderType::kPS, "PS", kSetting, PSImport, &MakeDecoder<GSDecoder>,
     kNotJPEGWhenSet, PSImport, kPicture, &MakeImporter<GSImporter>},
    {DecoderType::kEPSF, "EPSF", kAlways, std::nullopt, &MakeDecoder<EPSFDecoder>,
     kWhenSet, EPSFImport, kWholeSource, &MakeImporter<EPSFPreviewImporter>},
    {DecoderType::kWMF, "WMF", kAlways, std::nullopt, &MakeDecoder<WMFDecoder>,
     kNoImport, std::nullopt, kPicture, nullptr},
    {DecoderType::kQTI, "QTI", kQuickTimeAndSetting, QTImport, &MakeDecoder<QTIDecoder>,
     kQuickTimeWhenSet, QTImport, kPicture, &MakeImporter<QTImporter>},
    {DecoderType::kGDI, "GDI", kNever, std::nullopt, nullptr,
     kGDIPlusWhenSet, GDIPlusImport, kPicture, &MakeImporter<GDIPlusImporter>},
    {DecoderType::kIM, "IM", kSetting, IMImport, &MakeDecoder<IMDecoder>,
     kWhenSet, IMImport, kPicture, &MakeImporter<IMImporter>},
    {DecoderType::kQTM, "QTM", kQuickTimeAndSetting, QTImportMovies, &MakeDecoder<QTMDecoder>,
     kQuickTimeWhenSet, QTImportMovies, kWholeSource, &MakeImporter<QTMovieImporter>},
    {DecoderType::kTXT, "TXT", kNever, std::nullopt, nullptr,
     kWhenSet, TXTImport, kPicture, nullptr},
};
// Lookups use the id as the row index, so rows must stand in the order of DecoderType. This check
// catches a missing or surplus row, but not two rows that changed places.
static_assert(std::size(kModules) == size_t(DecoderType::kBase));

// One slot per row; null means that the table's own maker applies.
std::array<DecoderMaker, std::size(kModules)> gTestMakers{};

bool Enabled(const DecoderModule& inModule) {
    switch (inModule.test) {
        case kAlways: return true;
        // The setting is dereferenced unchecked, so a row with this test or the next must name
        // one.
        case kSetting: return ReadSetting(*inModule.setting) != 0;
        case kQuickTimeAndSetting: return IsQuickTimeAvailable() && ReadSetting(*inModule.setting) != 0;
        case kNever: return false;
    }
    return false;
}

}  // namespace

std::span<const DecoderModule> DecoderModules() { return kModules; }

DecoderMaker EnabledDecoderMaker(DecoderType inType) {
    const auto theIndex = static_cast<size_t>(inType);
    // A negative id becomes a huge size_t in the cast and is refused here too.
    if (theIndex >= std::size(kModules)) return nullptr;
    const DecoderModule& theModule = kModules[theIndex];
    // A test maker replaces the maker but not the enable test: a kNever row still yields null, and
    // a switched-off setting still blocks the module.
    DecoderMaker theMaker = gTestMakers[theIndex] ? gTestMakers[theIndex] : theModule.make;
    if (!theMaker || !Enabled(theModule)) return nullptr;
    return theMaker;
}

const DecoderModule* FindDecoderModule(int32_t inId) {
    return inId >= 0 && size_t(inId) < std::size(kModules) ? &kModules[size_t(inId)] : nullptr;
}

bool MayImport(const DecoderModule& inModule, ImporterHint inHint,
               std::optional<std::chrono::steady_clock::time_point> inDeadline) {
    // Called for each test but kNoImport, so those rows need an import setting.
    const auto SettingOn = [&inModule] { return ReadSetting(*inModule.importSetting) != 0; };
    switch (inModule.importTest) {
        case kNoImport: return false;
        case kWhenSet: return SettingOn();
        case kJPEGWhenSet: return inHint == ImporterHint::kJPEG && SettingOn();
        case kNotJPEGWhenSet: return inHint != ImporterHint::kJPEG && SettingOn();
        case kQuickTimeWhenSet: return IsQuickTimeAvailable() && SettingOn();
        // The setting is asked first, so that GDI+ is not started for an importer that is switched
        // off.
        case kGDIPlusWhenSet: return SettingOn() && (inDeadline ? StartGDIPlus(*inDeadline) : StartGDIPlus());
    }
    return false;
}

DecoderMaker SetDecoderMakerForTesting(DecoderType inType, DecoderMaker inMaker) {
    // at() throws std::out_of_range for a bad id, before the table is indexed with it below.
    DecoderMaker& theSlot = gTestMakers.at(static_cast<size_t>(inType));
    // Without an earlier override the answer is the table's maker. Putting that back fills the
    // slot with the same function the table holds, so lookups behave as before; passing null
    // empties the slot.
    DecoderMaker thePrevious = theSlot ? theSlot : kModules[static_cast<size_t>(inType)].make;
    theSlot = inMaker;
    return thePrevious;
}
