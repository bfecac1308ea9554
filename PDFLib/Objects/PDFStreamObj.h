// An object whose value is a stream. Its content may be produced late by a builder (the hooks), and may
// depend on other objects: when one of them is deleted, the content is made again.
#pragma once

#include "PDFLib/Objects/PDFObj.h"

#include <set>

class PDFMemStream;

class PDFStreamObj : public PDFObj {
public:
    PDFStreamObj(int32_t inID, int32_t inGeneration, std::unique_ptr<Atom> inAtom, ObjectTable* inSoup);

    int32_t Write(PDFStream& inStream, PDFEncoder* inEncoder) override;
    void GetProperty(const char* inName, PDFStream& outSink) override;
    void SetProperty(const char* inName, const char16_t* inValue) override;
    void Finalize() override;
    void DropDeadRefs() override;
    bool Mark() override;
    bool IsStreamObject() const override { return true; }
    bool SameContent(PDFObj* inOther) override;

    virtual void BuildContent(PDFMemStream&) {}
    virtual void ContentSettled() {}
    void ResetContent();
    void SetContent(const void* inData, size_t inLength);
    void SetContentText(const char16_t* inText);

protected:
    bool mFinal = true;
    std::set<int32_t> mDepends;
};
