// An object of the file not read yet (tag 'plac'): it knows where it lies, in the file or inside an
// object stream, reads its value on the first look-up and turns itself into the object of its class.
// An object of no known class stays a read placeholder. Tag 'encr' marks a new encryption dictionary.
#pragma once

#include "PDFLib/Objects/PDFObj.h"

class PDFGeneric : public PDFObj {
public:
    // Lazily read at a file offset.
    PDFGeneric(int32_t inID, int32_t inGeneration, int64_t inReadOffset, int32_t inVersion, int32_t inSection,
               ObjectTable* inSoup);
    // Lazily read as element inIndex of object stream inStreamID.
    static PDFGeneric* MakeCompressed(int32_t inID, int32_t inStreamID, int32_t inIndex, int32_t inVersion,
                                      int32_t inSection, ObjectTable* inSoup);
    // Over a value.
    PDFGeneric(int32_t inID, int32_t inGeneration, std::unique_ptr<Atom> inAtom, uint32_t inTag, ObjectTable* inSoup);

    int32_t Write(PDFStream& inStream, PDFEncoder* inEncoder) override;
    PDFObj* Resolve() override;

    PDFObj* Convert();
    int32_t GetSection() const { return mSection; }
    void Read(PDFStream& inStream);
    void CopyRaw(PDFStream& outStream);
    bool IsRead() const { return mIsRead; }
    bool IsCompressed() const { return mStreamID > 0; }

private:
    void ReadCompressed();

    int64_t mReadOffset = 0;
    int32_t mStreamID = 0;  // the object stream holding the object, 0 for one in the file
    int32_t mIndex = 0;
    int32_t mSection = -1;
    bool mIsRead = false;
    bool mReading = false;
};
