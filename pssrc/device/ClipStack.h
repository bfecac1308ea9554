// The clip stack of a device-level graphics state: clipsave pushes the current clip, cliprestore pops
// back to it. Entry 0 is the base clip; the current clip is the top entry. A null entry is the
// device's whole page. Entries are counted ClipNodes shared with the copies of the state.
#pragma once

#include <cstdint>

#include "pssrc/base/RefCounted.h"
#include "pssrc/raster/ClipNode.h"

class ClipStack {
public:
    static constexpr int kCapacity = 40;
    // push refuses once this many entries are in use, so that 38 nested clipsaves fit.
    static constexpr int kPushLimit = 39;

    ClipNode* current() const { return mEntries[mCount - 1].get(); }
    // The current entry becomes inClip (kept before the old one is dropped).
    void setCurrent(ClipNode* inClip) { mEntries[mCount - 1] = Ref<ClipNode>(inClip); }
    int depth() const { return mCount; }
    // Duplicates the current entry on top: false, and nothing changes, when the stack is full.
    bool push();
    // Drops the top entry: false, and nothing changes, on the base entry.
    bool pop();

private:
    int32_t mCount = 1;
    Ref<ClipNode> mEntries[kCapacity];
};
