// DrawGraphic: the canvas operation that draws one picture ("Draw File:", "Draw Data:"). It logs its
// source and hands everything to a GraphicDrawer, which chooses the module, applies the limits and
// places the picture; the result rectangle is where the picture went ((0, 0, 0, 0) when nothing was
// drawn). Data is not copied: the caller keeps it alive until Run ends. One call, one thread.
#pragma once

#include "ImportExport/PictureSource.h"
#include "Operations/Operation.h"

#include <cstdint>
#include <string>

class DrawGraphic : public Operation {
public:
    DrawGraphic(const char* inName, std::unique_ptr<Params> inParams);

    // Logged as "File".
    void SetFile(const std::string& inPath);
    // Logged as "Data": "%ld bytes, 0x%08lx 0x%08lx ..." (the first two little-endian 32-bit words)
    // from 8 bytes on, else "%ld bytes".
    void SetData(const uint8_t* inData, int32_t inLength);
    // The "type" parameter, logged as "Type".
    void SetType(const std::string& inType);

protected:
    int32_t Do(Bitmap& ioCanvas) override;

private:
    PictureSource mSource;
};
