// The decoder modules in module-id order: name, enable test and the maker of each decoder class.
//
// This table is where a decoder joins the factory: its row names the class through MakeDecoder<T>.
// A row whose maker is null (the module is not built yet, or has no decoder) is skipped quietly by
// every choice; its id and name keep their place. Read-only after load; any thread.
#pragma once

#include "ImportExport/DecoderType.h"
#include "Utilities/Settings/Settings.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

class ErrorList;
class ImageDecoder;
class Params;

using DecoderMaker = std::unique_ptr<ImageDecoder> (*)(ErrorList* inErrors, Params* inParams, InfoOnly inInfoOnly);

template <class Decoder>
std::unique_ptr<ImageDecoder> MakeDecoder(ErrorList* inErrors, Params* inParams, InfoOnly inInfoOnly) {
    return std::make_unique<Decoder>(inErrors, inParams, inInfoOnly);
}

// When a module may decode.
enum class EnableTest {
    kAlways,               // no test
    kSetting,              // the setting is nonzero
    kQuickTimeAndSetting,  // QuickTime runs and the setting is nonzero
    kNever,                // never yields a decoder
};

struct DecoderModule {
    DecoderType type;
    const char* name;  // as module lists write it
    EnableTest test;
    std::optional<Setting> setting;  // the decoding setting of kSetting and kQuickTimeAndSetting
    DecoderMaker make;
};

// Every module, indexed by its id (DecoderType::kTIF .. kTXT).
std::span<const DecoderModule> DecoderModules();

// The module's maker when its enable test (asked for decoding) passes; else null.
DecoderMaker EnabledDecoderMaker(DecoderType inType);

// Replaces a module's maker until called again with the previous one (tests only; not thread-safe).
// Answers the maker in force before.
DecoderMaker SetDecoderMakerForTesting(DecoderType inType, DecoderMaker inMaker);
