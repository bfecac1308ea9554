// The modules in module-id order: one row per format, with its name, its decoder (the enable test and
// the maker of the decoder class) and its import module (when it may try, what it reads and the maker
// of the importer class).
//
// This table is where a format joins the factory and the drawer: its row names the decoder through
// MakeDecoder<T> and the importer through MakeImporter<T>. A null maker (the module is not built yet, or
// has no decoder or importer) is skipped quietly by every choice; its id and name keep their place. The
// text module's importer draws through the text operation, above this table: the drawer supplies it.
// Read-only after load; any thread.
#pragma once

#include "ImportExport/DecoderType.h"
#include "Utilities/Settings/Settings.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

class ErrorList;
class ImageDecoder;
class Importer;
class Params;

using DecoderMaker = std::unique_ptr<ImageDecoder> (*)(ErrorList* inErrors, Params* inParams, InfoOnly inInfoOnly);

template <class Decoder>
std::unique_ptr<ImageDecoder> MakeDecoder(ErrorList* inErrors, Params* inParams, InfoOnly inInfoOnly) {
    return std::make_unique<Decoder>(inErrors, inParams, inInfoOnly);
}

template <class Module>
std::unique_ptr<Importer> MakeImporter() {
    return std::make_unique<Module>();
}
using ImporterMaker = std::unique_ptr<Importer> (*)();

// What a decoder tells the import modules about the data: its file-format code (FileFormat). Only these
// three count; every other code means neither JPEG nor TIFF.
enum class ImporterHint : int32_t { kJPEG = 0, kTIFF = 4, kNone = 16 };

// When a module may decode.
enum class EnableTest {
    kAlways,               // no test
    kSetting,              // the setting is nonzero
    kQuickTimeAndSetting,  // QuickTime runs and the setting is nonzero
    kNever,                // never yields a decoder
};

// When a module's importer may try, given the decoder's hint.
enum class ImportTest {
    kNoImport,             // the module has no import step
    kWhenSet,              // the import setting is nonzero
    kJPEGWhenSet,          // the data is JPEG and the setting is nonzero
    kNotJPEGWhenSet,       // the data is not JPEG and the setting is nonzero
    kQuickTimeWhenSet,     // QuickTime runs and the setting is nonzero
    kGDIPlusWhenSet,       // GDI+ starts and the setting is nonzero
};

// What an importer reads: the picture (a MacBinary file's data fork) or the source as it came.
enum class ImportSource { kPicture, kWholeSource };

struct DecoderModule {
    DecoderType type;
    const char* name;  // as module lists write it
    EnableTest test;
    std::optional<Setting> setting;  // the decoding setting of kSetting and kQuickTimeAndSetting
    DecoderMaker make;
    ImportTest importTest;
    std::optional<Setting> importSetting;  // the import setting of every test but kNoImport
    ImportSource importSource;
    ImporterMaker importer;
};

// Every module, indexed by its id (DecoderType::kTIF .. kTXT).
std::span<const DecoderModule> DecoderModules();

// The module's maker when its enable test (asked for decoding) passes; else null.
DecoderMaker EnabledDecoderMaker(DecoderType inType);

// The module of a module-list byte; null for a byte that names none.
const DecoderModule* FindDecoderModule(int32_t inId);

// Whether the module's import step may try data the decoder described so; a module whose engine starts
// on first need waits for that start until the deadline at most.
bool MayImport(const DecoderModule& inModule, ImporterHint inHint,
               std::optional<std::chrono::steady_clock::time_point> inDeadline = std::nullopt);

// Replaces a module's maker until called again with the previous one (tests only; not thread-safe).
// Answers the maker in force before.
DecoderMaker SetDecoderMakerForTesting(DecoderType inType, DecoderMaker inMaker);
