// OperationCanvas: the canvas an operation runs on, as the operation framework sees it. The framework
// reads the figures of the "Canvas" line of the operation text before the work and the byte size the
// canvas timing record keeps after it; the operations themselves reach the pixels through the canvas's
// Bitmap. Borrowed for one run; any answer may change while the operation works.
#pragma once

#include <cstdint>

class OperationCanvas {
public:
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    virtual int32_t GetDepth() const = 0;
    // The handle of the canvas's bitmap, 0 while it has no pixels.
    virtual uint32_t GetBitmapHandle() const = 0;
    virtual uint32_t GetByteSize() const = 0;

protected:
    ~OperationCanvas() = default;
};
