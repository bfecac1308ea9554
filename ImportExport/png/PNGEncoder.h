// PNGEncoder: writes a Bitmap as PNG through libpng, to the exporter's path or into memory.
//
// The colour type follows the bitmap's depth, its colour table and the exporter's alpha setting; the
// resolution (pHYs), the "title", "author" and "comment" parameters (tEXt), the time of writing (tIME)
// and the "embedcolorprofile" profile (iCCP) go into ancillary chunks. The bitmap pushes its rows into
// the encoder's pipeline side during Write. The Params and ErrorList are borrowed; the output block of
// an in-memory write belongs to the encoder. One thread.
#pragma once

#include "ImportExport/Exporter.h"
#include "Utilities/Rows/ScanFilter.h"

#include <cstdint>
#include <memory>
#include <vector>

class Channel;
class ErrorList;
class MemBlockStore;
class Params;

class PNGEncoder : public Exporter, public ScanFilter {
public:
    PNGEncoder(Params* inParams, ErrorList* inErrors);
    ~PNGEncoder() override;

    // 0 when written; 1 when nothing or only part was written (no bitmap, no output, a library error
    // whose message is in the list, or an embed profile that cannot be loaded).
    int32_t Write() override;
    // In-memory output: the bytes written, read back once from the block store and then kept.
    const uint8_t* GetData() override;
    int32_t GetDataSize() override;

    RowFlow PutRowClrBW(ScanAlClrBW* inRow) override;  // one-component 1-bit rows, written as they are
    RowFlow PutRowClr8(ScanAlClr8* inRow) override;

private:
    struct Library;

    void ReadBack();

    Params* mParams;
    ErrorList* mError;
    std::unique_ptr<MemBlockStore> mStore;
    std::unique_ptr<Channel> mChannel;
    std::vector<uint8_t> mRowBuffer;
    Library* mPNG = nullptr;  // during Write
    bool mWritesAlpha = false;
    bool mReadBack = false;
    std::vector<uint8_t> mData;
};
