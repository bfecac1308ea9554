// A page annotation.
#pragma once

#include "PDFLib/Objects/PDFObj.h"

class PDFAnnot : public PDFObj {
public:
    PDFAnnot(int32_t inID, int32_t inGeneration, std::unique_ptr<Atom> inAtom, ObjectTable* inSoup);

    void GetProperty(const char* inName, PDFStream& outSink) override;

    void SetSubtype(const char* inName) { SetName("Subtype", inName); }
    void SetContents(const char16_t* inText) { SetText("Contents", inText); }
    void SetRect(const PDFRect& inRect) { PDFObj::SetRect("Rect", inRect); }
    const char* GetSubtype() const { return GetName("Subtype"); }
    const char16_t* GetContents() const { return GetText("Contents"); }
    PDFRect& GetRect(PDFRect& outRect) const { return PDFObj::GetRect("Rect", outRect); }
    void WriteFieldName(PDFStream& outSink);
    // The number of the page P names; pages are asked to fill in P when it is missing.
    int32_t GetPageID();

    // The PDF minor version an annotation Subtype needs; 0 when the object is no known annotation.
    static int32_t SubtypeVersion(const PDFObj* inObj);
};
