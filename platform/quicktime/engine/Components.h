// The engine's components: a graphics importer and a graphics exporter per picture format, the base
// exporter the others build on, and the video media handler; and the open instances of them.
#pragma once

#include "platform/quicktime/engine/EngineObjects.h"
#include "platform/quicktime/engine/PictureCodec.h"

#include <optional>

struct MovieTrackState;

struct qt::ComponentRec {
    ComponentDescription what;
    const char* name;
    const char* info;
    const char* extensions;  // comma-separated, the first is the default
    const char* mimeType;
    const char* description;
    engine::PictureFormat format;
    const char* descriptionName;  // the image description's name of what it reads
};

namespace qt::engine {

enum class InstanceKind { Importer, Exporter, MediaHandler };

struct ImporterState {
    enum class Source { None, Handle, Pointer, File };
    Source source = Source::None;
    Handle dataHandle = nullptr;        // the caller's
    PointerRecord pointer;
    std::unique_ptr<FileRefRec> file;
    std::vector<uint8_t> fileBytes;     // the file's bytes, read when the source was set
    PictureFormat format = PictureFormat::None;
    uint32_t imageIndex = 1;
    std::optional<uint32_t> imageCount;
    std::optional<DecodedPicture> decoded;  // the picture last decoded (one is kept at a time)
    uint32_t decodedIndex = 0;              // its 1-based index
    GWorld world = nullptr;
    std::optional<Matrix> matrix;
    std::optional<QDRect> sourceRect;
    int32_t quality = kQualityNormal;
    int32_t mode = kModeDitherCopy;
    RGB16 modeColor{0x8000, 0x8000, 0x8000};
};

struct ExporterState {
    GWorld input = nullptr;
    Handle outputHandle = nullptr;  // the caller's
    std::unique_ptr<FileRefRec> outputFile;
    int32_t quality = kQualityNormal;
    uint32_t interlace = 0;
    int32_t depth = 0;  // 0: the input's
    Fixed hRes = 72 << 16;
    Fixed vRes = 72 << 16;
};

struct MediaHandlerState {
    int32_t mode = kModeDitherCopy;
    RGB16 modeColor{0x8000, 0x8000, 0x8000};
};

}  // namespace qt::engine

struct qt::InstanceRec {
    const ComponentRec* component = nullptr;
    engine::InstanceKind kind = engine::InstanceKind::Importer;
    engine::ImporterState importer;
    engine::ExporterState exporter;
    engine::MediaHandlerState media;
};

namespace qt::engine {

// The component of a kind that reads or writes the format; null when there is none.
const ComponentRec* ComponentFor(FourCC inType, PictureFormat inFormat);
// The importer whose extension list holds the file name's extension; null when none does.
const ComponentRec* ImporterForExtension(const std::string& inName);
// A new instance of a kind (a media handler is made by its track).
Instance NewInstance(const ComponentRec& inComponent, InstanceKind inKind);
const ComponentRec& VideoMediaHandler();

}  // namespace qt::engine
