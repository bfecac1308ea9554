// A free object: object 0 (the head of the free list, generation 65535) and deleted numbers.
#pragma once

#include "PDFLib/Objects/PDFObj.h"

class PDFEmpty : public PDFObj {
public:
    explicit PDFEmpty(int32_t inID);
    void WriteXRefEntry(PDFStream& inStream) override;
    int32_t Write(PDFStream&, PDFEncoder*) override { return 0; }
};
