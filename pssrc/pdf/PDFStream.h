// PDF streams: the stream keyword makes a file object over the decoded data of the stream that
// follows it, and the file keeps the stream's dictionary.
#pragma once

#include "pssrc/filter/ReusableStream.h"

class Interpreter;

// The decoded data of one PDF stream with its dictionary. Linked to the outermost save level, so that
// a restore never deletes one that the cross-reference cache still holds; reclaim frees it once
// nothing reaches it.
class PDFStreamData final : public ReusableStreamSrc {
public:
    PDFStreamData(CPSStream& inSource, const PSObject& inDict);
    const PSObject& dict() const { return mDict; }

protected:
    void markOwn(int inMode) override;

private:
    PSObject mDict;
};

// The stream keyword (direct, PDF operator dictionary): the dictionary on the operand stack (a
// reference is resolved) becomes a file object over the stream's data read from the current input,
// decrypted for the object being loaded and decoded through its Filter chain. A Length that is no
// integer after resolution, or that does not end at "endstream", gives way to the data up to the next
// "endstream" (or the input's end). typecheck for no dictionary, undefined without Length,
// invalidfileaccess for an external file (F).
PSError readPdfStream(Interpreter& ioInterp);
