#include "pssrc/font/GlyphOutline.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <new>

#include <sys/mman.h>

#include "pssrc/base/MemoryPool.h"
#include "pssrc/geom/Bezier3.h"
#include "pssrc/geom/SubPath.h"

struct GlyphOutline::Block {
    // The outlines cut from it, and its cutter while it cuts from it.
    std::atomic<uint32_t> holders{1};
    size_t used = 0;
    size_t capacity;
    void* memory;  // the pool block it sits in

    Block(size_t inCapacity, void* inMemory) : capacity(inCapacity), memory(inMemory) {}
    double* numbers() { return reinterpret_cast<double*>(this + 1); }
};
static_assert(sizeof(GlyphOutline::Block) % alignof(double) == 0);

namespace {

using Block = GlyphOutline::Block;

constexpr size_t kBlockNumbers = 8192;  // 64 KB
// An outline larger than this takes a block of its own.
constexpr size_t kLargeNumbers = kBlockNumbers / 4;
// A cache that has filled this many blocks (2 MB) holds well over a thousand glyphs: it goes on in
// blocks of one huge page (2 MB on its 2 MB boundary, found in a pool block of twice that), so that
// each next thousand or so outlines cost one page fault rather than one per 4 kB.
constexpr size_t kSmallBlocks = 32;
constexpr size_t kHugeBytes = size_t(2) << 20;

Block* newBlock(size_t inNumbers) {
    void* theMemory = MemoryPool::allocMem(sizeof(Block) + inNumbers * sizeof(double), nullptr);
    return ::new (theMemory) Block(inNumbers, theMemory);
}

Block* newHugeBlock() {
    uint8_t* theMemory = MemoryPool::allocMem(2 * kHugeBytes, nullptr);
    const uintptr_t theAt = (reinterpret_cast<uintptr_t>(theMemory) + kHugeBytes - 1) & ~(kHugeBytes - 1);
    void* theStart = reinterpret_cast<void*>(theAt);
    madvise(theStart, kHugeBytes, MADV_HUGEPAGE);  // advice only: refused, the pages come one by one
    return ::new (theStart) Block((kHugeBytes - sizeof(Block)) / sizeof(double), theMemory);
}

void dropHolder(Block* ioBlock) {
    if (ioBlock->holders.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    void* theMemory = ioBlock->memory;
    ioBlock->~Block();
    MemoryPool::freeMem(theMemory);
}

// A subpath's numbers after its header: value, box (x0, y0, x1, y1, valid), element count.
constexpr size_t kSubPathNumbers = 7;
constexpr size_t kCacheNumbers = 4;

double header(const PathElem& inElem) { return inElem.kind | (uint32_t{inElem.flags} << 8); }

// The numbers the elements of inPath take, or 0 when one of them cannot be packed.
size_t numbersOf(const SubPath& inPath) {
    size_t n = 0;
    for (const ListElem* e = inPath.elems.head; e; e = e->next) {
        const auto* theElem = static_cast<const PathElem*>(e);
        if (theElem->kind == kSubPath) {
            const size_t theInner = numbersOf(*static_cast<const SubPath*>(theElem));
            if (theInner == 0 && static_cast<const SubPath*>(theElem)->elems.count > 0) return 0;
            n += 1 + kSubPathNumbers + theInner;
        } else if (theElem->kind == kBezier3) {
            const auto* c = static_cast<const Bezier3*>(theElem);
            if (c->owner) return 0;
            n += 1 + 8 + ((c->flags & Bezier3::kCacheBits) ? kCacheNumbers : 0);
        } else if (theElem->kind == kPathPoint) {
            n += 1 + 2;
        } else {
            return 0;
        }
    }
    return n;
}

// Writes the elements of inPath from ioAt on.
void write(const SubPath& inPath, double*& ioAt) {
    const auto thePut = [&](std::initializer_list<double> inVs) { ioAt = std::copy(inVs.begin(), inVs.end(), ioAt); };
    for (const ListElem* e = inPath.elems.head; e; e = e->next) {
        const auto* theElem = static_cast<const PathElem*>(e);
        thePut({header(*theElem)});
        if (theElem->kind == kSubPath) {
            const auto& s = *static_cast<const SubPath*>(theElem);
            thePut({double(s.value), s.box.x0, s.box.y0, s.box.x1, s.box.y1, double(s.box.valid), double(s.elems.count)});
            write(s, ioAt);
        } else if (theElem->kind == kBezier3) {
            const auto* c = static_cast<const Bezier3*>(theElem);
            thePut({c->p0.x, c->p0.y, c->p1.x, c->p1.y, c->p2.x, c->p2.y, c->p3.x, c->p3.y});
            if (c->flags & Bezier3::kCacheBits) ioAt = std::copy(c->cache, c->cache + kCacheNumbers, ioAt);
        } else {
            const QPSPnt& p = static_cast<const PathPoint*>(theElem)->pt;
            thePut({p.x, p.y});
        }
    }
}

// Reads inCount elements (all that are left when negative) from ioAt into outPath.
const double* read(const double* ioAt, const double* inEnd, int inCount, SubPath& outPath) {
    for (; ioAt < inEnd && inCount != 0; --inCount) {
        const auto theHeader = static_cast<uint32_t>(*ioAt++);
        const int theKind = static_cast<int>(theHeader & 0xFF);
        const auto theFlags = static_cast<uint16_t>(theHeader >> 8);
        PathElem* theElem = nullptr;
        if (theKind == kSubPath) {
            auto* s = new SubPath(outPath.ctx);
            outPath.elems.append(s);
            s->value = static_cast<int>(ioAt[0]);
            s->box.x0 = ioAt[1], s->box.y0 = ioAt[2], s->box.x1 = ioAt[3], s->box.y1 = ioAt[4];
            s->box.valid = static_cast<int>(ioAt[5]);
            const int theElements = static_cast<int>(ioAt[6]);
            ioAt = read(ioAt + kSubPathNumbers, inEnd, theElements, *s);
            theElem = s;
        } else if (theKind == kBezier3) {
            auto* c = new Bezier3(ioAt[0], ioAt[1], ioAt[2], ioAt[3], ioAt[4], ioAt[5], ioAt[6], ioAt[7], 0);
            outPath.elems.append(c);
            ioAt += 8;
            if (theFlags & Bezier3::kCacheBits) {
                std::copy(ioAt, ioAt + kCacheNumbers, c->cache);
                ioAt += kCacheNumbers;
            }
            theElem = c;
        } else {
            auto* p = new PathPoint(ioAt, 0);
            outPath.elems.append(p);
            ioAt += 2;
            theElem = p;
        }
        theElem->flags = theFlags;
    }
    return ioAt;
}

}  // namespace

GlyphOutline::Cutter::~Cutter() {
    if (mCurrent) dropHolder(mCurrent);
}

double* GlyphOutline::Cutter::cut(size_t inNumbers, Block*& outBlock) {
    if (inNumbers > kLargeNumbers) {
        outBlock = newBlock(inNumbers);
        outBlock->used = inNumbers;
        return outBlock->numbers();
    }
    if (!mCurrent || mCurrent->capacity - mCurrent->used < inNumbers) {
        // Either throws with nothing changed.
        Block* theFresh = mBlocksTaken < kSmallBlocks ? newBlock(kBlockNumbers) : newHugeBlock();
        ++mBlocksTaken;
        if (mCurrent) dropHolder(mCurrent);
        mCurrent = theFresh;
    }
    mCurrent->holders.fetch_add(1, std::memory_order_relaxed);
    double* theNumbers = mCurrent->numbers() + mCurrent->used;
    mCurrent->used += inNumbers;
    outBlock = mCurrent;
    return theNumbers;
}

GlyphOutline::~GlyphOutline() {
    if (mBlock) dropHolder(mBlock);
}

bool GlyphOutline::pack(SubPath& ioPath, Cutter& ioCutter) {
    if (!empty()) return false;
    const size_t theNumbers = numbersOf(ioPath);
    if (theNumbers == 0) return ioPath.elems.count == 0;
    double* theAt = ioCutter.cut(theNumbers, mBlock);
    mNumbers = theAt;
    mCount = theNumbers;
    write(ioPath, theAt);
    ioPath.elems.clear();
    return true;
}

void GlyphOutline::unpackInto(SubPath& outPath) const { read(mNumbers, mNumbers + mCount, -1, outPath); }
