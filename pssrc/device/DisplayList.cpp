/*
 * Records the painting calls of a page and makes them again on another device for a chosen range
 * of rows. The recorder takes a blank record from newRecord, fills it in and sets its rows;
 * colourlessState and keptPath give it shared copies of state and path. openGroup, widenGroup and
 * closeGroup keep a stack through which group records get the rows of their content. replayRange
 * can then run once for each band, and clear empties the records for the next page.
 */
#include "pssrc/device/DisplayList.h"

#include <algorithm>

#include "pssrc/base/JobEnvironment.h"
#include "pssrc/device/DeviceOutput.h"
#include "pssrc/geom/SubPath.h"

namespace {

bool sameDash(const QPSDashInfo& inA, const QPSDashInfo& inB) {
    // Lengths past count are ignored, and the clamp keeps the comparison inside the array whatever
    // count holds.
    return inA.offset == inB.offset && inA.index == inB.index && inA.count == inB.count &&
           std::equal(inA.lengths, inA.lengths + std::clamp(inA.count, 0, int(QPSDashInfo::kMaxLengths)), inB.lengths);
}

bool sameChainStages(const ClrChain& inA, const ClrChain& inB) {
    if (inA.flags != inB.flags || inA.firstActive != inB.firstActive) return false;
    for (int i = 0; i < ClrChain::kStageSlots; ++i) {
        if (inA.stage(i) != inB.stage(i)) return false;
    }
    return true;
}

// Everything of a paint state a device reads but its colour.
bool samePaint(const PaintState& inA, const PaintState& inB) {
    // The source is compared by address: two equal sources held separately count as different,
    // which costs another copy of the state but never merges states that paint differently.
    return inA.code == inB.code && inA.overprint == inB.overprint && inA.shape == inB.shape &&
           inA.opacity == inB.opacity && inA.blendMode == inB.blendMode && inA.source.get() == inB.source.get() &&
           sameChainStages(inA.chain, inB.chain);
}

// Two states a fill, stroke or glyph paints alike with, given the same colour: they may differ in their
// colours, the operands that named them, the text state and the clips saved beneath the current one,
// none of which a device reads there.
bool paintAlike(const DevGState& inA, const DevGState& inB) {
    return inA.ctx == inB.ctx && inA.miterLimit == inB.miterLimit && inA.flatness == inB.flatness &&
           inA.lineWidth == inB.lineWidth && inA.smoothness == inB.smoothness && inA.lineCap == inB.lineCap &&
           inA.lineJoin == inB.lineJoin && inA.flags == inB.flags && sameDash(inA.dash, inB.dash) &&
           samePaint(inA.paint[0], inB.paint[0]) && samePaint(inA.paint[1], inB.paint[1]) &&
           inA.halftone.get() == inB.halftone.get() && inA.target == inB.target &&
           inA.softMaskId == inB.softMaskId && inA.renderingIntent == inB.renderingIntent &&
           inA.rendering.get() == inB.rendering.get() && inA.renderingOutputIntent == inB.renderingOutputIntent &&
           inA.clips.current() == inB.clips.current();
}

// Paths alike element by element, when they are made of points and subpaths only (a path with curves
// is never taken for another).
bool samePoints(const SubPath& inA, const SubPath& inB) {
    // Equal counts here are what let the loop advance b beside a without testing b for null.
    if (inA.flags != inB.flags || inA.value != inB.value || inA.elems.count != inB.elems.count) return false;
    const ListElem* b = inB.elems.head;
    for (const ListElem* a = inA.elems.head; a; a = a->next, b = b->next) {
        const auto& theA = static_cast<const PathElem&>(*a);
        const auto& theB = static_cast<const PathElem&>(*b);
        if (theA.kind != theB.kind || theA.flags != theB.flags) return false;
        if (theA.kind == kPathPoint) {
            const QPSPnt &p = static_cast<const PathPoint&>(theA).pt, &q = static_cast<const PathPoint&>(theB).pt;
            // Any kind other than a point or a subpath ends in false below, even against an
            // identical element; subpaths are compared by recursion.
            if (p.x != q.x || p.y != q.y) return false;
        } else if (theA.kind != kSubPath ||
                   !samePoints(static_cast<const SubPath&>(theA), static_cast<const SubPath&>(theB))) {
            return false;
        }
    }
    return true;
}

}  // namespace

RecordColour& RecordColour::operator=(const ClrComp& inColour) {
    mDef = inColour.mDef;
    mMask1 = inColour.mMask1;
    mMask2 = inColour.mMask2;
    mBlend = inColour.mBlend;
    std::copy(inColour.mComp, inColour.mComp + kInPlace, mComp);
    // Components 0.1, 0, 0, 0, 0.5 need the whole colour; 0.1, 0.2, 0.3, 0.4 followed by zeros fit
    // in place, and value() then relies on a fresh ClrComp having zeros there.
    const bool theMore = std::any_of(inColour.mComp + kInPlace, inColour.mComp + kMaxClrComps,
                                     [](double c) { return c != 0; });
    // Resetting to null matters as much as setting: value() looks at mWhole first and would
    // otherwise return the colour of an earlier assignment.
    mWhole = theMore ? std::make_unique<ClrComp>(inColour) : nullptr;
    return *this;
}

ClrComp RecordColour::value() const {
    if (mWhole) return *mWhole;
    ClrComp theColour;
    theColour.mDef = mDef;
    theColour.mMask1 = mMask1;
    theColour.mMask2 = mMask2;
    theColour.mBlend = mBlend;
    std::copy(mComp, mComp + kInPlace, theColour.mComp);
    return theColour;
}

void DisplayRecord::replay(DeviceOutput& ioDevice) {
    switch (kind) {
    case RecordKind::Empty: break;
    case RecordKind::Stroke: ioDevice.stroke(*path, matrix, argument, colour.value(), gstate.get()); break;
    case RecordKind::Fill: ioDevice.fill(*path, argument, colour.value(), gstate.get()); break;
    case RecordKind::Image: ioDevice.paintImage(image, colour.value(), gstate); break;
    case RecordKind::MaskedImage: ioDevice.paintMaskedImage(image, mask, gstate); break;
    case RecordKind::Shading:
        ioDevice.paintShading(shading, gstate);
        // The page keeps its shadings until it is cleared, each painted again in every band: what one
        // band's painting sized is given back, not held by every shading at once.
        shading->dropPaintBuffers();
        break;
    case RecordKind::CacheItemAt: ioDevice.paintcacheitem(*item, &position, colour.value(), gstate.get()); break;
    case RecordKind::CacheItem: ioDevice.paintcacheitem(*item, nullptr, colour.value(), gstate.get()); break;
    case RecordKind::PushGroup: {
        // The device is given a pointer, so the colour is rebuilt in a local that lives until the
        // call returns.
        const ClrComp theColour = colour.value();
        // kGroupColour is the record's own sign that a colour was stored and is stripped before
        // the call: 0x820 reaches the device as 0x20 with a colour, 0x20 as 0x20 with null.
        ioDevice.pushTrStack(argument & ~kGroupColour, argument & kGroupColour ? &theColour : nullptr);
        break;
    }
    case RecordKind::PopGroup: {
        const ClrComp theColour = colour.value();
        // Here argument is a soft-mask id with no bit to spare for a flag, hence the separate
        // hasColour.
        ioDevice.popTrStack(hasColour ? &theColour : nullptr, gstate.get(), chain.get(), transfer.get(), argument);
        break;
    }
    case RecordKind::RecycleSMask: ioDevice.recycleSMask(argument); break;
    }
}

void DisplayRecord::clear() {
    kind = RecordKind::Empty;
    argument = 0;
    // Rows 0 to -1 meet no band that starts at row 0 or below it on the page, so a record whose
    // rows were never set is not replayed there. Matrix and position are not reset; a stroke or a
    // placed glyph must set its own.
    firstRow = 0;
    lastRow = -1;
    path.reset();
    image.reset();
    mask.reset();
    gstate.reset();
    item.reset();
    shading.reset();
    chain.reset();
    transfer.reset();
    colour = RecordColour();
    hasColour = false;
}

DisplayRecord& DisplayList::newRecord(RecordKind inKind) {
    // With 120 records in use, the next goes to block 2, slot 20. A block is allocated only when
    // the existing ones are full. Blocks are held by pointer, so records keep their addresses when
    // the vector grows, which the open groups' push pointers depend on.
    const size_t theBlock = size_t(mUsed / kBlockRecords);
    if (theBlock == mBlocks.size()) mBlocks.push_back(std::make_unique<Block>());
    DisplayRecord& theRecord = mBlocks[theBlock]->records[mUsed % kBlockRecords];
    theRecord.clear();
    theRecord.kind = inKind;
    ++mUsed;
    return theRecord;
}

void DisplayList::widenGroup(int32_t inFirst, int32_t inLast) {
    // Only the innermost group is widened; the enclosing ones receive its rows when it closes.
    if (mGroups.empty()) return;
    OpenGroup& theGroup = mGroups.back();
    theGroup.firstRow = std::min(theGroup.firstRow, inFirst);
    theGroup.lastRow = std::max(theGroup.lastRow, inLast);
}

void DisplayList::openGroup(DisplayRecord& ioPush) {
    // Every row while the group is open: a group the page never closes takes its content in every
    // band, as on a whole page. Closing it gives it the rows its content touched (none: it replays
    // nowhere).
    ioPush.firstRow = DisplayRecord::kAllRows[0];
    ioPush.lastRow = DisplayRecord::kAllRows[1];
    // The reversed limits stand for no rows yet: the first paint, say rows 10 to 40, replaces both
    // through min and max.
    mGroups.push_back({&ioPush, INT32_MAX, INT32_MIN});
}

void DisplayList::closeGroup(DisplayRecord& ioPop) {
    if (mGroups.empty()) {
        ioPop.firstRow = DisplayRecord::kAllRows[0];
        ioPop.lastRow = DisplayRecord::kAllRows[1];
        return;
    }
    OpenGroup theGroup = mGroups.back();
    mGroups.pop_back();
    // Either soft-mask bit is enough. The full range is also passed on to the enclosing group by
    // widenGroup below.
    if (theGroup.push->argument & DisplayRecord::kSoftMaskGroup) {
        theGroup.firstRow = DisplayRecord::kAllRows[0];
        theGroup.lastRow = DisplayRecord::kAllRows[1];
    }
    // Push and pop get the same rows, so a band replays both or neither and the device's group
    // stack stays balanced.
    theGroup.push->firstRow = ioPop.firstRow = theGroup.firstRow;
    theGroup.push->lastRow = ioPop.lastRow = theGroup.lastRow;
    // An inner group of rows 10 to 40 widens an outer one of 30 to 90 to 10 to 90; a group without
    // content leaves it alone.
    if (theGroup.firstRow <= theGroup.lastRow) widenGroup(theGroup.firstRow, theGroup.lastRow);
}

const ClrDef* DisplayList::openGroupSpace() const {
    for (auto g = mGroups.rbegin(); g != mGroups.rend(); ++g) {
        // The pointer leads into the push record, so it is good only while that record keeps its
        // colour.
        if (g->push->argument & DisplayRecord::kGroupColour) return &g->push->colour.def();
    }
    return nullptr;
}

DevGStateRef DisplayList::colourlessState(const DevGState& inState) {
    for (int i = 1; i <= kRecentStates; ++i) {
        // Searches from the latest state back: with mNextState at 1 the slots are tried in the
        // order 0, 3, 2, 1. Adding kRecentStates keeps the index from going negative.
        const DevGStateRef& theKept = mRecentStates[(mNextState + kRecentStates - i) % kRecentStates];
        if (theKept && paintAlike(*theKept, inState)) return theKept;
    }
    // The oldest slot is overwritten; records that use the state it held have their own hold on
    // it.
    DevGStateRef& theNew = mRecentStates[mNextState];
    mNextState = (mNextState + 1) % kRecentStates;
    theNew = DevGStateRef(new DevGState(inState));
    return theNew;
}

std::shared_ptr<SubPath> DisplayList::keptPath(const SubPath& inPath) {
    // A different path gets a new object instead of changing the old one, which earlier records
    // may share.
    if (!mLastPath || !samePoints(*mLastPath, inPath)) mLastPath = std::make_shared<SubPath>(inPath);
    return mLastPath;
}

int DisplayList::replayRange(int32_t inFirst, int32_t inLast, DeviceOutput& ioDevice) {
    // Each band replays the page: a page of many costly records (full-page shadings) polls the job
    // between them, as painting them while the job ran did.
    JobEnvironment& theJob = JobEnvironment::current();
    int theCount = 0;
    int64_t theLeft = mUsed;
    for (const std::unique_ptr<Block>& theBlock : mBlocks) {
        // Blocks left from a longer page may follow the used ones: 120 records in four blocks are
        // read as 50, 50 and 20, and the walk stops there.
        const int theRecords = int(std::min<int64_t>(theLeft, kBlockRecords));
        for (int i = 0; i < theRecords; ++i) {
            DisplayRecord& theRecord = theBlock->records[i];
            if (theRecord.kind == RecordKind::Empty || !theRecord.meets(inFirst, inLast)) continue;
            // Polled after the row test, so skipped records cost no poll.
            theJob.poll();
            theRecord.replay(ioDevice);
            ++theCount;
        }
        theLeft -= theRecords;
        if (theLeft == 0) break;
    }
    return theCount;
}

void DisplayList::clear() {
    int64_t theLeft = mUsed;
    for (const std::unique_ptr<Block>& theBlock : mBlocks) {
        const int theRecords = int(std::min<int64_t>(theLeft, kBlockRecords));
        for (int i = 0; i < theRecords; ++i) theBlock->records[i].clear();
        theLeft -= theRecords;
        if (theLeft == 0) break;
    }
    mUsed = 0;
    // The groups point into the records just cleared, so a group left open must not reach the next
    // page.
    mGroups.clear();
    // These slots and the last path are holds of their own; kept, they would carry this page's
    // objects past its end.
    for (DevGStateRef& theState : mRecentStates) theState.reset();
    mLastPath.reset();
}
