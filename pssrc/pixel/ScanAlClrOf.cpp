/*
 * Gives colour rows of each precision their component planes, laid out behind the alpha planes in
 * a single block. Width and definition together fix the block size, so both must be set before
 * memory is allocated or distributed. Allocation goes through manageMem, which sizes the block,
 * hands out the plane pointers and then marks the row as owner.
 */
#include "pssrc/pixel/ScanAlClrOf.h"

#include <algorithm>
#include <utility>

#include "pssrc/base/MemoryPool.h"
#include "pssrc/pixel/PixelScale.h"
#include "pssrc/pixel/ScanAl.h"

using pixelscale::compCount;

template <class Alpha>
ScanAlClrOf<Alpha>::ScanAlClrOf(const ScanAlClrOf& inSource) : Alpha(inSource), mPlane(), mDef(inSource.mDef) {
    // Without sharing, the new row keeps the null pointers from mPlane() and needs memory of its
    // own before its components are used.
    if constexpr (Alpha::kCopySharesComponents) std::copy(inSource.mPlane, inSource.mPlane + kMaxClrComps, mPlane);
}

template <class Alpha>
ScanAlClrOf<Alpha>::ScanAlClrOf(ScanAlClrOf&& inSource) noexcept
    : Alpha(std::move(static_cast<Alpha&>(inSource))), mDef(inSource.mDef) {
    std::copy(inSource.mPlane, inSource.mPlane + kMaxClrComps, mPlane);
}

template <class Alpha>
ScanAlClrOf<Alpha>& ScanAlClrOf<Alpha>::operator=(const ScanAlClrOf& inSource) {
    Alpha::operator=(inSource);
    // Unlike the copy constructor, assignment takes the component pointers whatever
    // kCopySharesComponents says.
    std::copy(inSource.mPlane, inSource.mPlane + kMaxClrComps, mPlane);
    mDef = inSource.mDef;
    return *this;
}

template <class Alpha>
ScanAlClrOf<Alpha>& ScanAlClrOf<Alpha>::operator=(ScanAlClrOf&& inSource) noexcept {
    Alpha::operator=(std::move(static_cast<Alpha&>(inSource)));
    std::copy(inSource.mPlane, inSource.mPlane + kMaxClrComps, mPlane);
    mDef = inSource.mDef;
    return *this;
}

template <class Alpha>
void ScanAlClrOf<Alpha>::init(int inY, int inFirst, int inLast) {
    this->setcover(inFirst, inLast, inY);
    std::fill(mPlane, mPlane + kMaxClrComps, nullptr);
}

template <class Alpha>
void ScanAlClrOf<Alpha>::init(const ClrDef& inDef, int inWidth, RowAlloc inAlloc) {
    this->setWidth(inWidth);
    // Has to be set before manageMem, since reqbytes counts the planes from mDef.
    mDef = inDef;
    if (inAlloc == RowAlloc::Yes) manageMem();
}

template <class Alpha>
size_t ScanAlClrOf<Alpha>::reqbytes() const {
    // A 16-bit row of width 100 with 4 components needs (4 + 3) x 200 = 1400 bytes.
    return (compCount(mDef) + Alpha::kAlphaPlanes) * this->planeBytes();
}

template <class Alpha>
uint8_t* ScanAlClrOf<Alpha>::distmem(uint8_t* inBlock) {
    // The alpha step returns the address past its planes, which is where component 0 starts.
    return distmemclr(Alpha::distmem(inBlock));
}

template <class Alpha>
uint8_t* ScanAlClrOf<Alpha>::distmemclr(uint8_t* inBlock) {
    const int theCount = compCount(mDef);
    for (int i = 0; i < theCount; ++i) mPlane[i] = reinterpret_cast<Sample*>(inBlock + i * this->planeBytes());
    return inBlock + theCount * this->planeBytes();
}

template <class Alpha>
void ScanAlClrOf<Alpha>::manageMem() {
    // The old block goes first, so if the allocation throws, the row is left without memory; the
    // ownership flag is set only once a new block is in place.
    recycleMem();
    distmem(MemoryPool::allocMem(reqbytes(), nullptr));
    this->mFlags |= ScanB::kOwnsMem;
}

template <class Alpha>
void ScanAlClrOf<Alpha>::recycleMem() {
    Alpha::recycleMem();
    // The component planes lie inside the block just given back, so their pointers must not
    // outlive it.
    std::fill(mPlane, mPlane + kMaxClrComps, nullptr);
}

// The member definitions are in this source file, so a further alpha row type needs its own
// instantiation here to link.
template class ScanAlClrOf<ScanAlBW>;
template class ScanAlClrOf<ScanAl8>;
template class ScanAlClrOf<ScanAl16>;
template class ScanAlClrOf<ScanAlD>;
