// A glyph outline kept by the glyph cache in one piece: the path tree written out in order as numbers
// (each element's kind and flags, then its points; a subpath's value, box and element count before
// its elements). Unpacked, it gives back the path it was made from, value for value, so a glyph
// painted from the cache gets the pixels its first showing got. A cache's outlines are cut one after
// another from shared blocks (a Cutter's: 64 KB, then a 2 MB huge page once it has filled 32), each
// freed when its last outline goes: thousands of cached glyphs cost a few heap blocks rather than one
// per point and curve, or even one per glyph, and few page faults.
#pragma once

#include <cstddef>

class SubPath;

class GlyphOutline {
public:
    GlyphOutline() = default;
    GlyphOutline(const GlyphOutline&) = delete;
    GlyphOutline& operator=(const GlyphOutline&) = delete;
    ~GlyphOutline();

    struct Block;
    // Cuts outlines from its current block; the block lives on while outlines cut from it do.
    class Cutter {
    public:
        Cutter() = default;
        Cutter(const Cutter&) = delete;
        Cutter& operator=(const Cutter&) = delete;
        ~Cutter();
        // Room for inNumbers, in a block that takes one more holder (outBlock).
        double* cut(size_t inNumbers, Block*& outBlock);

    private:
        Block* mCurrent = nullptr;
        size_t mBlocksTaken = 0;
    };

    // Takes the elements of ioPath (which keeps its own flags, value and box, without elements) into
    // room from ioCutter. False, and ioPath untouched, when it holds elements other than subpaths,
    // points and curves, or when this outline is packed already.
    bool pack(SubPath& ioPath, Cutter& ioCutter);
    // Appends the packed elements to outPath, an empty path.
    void unpackInto(SubPath& outPath) const;
    bool empty() const { return mCount == 0; }

private:
    Block* mBlock = nullptr;  // holds the numbers
    const double* mNumbers = nullptr;
    size_t mCount = 0;
};
