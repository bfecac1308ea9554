#include "PDFLib/Atoms/ArrayAtom.h"

#include "PDFLib/Objects/PDFRect.h"
#include "PDFLib/PDFBase.h"
#include "PDFLib/PDFStream.h"
#include "Utilities/Errors/Assertions.h"

#include <algorithm>

ArrayAtom::ArrayAtom(const ArrayAtom& inOther) : Atom(kArrayAtom) { AppendCopies(inOther); }

ArrayAtom::ArrayAtom(const PDFRect& inRect) : Atom(kArrayAtom) {
    Append(new NumAtom(std::min(inRect.x1, inRect.x2)));
    Append(new NumAtom(std::min(inRect.y1, inRect.y2)));
    Append(new NumAtom(std::max(inRect.x1, inRect.x2)));
    Append(new NumAtom(std::max(inRect.y1, inRect.y2)));
}

ArrayAtom::ArrayAtom(int32_t inA, int32_t inB, int32_t inC, int32_t inD) : Atom(kArrayAtom) {
    for (int32_t theValue : {inA, inB, inC, inD})
        Append(new NumAtom(theValue));
}

void ArrayAtom::Read(PDFStream& inStream) {
    Clear();
    const int32_t theChar = inStream.ReadByte();
    MV_ASSERT(theChar == '[');
    SkipWhiteSpace(inStream);
    for (;;) {
        const int32_t c = inStream.PeekByte();
        if (c < 0) {
            ParseDiagnostic(inStream, "Array terminated unexpectedly.");
            return;
        }
        if (c == ']') {
            inStream.Skip(1);
            return;
        }
        Atom* theElement = ReadPDFObject(inStream, nullptr);
        if (!theElement) {
            ParseDiagnostic(inStream, "Unable to read next object in array.");
            return;
        }
        Append(theElement);
        SkipWhiteSpace(inStream);
    }
}

void ArrayAtom::Write(PDFStream& inStream, PDFEncoder* inEncoder) {
    inStream.PutText("[");
    for (size_t i = 0; i < mArray.size(); ++i) {
        inStream.PutText(i < 5 ? " " : "\r\n");
        mArray[i]->Write(inStream, inEncoder);
    }
    inStream.PutText(" ]");
}

void ArrayAtom::Append(Atom* inAtom) {
    if (inAtom)
        mArray.emplace_back(inAtom);
}

void ArrayAtom::InsertAt(Atom* inAtom, size_t inIndex) {
    if (!inAtom)
        return;
    mArray.emplace(mArray.begin() + static_cast<std::ptrdiff_t>(std::min(inIndex, mArray.size())), inAtom);
}

void ArrayAtom::RemoveAt(size_t inIndex) {
    if (inIndex < mArray.size())
        mArray.erase(mArray.begin() + static_cast<std::ptrdiff_t>(inIndex));
}

Atom* ArrayAtom::ReplaceAt(size_t inIndex, Atom* inAtom) {
    if (inIndex >= mArray.size())
        return inAtom;
    Atom* theOld = mArray[inIndex].release();
    mArray[inIndex].reset(inAtom);
    return theOld;
}

bool ArrayAtom::GetRect(PDFRect& outRect) const {
    if (mArray.size() < 4)
        return false;
    for (size_t i = 0; i < 4; ++i)
        if (!IsNumber(mArray[i].get()))
            return false;
    outRect.x1 = static_cast<NumAtom*>(mArray[0].get())->GetReal();
    outRect.y1 = static_cast<NumAtom*>(mArray[1].get())->GetReal();
    outRect.x2 = static_cast<NumAtom*>(mArray[2].get())->GetReal();
    outRect.y2 = static_cast<NumAtom*>(mArray[3].get())->GetReal();
    return true;
}

void ArrayAtom::AppendCopies(const ArrayAtom& inOther) {
    for (const auto& theElement : inOther.mArray)
        Append(CopyAtom(theElement.get()));
}
