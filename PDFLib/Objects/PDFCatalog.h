// The document catalog: the page tree, the outlines, the open action and the interactive form's fields.
#pragma once

#include "PDFLib/Objects/PDFObj.h"

#include <string>

class PDFCatalog : public PDFObj {
public:
    PDFCatalog(int32_t inID, int32_t inGeneration, std::unique_ptr<Atom> inAtom, ObjectTable* inSoup);

    void GetProperty(const char* inName, PDFStream& outSink) override;
    void DropDeadRefs() override;

    void SetPagesID(int32_t inID) { SetRef("Pages", inID); }
    void SetOutlinesID(int32_t inID) { SetRef("Outlines", inID); }
    void SetOpenPage(int32_t inID);
    int32_t GetPagesID() const { return GetRefID("Pages"); }
    int32_t GetOutlinesID() const { return GetRefID("Outlines"); }
    // The full field name of a Widget annotation.
    void WriteWidgetFieldName(PDFObj* inAnnot, PDFStream& outSink);
    int32_t GetFieldCount();  // terminal fields, counting stops after 10001
    int32_t FindFieldByName(const char* inName);  // the number of the terminal field of that full name
    int32_t GetFieldID(int32_t inIndex);
    void WriteFieldName(PDFObj* inField, PDFStream& outSink, int32_t inDepth);
    void WriteFullFieldName(PDFObj* inField, PDFStream& outSink) { WriteFieldName(inField, outSink, 0); }
    // Walks every field tree of the form; answers the stop value.
    int32_t ForEachField(PageTreeVisitor inVisitor, void* inContext);

private:
    bool mFieldsWalked = false;
};
