// Exporter: the base of the writers that produce a file or a memory block (PNG, EPS, TIFF, GIF, the
// ImageMagick encoders ...). A plain parameter holder: the export operation fills it in a fixed order
// (SetDepth, SetType, SetBitmap, SetQuality, SetInterlace, SetAlpha, SetResolution, then SetPath only
// when the result goes to a file) and calls Write once; for a result in memory it then takes GetData
// and GetDataSize, a block owned by the writer that lives as long as it. The bitmap and the type text
// are borrowed. One call on one thread.
#pragma once

#include <cstdint>

class Bitmap;

class Exporter {
public:
    static constexpr int32_t kPathCapacity = 260;

    Exporter() = default;
    virtual ~Exporter() = default;
    Exporter(const Exporter&) = delete;
    Exporter& operator=(const Exporter&) = delete;

    // depth = ColorsToDepth(inColors).
    virtual void SetDepth(int32_t inColors);
    virtual void SetType(const char* inType) { type = inType; }
    virtual void SetBitmap(Bitmap* inBitmap) { bitmap = inBitmap; }
    virtual void SetQuality(int32_t inQuality) { quality = inQuality; }
    virtual void SetInterlace(int32_t inInterlace) { interlace = inInterlace; }
    virtual void SetAlpha(int32_t inAlpha) { alpha = inAlpha; }
    virtual void SetResolution(int32_t inH, int32_t inV) { hres = inH, vres = inV; }
    // Copies a path shorter than kPathCapacity characters (a longer one leaves path as it was); sets
    // toFile in both cases.
    virtual void SetPath(const char* inPath);
    // 0 on success; any other value is the writer's own failure code.
    virtual int32_t Write() = 0;
    virtual const uint8_t* GetData() { return data; }
    virtual int32_t GetDataSize() { return dataSize; }

    int32_t depth = 32;         // bits per pixel of the output
    const char* type = nullptr; // the caller's format text
    Bitmap* bitmap = nullptr;   // the picture to write
    int32_t quality = 512;      // 0..1024, 1024 lossless
    int32_t interlace = 0;
    int32_t alpha = 0;          // write an alpha channel
    int32_t hres = 0, vres = 0; // dots per inch, 0 when not given
    char path[kPathCapacity] = {};
    int32_t toFile = 0;
    const uint8_t* data = nullptr;  // the written block, owned by the derived writer
    int32_t dataSize = 0;
};
