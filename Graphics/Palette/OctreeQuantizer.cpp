#include "Graphics/Palette/OctreeQuantizer.h"

#include "Graphics/PixelChannels.h"
#include "Utilities/Errors/Assertions.h"
#include "platform/gdi/Gdi.h"

#include <algorithm>
#include <new>

namespace gdi = platform::gdi;

// 64-bit sums and counts: a picture of more than 2^24 pixels of one colour must not wrap them.
struct OctreeQuantizer::Node {
    uint64_t pixelCount;
    uint64_t redSum;
    uint64_t greenSum;
    uint64_t blueSum;
    int32_t children[8];  // node indices, 0 for none (the root is nobody's child)
    int32_t next;         // the next node of the same reducible list, or of the free list; -1 ends it
    bool isLeaf;
};

namespace {

// The child of a level-l node that a colour goes to: bit 7 - l of red, green and blue.
inline int32_t ChildIndex(uint8_t inRed, uint8_t inGreen, uint8_t inBlue, int32_t inLevel) {
    const int32_t theBit = 7 - inLevel;
    return (inRed >> theBit & 1) << 2 | (inGreen >> theBit & 1) << 1 | (inBlue >> theBit & 1);
}

}  // namespace

OctreeQuantizer::OctreeQuantizer(int32_t inMaxColors, int32_t inColorBits, size_t inNodeCapacity)
    : mMaxColors(inMaxColors), mColorBits(inColorBits) {
    std::fill(std::begin(mReducible), std::end(mReducible), -1);
    if (inMaxColors < 1 || inMaxColors > kMaxOctreeColors || inColorBits < 1 || inColorBits > 8) return;
    // Every inner node lies on the path of some leaf, so the tree never holds more than the root and
    // inColorBits nodes for each of its at most inMaxColors + 1 leaves.
    size_t theCapacity = 1 + size_t(inMaxColors + 1) * size_t(inColorBits);
    if (inNodeCapacity != 0) theCapacity = std::min(theCapacity, inNodeCapacity);
    mNodes.reset(new (std::nothrow) Node[theCapacity]);
    if (!mNodes) return;
    for (size_t i = theCapacity; i-- > 1;) FreeNode(int32_t(i));
    mNodes[0] = Node{};  // the root: the last resort of the reducible lists
    mNodes[0].next = -1;
    mReducible[0] = 0;
}

OctreeQuantizer::~OctreeQuantizer() = default;

void OctreeQuantizer::FreeNode(int32_t inNode) {
    mNodes[inNode].next = mFreeList;
    mFreeList = inNode;
    ++mFreeCount;
}

int32_t OctreeQuantizer::NewNode(int32_t inLevel) {
    int32_t theNode = mFreeList;
    mFreeList = mNodes[theNode].next;
    --mFreeCount;
    Node& n = mNodes[theNode];
    n = Node{};
    if (inLevel == mColorBits) {
        n.isLeaf = true;
        n.next = -1;
        ++mLeafCount;
    } else {
        n.next = mReducible[inLevel];
        mReducible[inLevel] = theNode;
    }
    return theNode;
}

size_t OctreeQuantizer::NodesNeeded(uint8_t inRed, uint8_t inGreen, uint8_t inBlue) const {
    int32_t theNode = 0;
    for (int32_t theLevel = 0; !mNodes[theNode].isLeaf; ++theLevel) {
        theNode = mNodes[theNode].children[ChildIndex(inRed, inGreen, inBlue, theLevel)];
        if (theNode == 0) return size_t(mColorBits - theLevel);
    }
    return 0;
}

bool OctreeQuantizer::AddColor(uint8_t inRed, uint8_t inGreen, uint8_t inBlue) {
    if (!mNodes) return false;
    // A descent creates at most one node per level below the root; when fewer are free, count what
    // this colour needs and refuse before touching the tree.
    if (mFreeCount < size_t(mColorBits) && mFreeCount < NodesNeeded(inRed, inGreen, inBlue)) return false;
    int32_t theNode = 0;
    for (int32_t theLevel = 0; !mNodes[theNode].isLeaf; ++theLevel) {
        int32_t& theSlot = mNodes[theNode].children[ChildIndex(inRed, inGreen, inBlue, theLevel)];
        if (theSlot == 0) theSlot = NewNode(theLevel + 1);
        theNode = theSlot;
    }
    Node& theLeaf = mNodes[theNode];
    ++theLeaf.pixelCount;
    theLeaf.redSum += inRed;
    theLeaf.greenSum += inGreen;
    theLeaf.blueSum += inBlue;
    while (mLeafCount > mMaxColors && ReduceTree()) {
    }
    return true;
}

// Folds the children of the most recently created inner node of the deepest level that has one into
// it. False when no inner node is left.
bool OctreeQuantizer::ReduceTree() {
    int32_t theLevel = mColorBits - 1;
    while (theLevel > 0 && mReducible[theLevel] < 0) --theLevel;
    int32_t theNode = mReducible[theLevel];
    if (theNode < 0) return false;
    Node& n = mNodes[theNode];
    mReducible[theLevel] = n.next;
    n.next = -1;
    int32_t theChildren = 0;
    for (int32_t& theChild : n.children) {
        if (theChild == 0) continue;
        const Node& c = mNodes[theChild];
        n.pixelCount += c.pixelCount;
        n.redSum += c.redSum;
        n.greenSum += c.greenSum;
        n.blueSum += c.blueSum;
        FreeNode(theChild);
        theChild = 0;
        ++theChildren;
    }
    n.isLeaf = true;
    mLeafCount -= theChildren - 1;
    return true;
}

int32_t OctreeQuantizer::GetColors(std::span<gdi::RGBQUAD> outColors, std::span<uint32_t> outCounts) const {
    if (!mNodes || size_t(mLeafCount) > outColors.size() || size_t(mLeafCount) > outCounts.size()) return 0;
    if (mLeafCount == 0) return 0;
    auto Mean = [](uint64_t inSum, uint64_t inCount) { return uint8_t((2 * inSum + inCount) / (2 * inCount)); };
    int32_t theCount = 0;
    // Depth first with an explicit stack: a node and the next child to visit, at most 9 levels.
    struct Visit {
        int32_t node;
        int32_t child;
    };
    Visit theStack[9];
    int32_t theDepth = 0;
    theStack[0] = {0, 0};
    while (theDepth >= 0) {
        Visit& v = theStack[theDepth];
        const Node& n = mNodes[v.node];
        if (n.isLeaf) {
            if (n.pixelCount != 0) {
                outColors[theCount] = gdi::RGBQUAD{Mean(n.blueSum, n.pixelCount), Mean(n.greenSum, n.pixelCount),
                                                   Mean(n.redSum, n.pixelCount), 0};
                outCounts[theCount] = uint32_t(std::min<uint64_t>(n.pixelCount, UINT32_MAX));
                ++theCount;
            }
            --theDepth;
            continue;
        }
        while (v.child < 8 && n.children[v.child] == 0) ++v.child;
        if (v.child == 8) {
            --theDepth;
            continue;
        }
        int32_t theNext = n.children[v.child++];
        theStack[++theDepth] = {theNext, 0};
    }
    return theCount;
}

// --- Tables of a DIB section ----------------------------------------------------------------------

namespace {

void Report(int32_t inLine, const char* inExpression) { ReportAssertion(__FILE_NAME__, inLine, inExpression); }

bool IsQuantisable(const gdi::BITMAP& inBitmap) {
    return inBitmap.bmBits != nullptr && (inBitmap.bmBitsPixel == 16 || inBitmap.bmBitsPixel == 24 ||
                                          inBitmap.bmBitsPixel == 32);
}

// Feeds every pixel of a 16-, 24- or 32-bit DIB section to the quantiser, row by row in memory order.
// False when a node could not be had.
bool AddPixels(const gdi::DIBSECTION& inDib, OctreeQuantizer& ioTree) {
    const gdi::BITMAP& bm = inDib.dsBm;
    const auto* theRow = static_cast<const uint8_t*>(bm.bmBits);
    const size_t theStride = size_t(bm.bmWidthBytes);
    const int32_t theWidth = bm.bmWidth;
    switch (bm.bmBitsPixel) {
    case 16: {
        const PixelChannels theChannels = PixelChannels::Of(inDib, 16);
        for (int32_t y = 0; y < bm.bmHeight; ++y, theRow += theStride)
            for (int32_t x = 0; x < theWidth; ++x) {
                uint32_t p = uint32_t(theRow[2 * x]) | uint32_t(theRow[2 * x + 1]) << 8;
                if (!ioTree.AddColor(theChannels.red.Widened(p), theChannels.green.Widened(p),
                                     theChannels.blue.Widened(p)))
                    return false;
            }
        return true;
    }
    case 24:
        for (int32_t y = 0; y < bm.bmHeight; ++y, theRow += theStride)
            for (int32_t x = 0; x < theWidth; ++x)
                if (!ioTree.AddColor(theRow[3 * x + 2], theRow[3 * x + 1], theRow[3 * x])) return false;
        return true;
    case 32: {
        const PixelChannels theChannels = PixelChannels::Of(inDib, 32);
        for (int32_t y = 0; y < bm.bmHeight; ++y, theRow += theStride) {
            const auto* thePixels = reinterpret_cast<const uint32_t*>(theRow);
            for (int32_t x = 0; x < theWidth; ++x) {
                uint32_t p = thePixels[x];
                if (!ioTree.AddColor(theChannels.red.Shifted(p), theChannels.green.Shifted(p),
                                     theChannels.blue.Shifted(p)))
                    return false;
            }
        }
        return true;
    }
    default: return false;
    }
}

}  // namespace

int32_t BuildOctreePalette(gdi::HBITMAP inSource, int32_t inMaxColors, int32_t inColorBits,
                           std::span<gdi::RGBQUAD> outColors, std::span<uint32_t> outCounts) {
    if (inColorBits > 8) Report(__LINE__, "nColorBits <= 8");
    if (inColorBits < 1 || inColorBits > 8 || inMaxColors < 1 || inMaxColors > kMaxOctreeColors ||
        outColors.size() < size_t(inMaxColors) || outCounts.size() < size_t(inMaxColors))
        return 0;
    gdi::DIBSECTION theDib{};
    if (gdi::GetObject(inSource, theDib) != int32_t(sizeof theDib)) return 0;
    if (!IsQuantisable(theDib.dsBm)) {
        Report(__LINE__, "FALSE");
        return 0;
    }
    OctreeQuantizer theTree(inMaxColors, inColorBits);
    if (!theTree.IsReady() || !AddPixels(theDib, theTree)) {
        Report(__LINE__, "theNode");  // no node to be had: no table rather than a partial one
        return 0;
    }
    if (theTree.GetLeafCount() > inMaxColors) Report(__LINE__, "nLeafCount <= nMaxColors");
    return theTree.GetColors(outColors, outCounts);
}

int32_t BuildAdaptivePalette(gdi::HBITMAP inSource, int32_t inNumColors, int32_t inColorBits,
                             std::span<gdi::RGBQUAD> outColors) {
    if (!inSource || inNumColors < 2 || inNumColors > 256 || inColorBits < 1 || inColorBits > 8) {
        Report(__LINE__, "(inBM) && (inNumCols > 1) && (inNumCols <= 256) && (inBits >= 1) && (inBits <= 8)");
        return 0;
    }
    if (outColors.size() < size_t(inNumColors)) return 0;
    gdi::RGBQUAD theColors[kMaxOctreeColors];
    uint32_t theCounts[kMaxOctreeColors];
    const int32_t theFound =
        BuildOctreePalette(inSource, std::min(inNumColors + 6, kMaxOctreeColors), inColorBits, theColors, theCounts);
    // Drop the least used entries (the first of equals) until inNumColors remain.
    for (int32_t theLeft = theFound; theLeft > inNumColors; --theLeft) {
        int32_t theLeast = -1;
        for (int32_t i = 0; i < theFound; ++i)
            if (theCounts[i] != 0 && (theLeast < 0 || theCounts[i] < theCounts[theLeast])) theLeast = i;
        theCounts[theLeast] = 0;
    }
    int32_t theKept = 0;
    for (int32_t i = 0; i < theFound; ++i)
        if (theCounts[i] != 0) outColors[theKept++] = theColors[i];
    return theKept;
}
