/*
 * Stands for an object number without a value: it starts inactive, belongs to no object table and
 * writes just a free entry in the cross-reference table.
 */
#include "PDFLib/Objects/PDFEmpty.h"

#include "PDFLib/Atoms/Atom.h"
#include "PDFLib/PDFStream.h"
#include "Utilities/Errors/Assertions.h"

PDFEmpty::PDFEmpty(int32_t inID)
    : PDFObj(inID, inID == 0 ? 65535 : 1, std::make_unique<NullAtom>(), PDFTag("empt"), nullptr) {
    mCanDelete = false;
    mActive = false;
}

void PDFEmpty::WriteXRefEntry(PDFStream& inStream) {
    MV_ASSERT(mActive == false);
    MV_ASSERT((mID > 0) || (mGeneration == 65535));
    inStream.Printf("%010d %05d f\r\n", mNextFree, mGeneration);
}
