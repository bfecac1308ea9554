// A page: its boxes, rotation, contents, resources and annotations, with MediaBox, CropBox, Rotate and
// Resources inherited through the page tree.
#pragma once

#include "PDFLib/Objects/PDFObj.h"

class ArrayAtom;
class DictAtom;

constexpr int32_t kMaxInheritance = 100;

class PDFPage : public PDFObj {
public:
    PDFPage(int32_t inID, int32_t inGeneration, std::unique_ptr<Atom> inAtom, ObjectTable* inSoup);

    int32_t Delete() override;
    int32_t Write(PDFStream& inStream, PDFEncoder* inEncoder) override;
    void GetProperty(const char* inName, PDFStream& outSink) override;
    bool Mark() override;

    void SetSkipResources(bool inSkip) { mSkipResources = inSkip; }
    void SetParent(int32_t inID, int32_t inGeneration);
    void SetMediaBox(const PDFRect& inRect);
    // Inserts a content reference: position 0 or 1 from the end appends, 2 goes before the last, ...
    void AddContent(int32_t inID, int32_t inGeneration, int32_t inFromEnd);
    void AddXObject(int32_t inID, int32_t inGeneration);
    // True when the inherited MediaBox is an array of four numbers (the rectangle then holds them).
    bool GetMediaBox(PDFRect& outRect);
    // The inherited CropBox; when there is none, the MediaBox.
    bool GetCropBox(PDFRect& outRect);
    // The inherited Rotate as stored (not reduced modulo 360), 0 when absent or not a number.
    int32_t GetRotate();
    int32_t GetContentCount();
    void RemoveFont(int32_t inID, int32_t inGeneration) { RemoveResource("Font", inID, inGeneration); }
    ArrayAtom* GetContents();
    DictAtom* GetResources();
    void AddResource(const char* inCategory, const char* inNameFormat, int32_t inID, int32_t inGeneration);
    void RemoveResource(const char* inCategory, int32_t inID, int32_t inGeneration);
    Atom* GetInherited(const char* inKey);
    bool IsPlainStream(Atom* inRef);
    int32_t GetAnnotCount();
    int32_t GetAnnotID(int32_t inIndex);

private:
    bool mSkipResources = false;
};
