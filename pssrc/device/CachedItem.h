// What the glyph cache keeps and what a device's page raster is: a counted item with the glyph's
// metrics and its cache key, either a raster with its device window (CachedRaster) or an outline
// (PathItem). Counted: the cache and each device or paint call that uses an item keep it; the last
// drop deletes it. Used by the thread of its context.
#pragma once

#include <cstdint>
#include <memory>

#include "pssrc/base/MemoryPool.h"
#include "pssrc/base/RefCounted.h"
#include "pssrc/geom/CPoly.h"
#include "pssrc/geom/DevClipRect.h"
#include "pssrc/geom/PathBBox.h"
#include "pssrc/geom/QPSMatrix.h"
#include "pssrc/geom/QPSPnt.h"

class AABuffer;
class PSContext;

// A glyph's metrics as the glyph operators fill them. The devices read two points: the glyph origin
// used when a glyph is painted without a position, and the device offset added to the painted position.
// The others belong to the glyph operators and the font machinery.
struct CharMetrics {
    // The glyph's device box, relative to the origin: lower and upper corner.
    static constexpr int kLowerLeft = 0;
    static constexpr int kUpperRight = 1;
    static constexpr int kOrigin = 2;
    static constexpr int kDeviceOffset = 4;
    static constexpr int kIntegers = 4;

    QPSPnt points[8];
    int32_t integers[kIntegers];

    CharMetrics() {
        for (QPSPnt& thePoint : points) thePoint = QPSPnt(0.0);
        for (int32_t& theValue : integers) theValue = 0;
    }
    const QPSPnt& origin() const { return points[kOrigin]; }
    const QPSPnt& deviceOffset() const { return points[kDeviceOffset]; }
    void setDeviceBox(double inX0, double inY0, double inX1, double inY1) {
        points[kLowerLeft] = QPSPnt(inX0, inY0);
        points[kUpperRight] = QPSPnt(inX1, inY1);
    }
};

class CachedItem : public RefCounted, public PoolObject {
public:
    enum Kind { kRaster = 0, kOutline = 1 };

    CharMetrics metrics;
    QPSMatrix cacheMatrix{MATINIT_Zero};  // the scaled font's matrix the item was made for
    PSContext* ctx;
    int kind;
    int value = 0;      // the glyph value of the cache key, handed to the host with the item
    uint32_t useStamp = 0;
    uint32_t fontKey[4] = {0, 0, 0, 0};

    CachedItem(PSContext* inCtx, int inKind) : ctx(inCtx), kind(inKind) {}
    CachedItem(const CachedItem&) = delete;
    CachedItem& operator=(const CachedItem&) = delete;

    // The bytes the cache charges for an item, whatever its kind.
    virtual int size() const { return 256; }
    // The device box {x0, y0, x1, y1} of the item painted at inPosition (null: at the metrics' origin)
    // under inM; the base leaves outBox as it is.
    virtual void deviceBBox(const QPSMatrix& inM, const QPSPnt* inPosition, double outBox[4]) const;
    // The cache key; the use stamp comes from the context's counter, so the newest key has the highest.
    void setCacheKey(const uint32_t inFontKey[4], const QPSMatrix& inM, int inValue);
};

// A raster with its device window: a cached glyph's coverage or a device's page.
class CachedRaster : public CachedItem {
public:
    DevClipRect window;
    std::unique_ptr<AABuffer> buffer;  // none until the device makes it
    // The scan converters' anti-aliasing mode the pixels were made with: a glyph raster paints only
    // on pages that would have made the same pixels.
    int converterMode = 0;

    // A page raster of inSize pixels under inM.
    CachedRaster(PSContext* inCtx, const int inSize[2], const QPSMatrix& inM);
    // A glyph raster: the metrics' device box under inM, pixel-aligned; the metrics' device offset
    // becomes where the raster's first pixel lies from the origin under inM.
    CachedRaster(PSContext* inCtx, const CharMetrics& inMetrics, const QPSMatrix& inM);
    ~CachedRaster() override;
    // The window of the raster placed at inPosition (or the metrics' origin) under inM, moved by the
    // metrics' device offset.
    void deviceBBox(const QPSMatrix& inM, const QPSPnt* inPosition, double outBox[4]) const override;
};

// A glyph kept as its outline; the outline comes from the path the glyph paints.
class PathItem : public CachedItem {
public:
    PathBBox box;  // the outline's box (device units from the glyph's origin); empty until the outline is given
    Ref<CPoly> outline;

    PathItem(PSContext* inCtx, const CharMetrics& inMetrics, const QPSMatrix& inM);
};
