// A node of the page tree: counts pages, finds page n and the position of a page, inserts pages.
// Malformed trees make the searches stop with a text (caught by their callers); trees deeper than
// kMaxPageTreeDepth or searches longer than the visit budget count as malformed.
#pragma once

#include "PDFLib/Objects/PDFObj.h"

constexpr int32_t kMaxPageTreeDepth = 100;

class PDFPages : public PDFObj {
public:
    PDFPages(int32_t inID, int32_t inGeneration, std::unique_ptr<Atom> inAtom, ObjectTable* inSoup);

    void GetProperty(const char* inName, PDFStream& outSink) override;

    // Inserts a reference to the page before page n (n beyond the count appends); answers the node that
    // received it. The page's own Parent is the caller's to set.
    PDFObj* InsertPage(int32_t inID, int32_t inGeneration, int32_t inN);
    // The Kids entry of page n (1-based) or null; outIndex receives its index in its parent's Kids.
    Atom* GetPageRef(int32_t inN, int32_t* outIndex);
    int32_t GetCount();
    // The 1-based position of the page, the page count when it is not in the tree, 0 for a broken tree.
    int32_t GetPageIndex(int32_t inPageID);
    void AdjustCountFromHere(int32_t inDelta) { AdjustCount(inDelta, this, 0); }
    void AdjustCount(int32_t inDelta, PDFObj* inNode, int32_t inDepth);

private:
    struct Search {
        int32_t counter = 0;
        int32_t visits = 0;
    };
    Atom* FindPage(Atom* inNode, int32_t inN, Search& ioSearch, int32_t* outIndex, int32_t inDepth);
    int32_t CheckTree(PDFObj* inNode, int32_t inParentID, int32_t inPageID, bool& ioFound, Search& ioSearch,
                      int32_t inDepth);
};
