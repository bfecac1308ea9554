// The trailer dictionary (number -1): it names the catalog, carries the file identifier and writes the
// encryption dictionary.
#pragma once

#include "PDFLib/Objects/PDFObj.h"

class RefAtom;
class StringAtom;

class PDFTrailer : public PDFObj {
public:
    PDFTrailer(std::unique_ptr<Atom> inAtom, ObjectTable* inSoup);

    int32_t GetRootID();
    void SetRootID(int32_t inID);
    Atom* GetDictionary();
    // With an encoder the encryption dictionary is filled from it; without one Encrypt is removed.
    void SetEncryption(PDFEncoder* inEncoder);
    RefAtom* GetRootRef();
    // The first string of the ID array, which is made (two strings of 16 random bytes) when it is not an
    // array of two strings.
    StringAtom* EnsureID();
    void WriteEncryption(StringAtom* inID, PDFEncoder* inEncoder);
};
