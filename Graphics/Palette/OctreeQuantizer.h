// Octree colour quantisation: the colours of a picture gathered into at most a given number of leaves,
// each standing for the mean of the pixels it holds.
//
// Nodes come from a pool sized once for the most the tree can hold (the maximum plus one leaves, each
// at most inColorBits levels deep), so adding colours allocates nothing; a pool that cannot be had, or
// runs out, makes the quantiser refuse further colours rather than fail later. One thread at a time.
#pragma once

#include "platform/gdi/GdiHandles.h"
#include "platform/gdi/GdiRecords.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

// The largest table an octree builds: an adaptive table of 256 colours asks for 6 more.
constexpr int32_t kMaxOctreeColors = 262;

class OctreeQuantizer {
public:
    // inMaxColors 1..kMaxOctreeColors leaves, inColorBits 1..8 levels below the root. inNodeCapacity 0
    // takes the most nodes the tree can need; a smaller capacity is for showing what exhaustion does.
    OctreeQuantizer(int32_t inMaxColors, int32_t inColorBits, size_t inNodeCapacity = 0);
    ~OctreeQuantizer();
    OctreeQuantizer(const OctreeQuantizer&) = delete;
    OctreeQuantizer& operator=(const OctreeQuantizer&) = delete;

    // False when the parameters are out of range or the node pool could not be allocated.
    bool IsReady() const { return mNodes != nullptr; }

    // Adds one pixel, then merges leaves until at most the maximum remain. False (and the tree is left
    // as it was before the pixel) when a node is needed and none is left, or the quantiser is not ready.
    bool AddColor(uint8_t inRed, uint8_t inGreen, uint8_t inBlue);

    int32_t GetLeafCount() const { return mLeafCount; }

    // The leaves depth first (children 0 to 7): each mean colour rounded to the nearest integer and its
    // pixel count (saturated at 2^32 - 1). Answers the number written, 0 when outColors or outCounts
    // cannot hold every leaf.
    int32_t GetColors(std::span<platform::gdi::RGBQUAD> outColors, std::span<uint32_t> outCounts) const;

private:
    struct Node;

    size_t NodesNeeded(uint8_t inRed, uint8_t inGreen, uint8_t inBlue) const;
    int32_t NewNode(int32_t inLevel);
    void FreeNode(int32_t inNode);
    bool ReduceTree();

    int32_t mMaxColors;
    int32_t mColorBits;
    std::unique_ptr<Node[]> mNodes;  // the pool; entry 0 is the root
    int32_t mFreeList = -1;          // unused nodes, linked through their next field
    size_t mFreeCount = 0;
    int32_t mLeafCount = 0;
    int32_t mReducible[9];           // per level, the last inner node created there (-1 for none)
};

// The octree table of a 16-, 24- or 32-bit DIB section: at most inMaxColors (1..kMaxOctreeColors)
// entries, quantised at inColorBits (1..8) bits per channel, and the pixel count of each; outColors and
// outCounts hold at least inMaxColors entries. Answers the number of entries, 0 on failure (reported).
int32_t BuildOctreePalette(platform::gdi::HBITMAP inSource, int32_t inMaxColors, int32_t inColorBits,
                           std::span<platform::gdi::RGBQUAD> outColors, std::span<uint32_t> outCounts);

// The adaptive table of a DIB section: an octree table of inNumColors + 6 entries less the least used
// ones, at most inNumColors (2..256) entries kept in the octree's order, written to outColors (which
// holds at least inNumColors entries). Answers the number of entries, 0 on failure (reported).
int32_t BuildAdaptivePalette(platform::gdi::HBITMAP inSource, int32_t inNumColors, int32_t inColorBits,
                             std::span<platform::gdi::RGBQUAD> outColors);
