/*
 * Decides which function, if any, may build the decoder of a given module at this moment.
 * EnabledDecoderMaker takes the test override from gTestMakers or else the table row's maker, then
 * lets Enabled judge the row. Settings and QuickTime are asked again on each call, and no answer
 * is kept here.
 */
#include "ImportExport/DecoderModules.h"

#include "Graphics/QuickTimeAvailability.h"
#include "ImportExport/tiff/DNGDecoder.h"
#include "ImportExport/jpeg/IJLDecoder.h"
#include "ImportExport/imagemagick/IMDecoder.h"
#include "ImportExport/jbig2/JB2Decoder.h"
#include "ImportExport/psd/PSDDecoder.h"
#include "ImportExport/tiff/TIFFDecoder.h"
#include "ImportExport/eps/EPSFDecoder.h"
#include "ImportExport/ghostscript/GSDecoder.h"
#include "ImportExport/metafile/WMFDecoder.h"

#include <array>

namespace {

using enum EnableTest;

// Rows must stand in id order because lookups index by id. A row tested by kSetting or
// kQuickTimeAndSetting must name a setting, since Enabled dereferences it unchecked.
constexpr DecoderModule kModules[] = {
    {DecoderType::kTIF, "TIF", kSetting, Setting::GenImportTiff, &MakeDecoder<TIFFDecoder>},
    {DecoderType::kIJL, "IJL", kSetting, Setting::IJLImport, &MakeDecoder<IJLDecoder>},
    {DecoderType::kJB2, "JB2", kAlways, std::nullopt, &MakeDecoder<JB2Decoder>},
    {DecoderType::kPSD, "PSD", kSetting, Setting::PSDImport, &MakeDecoder<PSDDecoder>},
    {DecoderType::kDNG, "DNG", kSetting, Setting::DNGImport, &MakeDecoder<DNGDecoder>},
    {DecoderType::kAPS, "APS", kSetting, Setting::APSImport, nullptr},
    {DecoderType::kPS, "PS", kSetting, Setting::PSImport, &MakeDecoder<GSDecoder>},
    {DecoderType::kEPSF, "EPSF", kAlways, std::nullopt, &MakeDecoder<EPSFDecoder>},
    {DecoderType::kWMF, "WMF", kAlways, std::nullopt, &MakeDecoder<WMFDecoder>},
    {DecoderType::kQTI, "QTI", kQuickTimeAndSetting, Setting::QTImport, nullptr},
    {DecoderType::kGDI, "GDI", kNever, std::nullopt, nullptr},
    {DecoderType::kIM, "IM", kSetting, Setting::IMImport, &MakeDecoder<IMDecoder>},
    {DecoderType::kQTM, "QTM", kQuickTimeAndSetting, Setting::QTImportMovies, nullptr},
    {DecoderType::kTXT, "TXT", kNever, std::nullopt, nullptr},
};
// Catches a missing or extra row, but not two rows swapped.
static_assert(std::size(kModules) == size_t(DecoderType::kBase));

// A null slot means the table's own maker applies.
std::array<DecoderMaker, std::size(kModules)> gTestMakers{};

bool Enabled(const DecoderModule& inModule) {
    switch (inModule.test) {
        case kAlways: return true;
        case kSetting: return ReadSetting(*inModule.setting) != 0;
        // The setting is read only once QuickTime has proved available.
        case kQuickTimeAndSetting: return IsQuickTimeAvailable() && ReadSetting(*inModule.setting) != 0;
        case kNever: return false;
    }
    return false;
}

}  // namespace

std::span<const DecoderModule> DecoderModules() { return kModules; }

DecoderMaker EnabledDecoderMaker(DecoderType inType) {
    const auto theIndex = static_cast<size_t>(inType);
    // A negative id turns into a huge size_t, so this one comparison rejects it as well as kBase.
    if (theIndex >= std::size(kModules)) return nullptr;
    const DecoderModule& theModule = kModules[theIndex];
    // An override can fill in for a null maker, but the enable test still holds: kGDI stays null
    // even with one.
    DecoderMaker theMaker = gTestMakers[theIndex] ? gTestMakers[theIndex] : theModule.make;
    if (!theMaker || !Enabled(theModule)) return nullptr;
    return theMaker;
}

DecoderMaker SetDecoderMakerForTesting(DecoderType inType, DecoderMaker inMaker) {
    // at() throws for an id outside the table, before kModules is indexed below.
    DecoderMaker& theSlot = gTestMakers.at(static_cast<size_t>(inType));
    // With an empty slot the table's maker is answered. Passing that back later stores it in the
    // slot, which acts the same as an empty one.
    DecoderMaker thePrevious = theSlot ? theSlot : kModules[static_cast<size_t>(inType)].make;
    theSlot = inMaker;
    return thePrevious;
}
