// The base of the clip objects a device keeps as a chain: each narrows its inner clip (owned, copied
// with the node). refcount and keep are the device clip stack's bookkeeping.
#pragma once

#include <memory>

#include "pssrc/base/MemoryPool.h"

class ClipNode : public PoolObject {
public:
    enum Kind { kRegion = 3, kPathList = 4 };

    int refcount = 0;
    int keep = 0;
    std::unique_ptr<ClipNode> inner;
    int kind;

    // A given inner clip is cloned.
    ClipNode(const ClipNode* inInner, int inKind) : inner(inInner ? inInner->clone() : nullptr), kind(inKind) {}
    ClipNode(const ClipNode&) = delete;
    ClipNode& operator=(const ClipNode&) = delete;
    virtual ~ClipNode() = default;
    virtual ClipNode* clone() const = 0;
};
