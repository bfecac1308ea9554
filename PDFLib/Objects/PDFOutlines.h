// The outline root: the first and last top-level items and the count of visible items.
#pragma once

#include "PDFLib/Objects/PDFObj.h"

class PDFBookmark;

class PDFOutlines : public PDFObj {
public:
    PDFOutlines(int32_t inID, int32_t inGeneration, std::unique_ptr<Atom> inAtom, ObjectTable* inSoup);

    PDFBookmark* FindBookmarkByTitle(const char16_t* inTitle);
    void AppendBookmark(PDFBookmark* inBookmark);
    bool HasItems() const;
    // Appends the other root's items (which keep their Parent entries).
    void Merge(PDFOutlines* inOther);
};
