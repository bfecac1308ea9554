// The base of the clip objects a device keeps as a chain: each narrows its inner clip (owned, copied
// with the node). Counted: the device-level graphics states that share a clip keep and drop it.
#pragma once

#include <memory>

#include "pssrc/base/MemoryPool.h"
#include "pssrc/base/RefCounted.h"

class ClipNode : public RefCounted, public PoolObject {
public:
    enum Kind { kRegion = 3, kPathList = 4, kHost = 5 };  // kHost: a handle of a host device's own clip

    std::unique_ptr<ClipNode> inner;
    int kind;

    // A given inner clip is cloned.
    ClipNode(const ClipNode* inInner, int inKind) : inner(inInner ? inInner->clone() : nullptr), kind(inKind) {}
    ClipNode(const ClipNode&) = delete;
    ClipNode& operator=(const ClipNode&) = delete;
    virtual std::unique_ptr<ClipNode> clone() const = 0;
};
