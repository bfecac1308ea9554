// IMExporter: the ImageMagick writer of the export operation, for the formats none of the library's
// own writers serve (BMP, WebP ...). Write makes an ImageMagick picture of the bitmap and encodes it
// into memory in the format named by the type's extension (or the type, or the path's extension);
// the format must be an allowed raster format with an encoder. The export operation writes a file
// from the block itself, so ImageMagick never sees a path. The block lives as long as the writer.
// One call on one thread.
#pragma once

#include "ImportExport/Exporter.h"

struct _ExceptionInfo;

class IMExporter : public Exporter {
public:
    IMExporter();
    ~IMExporter() override;

    // 0 when written; 1 with GetErrorText telling why.
    int32_t Write() override;
    // The reason of the failure, or null.
    const char* GetErrorText() const;

private:
    _ExceptionInfo* mException;
    void* mBlob = nullptr;  // ImageMagick's memory
};
