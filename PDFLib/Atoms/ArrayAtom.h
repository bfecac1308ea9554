// A PDF array: an ordered list of owned atoms.
#pragma once

#include "PDFLib/Atoms/Atom.h"

#include <memory>
#include <vector>

class PDFRect;

class ArrayAtom : public Atom {
public:
    ArrayAtom() : Atom(kArrayAtom) {}
    explicit ArrayAtom(const ArrayAtom& inOther);  // elements copied; null copies left out
    // Four reals, normalised: min x, min y, max x, max y.
    explicit ArrayAtom(const PDFRect& inRect);
    ArrayAtom(int32_t inA, int32_t inB, int32_t inC, int32_t inD);

    void Write(PDFStream& inStream, AtomCipher* inCipher) override;
    std::unique_ptr<Atom> Clone() const override;

    void Clear() { mArray.clear(); }
    void Append(std::unique_ptr<Atom> inAtom);  // nothing for null
    void InsertAt(std::unique_ptr<Atom> inAtom, size_t inIndex);  // an index past the end appends
    Atom* GetAt(size_t inIndex) const { return inIndex < mArray.size() ? mArray[inIndex].get() : nullptr; }
    void RemoveAt(size_t inIndex);
    size_t GetCount() const { return mArray.size(); }
    // The element before. Past the end nothing is stored and inAtom comes back.
    std::unique_ptr<Atom> ReplaceAt(size_t inIndex, std::unique_ptr<Atom> inAtom);
    // 1 when elements 0..3 are numbers (they then fill the rectangle as x1, y1, x2, y2).
    bool GetRect(PDFRect& outRect) const;
    void AppendCopies(const ArrayAtom& inOther);

private:
    std::vector<std::unique_ptr<Atom>> mArray;
};
