// Atom containers: a handle of child atoms, each a 4-byte type, a 4-byte length of its data (both
// native order) and the data. Atoms are numbered from 1 in their order.
#include "platform/quicktime/engine/EngineCalls.h"

#include <cstring>

namespace qt::engine {

namespace {

constexpr size_t kAtomHeader = 8;

// The offset of atom inAtom's header, or SIZE_MAX when there is no such atom (or the bytes are damaged).
size_t AtomOffset(AtomContainer inContainer, Atom inAtom) {
    if (inContainer == nullptr || inAtom < 1) return SIZE_MAX;
    const std::vector<uint8_t>& theBytes = inContainer->bytes;
    size_t theOffset = 0;
    // No index is kept, so each lookup walks from the first header. With data of 3 and 5 bytes,
    // atom 2's header is at 0 + 8 + 3 = 11, and asking for atom 3 stops at 24, the end.
    for (Atom i = 1;; ++i) {
        // The first test keeps the unsigned subtraction in the second from wrapping.
        if (theOffset > theBytes.size() || theBytes.size() - theOffset < kAtomHeader) return SIZE_MAX;
        if (i == inAtom) return theOffset;
        uint32_t theLength;
        std::memcpy(&theLength, theBytes.data() + theOffset + 4, 4);
        if (theLength > theBytes.size() - theOffset - kAtomHeader) return SIZE_MAX;
        theOffset += kAtomHeader + theLength;
    }
}

}  // namespace

bool AppendAtom(AtomContainer ioContainer, FourCC inType, const void* inData, uint32_t inLength) {
    try {
        std::vector<uint8_t>& theBytes = ioContainer->bytes;
        const size_t theOffset = theBytes.size();
        // Growing comes before any write, so when memory runs out the container keeps its old
        // atoms unchanged.
        theBytes.resize(theOffset + kAtomHeader + inLength);
        std::memcpy(theBytes.data() + theOffset, &inType, 4);
        std::memcpy(theBytes.data() + theOffset + 4, &inLength, 4);
        if (inLength > 0) std::memcpy(theBytes.data() + theOffset + kAtomHeader, inData, inLength);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Iteration starts with 0 and passes each result back in until it gets 0, which marks the end or
// damaged bytes alike, still with kNoErr.
OSErr NextChildAtom(AtomContainer inContainer, Atom inPrevious, Atom* outNext) {
    if (inContainer == nullptr || outNext == nullptr || inPrevious < 0) return kParamErr;
    *outNext = AtomOffset(inContainer, inPrevious + 1) == SIZE_MAX ? 0 : inPrevious + 1;
    return kNoErr;
}

OSErr AtomType(AtomContainer inContainer, Atom inAtom, FourCC* outType) {
    const size_t theOffset = AtomOffset(inContainer, inAtom);
    if (theOffset == SIZE_MAX || outType == nullptr) return kAtomNotFound;
    std::memcpy(outType, inContainer->bytes.data() + theOffset, 4);
    return kNoErr;
}

OSErr AtomData(AtomContainer inContainer, Atom inAtom, void* outData, int32_t inCapacity, int32_t* outSize) {
    const size_t theOffset = AtomOffset(inContainer, inAtom);
    if (theOffset == SIZE_MAX) return kAtomNotFound;
    uint32_t theLength;
    std::memcpy(&theLength, inContainer->bytes.data() + theOffset + 4, 4);
    // AtomOffset checks the lengths of the atoms before this one but not its own, so that is done
    // here before any copy.
    if (theLength > inContainer->bytes.size() - theOffset - kAtomHeader) return kAtomNotFound;
    // The full length is reported even when the copy is cut: 10 bytes into a capacity of 4 copies
    // 4 and reports 10. A null outData just asks for the size.
    if (outSize != nullptr) *outSize = int32_t(theLength);
    if (outData != nullptr && inCapacity > 0)
        std::memcpy(outData, inContainer->bytes.data() + theOffset + kAtomHeader,
                    std::min<size_t>(theLength, size_t(inCapacity)));
    return kNoErr;
}

}  // namespace qt::engine
