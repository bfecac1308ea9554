// The display list of the band device: one record per painting call of a page, with the page rows
// the call can touch, replayed into a band-sized raster device for each band that meets them.
//
// A record keeps its own copy of the path and one hold on every counted object the call named, so a
// page's objects live until the list is cleared. Fills, strokes and glyphs keep their colour in the
// record, so paints whose states differ at most in their colours share one copy of the state: a page
// of many small shapes in many colours keeps a few states, not one for each. Records come in blocks of
// 50; clearing drops what the records hold and the next page fills the same blocks again. Owned by its
// band device; one thread.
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

// A colour as a record keeps it: definition, blend, masks and the first four components in place, the
// whole colour beside them only when a later component is set (a colour of many inks).
class RecordColour {
public:
    RecordColour& operator=(const ClrComp& inColour);
    // The colour kept (the default colour when none was).
    ClrComp value() const;
    const ClrDef& def() const { return mDef; }

private:
    static constexpr int kInPlace = 4;

    ClrDef mDef;
    uint16_t mMask1 = 0, mMask2 = 0;
    ClrBlend mBlend;
    double mComp[kInPlace] = {};
    std::unique_ptr<ClrComp> mWhole;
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
    std::shared_ptr<SubPath> path;  // shared by records that paint the same outline
    ImageRef image, mask;
    DevGStateRef gstate;
    Ref<CachedItem> item;
    ShadingRef shading;
    std::unique_ptr<ClrChain> chain;  // a pop's own copy
    Ref<PSFunction> transfer;
    RecordColour colour;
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
    // The colour space of the innermost open group that has a colour, or null.
    const ClrDef* openGroupSpace() const;
    // The state a fill, stroke or glyph record keeps for inState: one of the last few kept that paints
    // alike (the two may differ in their colours, which such a record holds itself), else a copy of
    // inState, which the painter may then change without copying it.
    DevGStateRef colourlessState(const DevGState& inState);
    // The path a record keeps for inPath: the one kept last when it has the same points and lines
    // (a shape filled and then stroked), else a copy.
    std::shared_ptr<SubPath> keptPath(const SubPath& inPath);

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
    // The states colourlessState kept last, the latest at mNextState - 1 (a page's dashed and solid
    // lines alternate between two or three).
    static constexpr int kRecentStates = 4;
    DevGStateRef mRecentStates[kRecentStates];
    int mNextState = 0;
    std::shared_ptr<SubPath> mLastPath;  // the path keptPath kept last
};
