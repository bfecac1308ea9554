// The display list of the band device: one record per painting call of a page, with the page rows
// the call can touch, replayed into a band-sized raster device for each band that meets them.
//
// A record keeps its own copy of the path and one hold on every counted object the call named, so a
// page's objects live until the list is cleared. Records come in blocks of 50; clearing drops what the
// records hold and the next page fills the same blocks again. Owned by its band device; one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pssrc/base/MemoryPool.h"
#include "pssrc/base/RefCounted.h"
#include "pssrc/colour/ClrChain.h"
#include "pssrc/device/CachedItem.h"
#include "pssrc/device/DevGState.h"
#include "pssrc/device/RefHolders.h"
#include "pssrc/func/PSFunction.h"
#include "pssrc/geom/QPSMatrix.h"
#include "pssrc/geom/QPSPnt.h"
#include "pssrc/geom/SubPath.h"
#include "pssrc/pixel/ClrComp.h"
#include "pssrc/raster/AAShade.h"
#include "pssrc/raster/ImageRaster.h"

class DeviceOutput;

enum class RecordKind : uint16_t {
    Empty = 0,
    Stroke = 1,
    Fill = 2,
    Image = 3,
    MaskedImage = 4,
    Shading = 5,
    CacheItemAt = 6,  // a glyph painted at a position
    CacheItem = 7,    // a glyph painted at its own origin
    PushGroup = 8,
    PopGroup = 9,
    RecycleSMask = 10,  // a soft-mask id freed: a later paint through it finds no stale mask
};

// Rows are page raster rows, kept in 32 bits: pages taller than 65535 rows keep every record.
struct DisplayRecord {
    static constexpr int32_t kAllRows[2] = {INT32_MIN, INT32_MAX};
    // Group flags of a push: a soft-mask group (luminosity or alpha); a group colour is stored.
    static constexpr int kSoftMaskGroup = 0x20 | 0x40;
    static constexpr int kGroupColour = 0x800;

    RecordKind kind = RecordKind::Empty;
    int argument = 0;  // fill or stroke flags, group flags, or the soft-mask id of a pop or recycle
    int32_t firstRow = 0, lastRow = -1;
    QPSPnt position;
    QPSMatrix matrix{MATINIT_Ident};
    std::unique_ptr<SubPath> path;
    ImageRef image, mask;
    DevGStateRef gstate;
    Ref<CachedItem> item;
    ShadingRef shading;
    std::unique_ptr<ClrChain> chain;  // a pop's own copy
    Ref<PSFunction> transfer;
    ClrComp colour;
    bool hasColour = false;  // a pop was given a colour

    bool meets(int32_t inFirst, int32_t inLast) const { return lastRow >= inFirst && firstRow <= inLast; }
    // The recorded call made again on inDevice.
    void replay(DeviceOutput& ioDevice);
    // Drops everything held; the record becomes empty.
    void clear();
};

class DisplayList {
public:
    static constexpr int kBlockRecords = 50;

    // The next free record of the kind, its rows to be set by the caller; nothing else of an earlier
    // page is left in it.
    DisplayRecord& newRecord(RecordKind inKind);
    // Widens the innermost open group by the rows of a paint.
    void widenGroup(int32_t inFirst, int32_t inLast);
    // A push record opens a group: every row until it is closed; then its rows and those of its pop
    // are the rows its content touches.
    void openGroup(DisplayRecord& ioPush);
    // Closes the innermost open group, giving its rows to the push record and to ioPop; a soft-mask
    // group takes every row, since any band may paint through the mask it makes. A pop without an
    // open group takes every row too.
    void closeGroup(DisplayRecord& ioPop);
    // The colour of the innermost open group that has one, or null.
    const ClrComp* openGroupColour() const;

    // Replays, in recording order, every record meeting rows inFirst..inLast; answers how many.
    int replayRange(int32_t inFirst, int32_t inLast, DeviceOutput& ioDevice);
    // Drops every record's holds; the blocks stay for the next page.
    void clear();
    int64_t recordCount() const { return mUsed; }

private:
    struct Block : PoolObject {
        DisplayRecord records[kBlockRecords];
    };
    struct OpenGroup {
        DisplayRecord* push;
        int32_t firstRow, lastRow;
    };

    std::vector<std::unique_ptr<Block>> mBlocks;
    int64_t mUsed = 0;  // records in use, from the first block on
    std::vector<OpenGroup> mGroups;
};
