/*
 * Gives alpha rows their block handling: distmem lays the planes end to end, manageMem allocates
 * the block they lie in, and the ownership bit decides whether the destructor frees it. Copying
 * never passes that bit on; moving does. The instantiations at the end supply these definitions
 * for the four layouts.
 */
#include "pssrc/pixel/ScanAlOf.h"

#include "pssrc/base/MemoryPool.h"
#include "pssrc/pixel/ScanAl.h"

template <class Layout>
ScanAlOf<Layout>::ScanAlOf(const ScanAlOf& inSource) : Layout(inSource) {
    if constexpr (!Layout::kCopySharesAlpha)
        for (auto thePlane : Layout::alphaPlanes()) this->*thePlane = nullptr;
}

template <class Layout>
ScanAlOf<Layout>::ScanAlOf(ScanAlOf&& inSource) noexcept : Layout(inSource) {
    this->takeOwnership(inSource);
}

template <class Layout>
ScanAlOf<Layout>& ScanAlOf<Layout>::operator=(const ScanAlOf& inSource) {
    if (this == &inSource) return *this;
    // Must run before the fields are copied, since basemem() then names the source's block and an
    // owned one could no longer be freed.
    releaseUnless(inSource.basemem());
    Layout::operator=(inSource);
    return *this;
}

template <class Layout>
ScanAlOf<Layout>& ScanAlOf<Layout>::operator=(ScanAlOf&& inSource) noexcept {
    return this->moveAssign(*this, inSource);
}

template <class Layout>
ScanAlOf<Layout>::~ScanAlOf() {
    releaseMem();
}

template <class Layout>
uint8_t* ScanAlOf<Layout>::distmem(uint8_t* inBlock) {
    releaseUnless(inBlock);
    uint8_t* thePlane = inBlock;
    for (auto theMember : Layout::alphaPlanes()) {
        this->*theMember = reinterpret_cast<Sample*>(thePlane);
        // With double samples and width 10 the planes start at bytes 0, 80 and 160, and 240 is
        // returned.
        thePlane += this->planeBytes();
    }
    return thePlane;
}

template <class Layout>
void ScanAlOf<Layout>::manageMem() {
    recycleMem();
    distmem(MemoryPool::allocMem(reqbytes(), nullptr));
    this->mFlags |= ScanB::kOwnsMem;
}

template <class Layout>
void ScanAlOf<Layout>::recycleMem() {
    releaseMem();
    for (auto thePlane : Layout::alphaPlanes()) this->*thePlane = nullptr;
}

template class ScanAlOf<ScanAlBWLayout>;
template class ScanAlOf<ScanAl8Layout>;
template class ScanAlOf<ScanAl16Layout>;
template class ScanAlOf<ScanAlDLayout>;
