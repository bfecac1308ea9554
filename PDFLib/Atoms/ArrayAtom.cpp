/*
 * Holds an ordered list of PDF atoms that it owns, and writes it out as a bracketed array.
 * Elements enter through Append and InsertAt, which ignore null, and copies are deep, made element
 * by element through AppendCopies. Rectangles have their own constructor and are read back with
 * GetRect.
 */
#include "PDFLib/Atoms/ArrayAtom.h"

#include "PDFLib/PDFRect.h"
#include "PDFLib/PDFStream.h"
#include "Utilities/Errors/Assertions.h"

#include <algorithm>

ArrayAtom::ArrayAtom(const ArrayAtom& inOther) : Atom(kArrayAtom) { AppendCopies(inOther); }

// The corners may come in any order: (10, 50) and (5, 20) are stored as 5 20 10 50.
ArrayAtom::ArrayAtom(const PDFRect& inRect) : Atom(kArrayAtom) {
    Append(std::make_unique<NumAtom>(std::min(inRect.x1, inRect.x2)));
    Append(std::make_unique<NumAtom>(std::min(inRect.y1, inRect.y2)));
    Append(std::make_unique<NumAtom>(std::max(inRect.x1, inRect.x2)));
    Append(std::make_unique<NumAtom>(std::max(inRect.y1, inRect.y2)));
}

ArrayAtom::ArrayAtom(int32_t inA, int32_t inB, int32_t inC, int32_t inD) : Atom(kArrayAtom) {
    for (int32_t theValue : {inA, inB, inC, inD})
        Append(std::make_unique<NumAtom>(theValue));
}

void ArrayAtom::Write(PDFStream& inStream, AtomCipher* inCipher) {
    inStream.PutText("[");
    for (size_t i = 0; i < mArray.size(); ++i) {
        // The first five elements share a line and later ones get a line each, so a rectangle
        // stays on one line.
        inStream.PutText(i < 5 ? " " : "\r\n");
        mArray[i]->Write(inStream, inCipher);
    }
    inStream.PutText(" ]");
}

std::unique_ptr<Atom> ArrayAtom::Clone() const { return std::make_unique<ArrayAtom>(*this); }

void ArrayAtom::Append(std::unique_ptr<Atom> inAtom) {
    if (inAtom)
        mArray.push_back(std::move(inAtom));
}

// An index past the end appends.
void ArrayAtom::InsertAt(std::unique_ptr<Atom> inAtom, size_t inIndex) {
    if (!inAtom)
        return;
    mArray.insert(mArray.begin() + static_cast<std::ptrdiff_t>(std::min(inIndex, mArray.size())), std::move(inAtom));
}

void ArrayAtom::RemoveAt(size_t inIndex) {
    if (inIndex < mArray.size())
        mArray.erase(mArray.begin() + static_cast<std::ptrdiff_t>(inIndex));
}

// Returns the displaced atom, or the given one if the index is out of range, so ownership always
// goes back to the caller.
std::unique_ptr<Atom> ArrayAtom::ReplaceAt(size_t inIndex, std::unique_ptr<Atom> inAtom) {
    if (inIndex >= mArray.size())
        return inAtom;
    std::swap(mArray[inIndex], inAtom);
    return inAtom;
}

// The casts below need the number check first. On false outRect is untouched; elements after the
// fourth are ignored, and the corners are not sorted.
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
