// One outline item, linked to its siblings by Prev and Next and to its parent by Parent; Count holds its
// visible descendants (negative when closed). Searches end after 1000 siblings, climbs after 1000
// ancestors.
#pragma once

#include "PDFLib/Objects/PDFObj.h"

constexpr int32_t kMaxOutlineItems = 1000;

class PDFBookmark : public PDFObj {
public:
    PDFBookmark(int32_t inID, int32_t inGeneration, std::unique_ptr<Atom> inAtom, ObjectTable* inSoup);

    int32_t Delete() override;

    void SetOpenFlag(bool inOpen) { mOpen = inOpen; }
    void SetTitle(const char16_t* inTitle) { SetText("Title", inTitle); }
    void SetParent(int32_t inID) { SetRef("Parent", inID); }
    void SetDestPage(int32_t inPageID);
    bool IsOpen();
    const char16_t* GetTitle() const { return GetText("Title"); }
    int32_t GetParentID() const { return GetRefID("Parent"); }
    PDFBookmark* FindChildByTitle(const char16_t* inTitle);
    PDFBookmark* FindSiblingByTitle(const char16_t* inTitle);
    void AppendChild(PDFBookmark* inBookmark);
    // Links inNew below inParent after inAfter (first when null) and counts it in its ancestors.
    static void Insert(PDFObj* inParent, PDFObj* inAfter, PDFObj* inNew);
    void InsertAfterMe(PDFBookmark* inBookmark);
    static PDFBookmark* AsBookmark(PDFObj* inObj);
    static PDFBookmark* AsBookmarkByID(ObjectTable* inSoup, int32_t inID);
    static void AdjustCounts(PDFObj* inStart, int32_t inDelta);
    PDFBookmark* GetNext();
    PDFBookmark* Skip(int32_t inCount, int32_t* outSteps);

private:
    bool mOpen = false;
};
