#include "pssrc/device/DisplayList.h"

#include <algorithm>

#include "pssrc/device/DeviceOutput.h"

void DisplayRecord::replay(DeviceOutput& ioDevice) {
    switch (kind) {
    case RecordKind::Empty: break;
    case RecordKind::Stroke: ioDevice.stroke(*path, matrix, argument, colour, gstate.get()); break;
    case RecordKind::Fill: ioDevice.fill(*path, argument, colour, gstate.get()); break;
    case RecordKind::Image: ioDevice.paintImage(image, colour, gstate); break;
    case RecordKind::MaskedImage: ioDevice.paintMaskedImage(image, mask, gstate); break;
    case RecordKind::Shading: ioDevice.paintShading(shading, gstate); break;
    case RecordKind::CacheItemAt: ioDevice.paintcacheitem(*item, &position, colour, gstate.get()); break;
    case RecordKind::CacheItem: ioDevice.paintcacheitem(*item, nullptr, colour, gstate.get()); break;
    case RecordKind::PushGroup:
        ioDevice.pushTrStack(argument & ~kGroupColour, argument & kGroupColour ? &colour : nullptr);
        break;
    case RecordKind::PopGroup:
        ioDevice.popTrStack(hasColour ? &colour : nullptr, gstate.get(), chain.get(), transfer.get(),
                            argument);
        break;
    case RecordKind::RecycleSMask: ioDevice.recycleSMask(argument); break;
    }
}

void DisplayRecord::clear() {
    kind = RecordKind::Empty;
    argument = 0;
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
    colour = ClrComp();
    hasColour = false;
}

DisplayRecord& DisplayList::newRecord(RecordKind inKind) {
    const size_t theBlock = size_t(mUsed / kBlockRecords);
    if (theBlock == mBlocks.size()) mBlocks.push_back(std::make_unique<Block>());
    DisplayRecord& theRecord = mBlocks[theBlock]->records[mUsed % kBlockRecords];
    theRecord.clear();
    theRecord.kind = inKind;
    ++mUsed;
    return theRecord;
}

void DisplayList::widenGroup(int32_t inFirst, int32_t inLast) {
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
    if (theGroup.push->argument & DisplayRecord::kSoftMaskGroup) {
        theGroup.firstRow = DisplayRecord::kAllRows[0];
        theGroup.lastRow = DisplayRecord::kAllRows[1];
    }
    theGroup.push->firstRow = ioPop.firstRow = theGroup.firstRow;
    theGroup.push->lastRow = ioPop.lastRow = theGroup.lastRow;
    if (theGroup.firstRow <= theGroup.lastRow) widenGroup(theGroup.firstRow, theGroup.lastRow);
}

const ClrComp* DisplayList::openGroupColour() const {
    for (auto g = mGroups.rbegin(); g != mGroups.rend(); ++g) {
        if (g->push->argument & DisplayRecord::kGroupColour) return &g->push->colour;
    }
    return nullptr;
}

int DisplayList::replayRange(int32_t inFirst, int32_t inLast, DeviceOutput& ioDevice) {
    int theCount = 0;
    int64_t theLeft = mUsed;
    for (const std::unique_ptr<Block>& theBlock : mBlocks) {
        const int theRecords = int(std::min<int64_t>(theLeft, kBlockRecords));
        for (int i = 0; i < theRecords; ++i) {
            DisplayRecord& theRecord = theBlock->records[i];
            if (theRecord.kind == RecordKind::Empty || !theRecord.meets(inFirst, inLast)) continue;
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
    mGroups.clear();
}
