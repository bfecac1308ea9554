/*
 * Holds a PDF stream, a dictionary with its bytes, and converts those bytes between file, memory
 * and Flate form. Reading needs the dictionary parsed first, since it gives the length; a search
 * for the end keyword stands in when that length is unusable. SetData keeps Length matched to the
 * bytes, and Compress and Decompress go through it, changing Filter only once the conversion has
 * worked. DecodeStreamData leaves the atom as it is and fills the caller's stream, inflating
 * before it undoes the predictor.
 */
#include "PDFLib/Atoms/StreamAtom.h"

#include "PDFLib/Atoms/ArrayAtom.h"
#include "PDFLib/Atoms/DictAtom.h"
#include "PDFLib/BigMem.h"
#include "PDFLib/PDFBase.h"
#include "PDFLib/PDFBuffer.h"
#include "PDFLib/PDFStream.h"
#include "Utilities/Errors/Assertions.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

StreamAtom::StreamAtom() : Atom(kStreamAtom) {}

StreamAtom::StreamAtom(std::unique_ptr<DictAtom> inDict, RefResolver* inResolver, PDFStream& inStream)
    : Atom(kStreamAtom), mDict(std::move(inDict)) {
    ReadStream(inStream, inResolver);
}

StreamAtom::StreamAtom(const StreamAtom& inOther) : Atom(kStreamAtom) {
    if (inOther.mDict)
        mDict = std::make_unique<DictAtom>(*inOther.mDict);
    // The last argument asks for a copy; adopting the block would give two atoms the same memory
    // to free.
    if (inOther.mData)
        mData = std::make_unique<PDFBuffer>(inOther.mData->GetData(), inOther.mData->GetLength(), false);
}

// Defined here, where DictAtom and PDFBuffer are complete types, as deleting them through
// unique_ptr requires.
StreamAtom::~StreamAtom() = default;

std::unique_ptr<Atom> StreamAtom::Clone() const { return std::make_unique<StreamAtom>(*this); }

void StreamAtom::Write(PDFStream& inStream, AtomCipher* inCipher) {
    if (mDict)
        mDict->Write(inStream, inCipher);
    inStream.PutText("\r\nstream\r\n");
    if (const size_t theLength = GetDataLength(); theLength > 0) {
        if (inCipher) {
            // Encrypt works in place, so it gets a copy and the atom can be written again from its
            // plain bytes. It cannot change the size, so the Length already written still fits.
            std::vector<uint8_t> theCopy(mData->GetData(), mData->GetData() + theLength);
            inCipher->Encrypt(theCopy.data(), theCopy.size());
            inStream.Write(theCopy.data(), static_cast<int64_t>(theLength));
        } else {
            inStream.Write(mData->GetData(), static_cast<int64_t>(theLength));
        }
    }
    inStream.PutText("\r\nendstream\r\n");
}

void StreamAtom::SetDict(std::unique_ptr<DictAtom> inDict) { mDict = std::move(inDict); }

DictAtom* StreamAtom::GetDict() const {
    MV_ASSERT(mDict);
    return mDict.get();
}

void StreamAtom::SetData(const void* inData, size_t inLength, bool inAdopt) {
    mData = std::make_unique<PDFBuffer>(inData, inLength, inAdopt);
    if (!mDict)
        mDict = std::make_unique<DictAtom>();
    // NumAtom holds 32 bits, so a larger size is written as INT32_MAX.
    mDict->Set("Length", std::make_unique<NumAtom>(static_cast<int32_t>(std::min<size_t>(inLength, INT32_MAX))));
}

// Unlike SetData, this leaves the dictionary alone, so Length keeps its former value.
void StreamAtom::SetBuffer(std::unique_ptr<PDFBuffer> inBuffer) { mData = std::move(inBuffer); }

PDFBuffer* StreamAtom::GetBuffer() const {
    MV_ASSERT(mDict);
    return mData.get();
}

const uint8_t* StreamAtom::GetBytes() const { return mData ? mData->GetData() : nullptr; }

// Answers 0 when there is no buffer or no block, which lets Write skip mData entirely.
size_t StreamAtom::GetDataLength() const { return mData && mData->GetData() ? mData->GetLength() : 0; }

void StreamAtom::ReadStream(PDFStream& inStream, RefResolver* inResolver) {
    char theToken[16];
    ReadToken(inStream, theToken, sizeof theToken);
    if (std::strcmp(theToken, "stream") != 0)
        ParseDiagnostic(inStream, "Stream keyword not found at start of stream.");
    const int32_t theEnd = inStream.ReadByte();
    if (theEnd == '\r') {
        // After a lone carriage return the next byte is already data, so it is put back.
        if (inStream.ReadByte() != '\n') {
            ParseDiagnostic(inStream, "Stream keyword terminated by carriage return only.");
            inStream.Skip(-1);
        }
    } else if (theEnd != '\n') {
        ParseDiagnostic(inStream, "Stream keyword is not at end of line.");
    }
    const int64_t theStart = inStream.Tell();
    const int64_t theRemaining = std::max<int64_t>(0, inStream.GetLength() - theStart);
    Atom* theLengthAtom = mDict ? mDict->Get("Length") : nullptr;
    if (Atom::IsRef(theLengthAtom) && inResolver) {
        // The resolver may read from this same stream, so the position is set back to the first
        // data byte.
        theLengthAtom = inResolver->ResolveRef(static_cast<RefAtom*>(theLengthAtom)->GetID());
        inStream.Seek(theStart);
    }
    int64_t theLength = -1;
    if (IsNumber(theLengthAtom))
        theLength = static_cast<NumAtom*>(theLengthAtom)->GetInt();
    // A missing, negative or too large length is replaced by the distance the search covers. With
    // data starting at 1000 in a stream of 5000 bytes, 4000 is accepted and 4001 starts a search.
    if (theLength < 0 || theLength > theRemaining) {
        SearchForward(inStream, "endstream");
        theLength = inStream.Tell() - theStart;
        inStream.Seek(theStart);
    }
    mData.reset();
    void* theBlock = BigMemAlloc(static_cast<size_t>(theLength));
    // Without memory the atom is left with no data, and the stream stays at the first data byte.
    if (!theBlock)
        return;
    // The buffer takes over the block, so it is not freed here.
    mData = std::make_unique<PDFBuffer>(theBlock, static_cast<size_t>(theLength), true);
    inStream.Read(mData->GetData(), theLength);
    // The step after the data stops at the end of the stream: from 4995 of 5000 it goes to 5000,
    // not 5005.
    inStream.Seek(std::min(inStream.Tell() + 10, inStream.GetLength()));
}

// True means nothing is left to do for a single named filter: with no Filter, or one that is not a
// name, the bytes stay untouched. Inflating into a separate stream leaves the atom unchanged on
// failure.
bool StreamAtom::Decompress() {
    Atom* theFilter = mDict ? mDict->Get("Filter") : nullptr;
    if (!IsName(theFilter))
        return true;
    if (std::strcmp(static_cast<NameAtom*>(theFilter)->GetName(), "FlateDecode") != 0)
        return false;
    PDFMemStream theOutput;
    if (InflateToStream(GetBytes(), GetDataLength(), theOutput) != 0)
        return false;
    SetData(theOutput.GetData(), static_cast<size_t>(theOutput.GetLength()), false);
    // Removed only after SetData has stored the plain bytes and their new Length, so that the
    // dictionary describes what is held.
    mDict->Remove("Filter");
    return true;
}

void StreamAtom::Compress() {
    // An existing Filter means the bytes are already encoded, so they are not packed a second
    // time.
    if (mDict && mDict->Get("Filter"))
        return;
    PDFBuffer theBuffer;
    if (DeflateToBuffer(GetBytes(), GetDataLength(), theBuffer) != 0)
        return;
    // Copied, because theBuffer frees its block on return. SetData also creates a missing
    // dictionary, which the next line depends on.
    SetData(theBuffer.GetData(), theBuffer.GetLength(), false);
    mDict->Set("Filter", std::make_unique<NameAtom>("FlateDecode"));
}

void StreamAtom::Clear() {
    mDict.reset();
    mData.reset();
}

// Answers 0 only when zlib reached the end of its data. A failure while inflating empties
// outStream, so partial output is not passed on.
int32_t InflateToStream(const uint8_t* inData, size_t inLength, PDFMemStream& outStream, size_t inLimit) {
    z_stream theZip{};
    // Zeroed fields make zlib use its own allocator.
    static const uint8_t kEmpty = 0;
    // Gives zlib a valid pointer when there is no data. Empty input then ends in Z_BUF_ERROR, not
    // in an empty success.
    theZip.next_in = const_cast<Bytef*>(inData ? inData : &kEmpty);
    theZip.avail_in = static_cast<uInt>(std::min<size_t>(inLength, UINT32_MAX));
    int32_t theResult = inflateInit2(&theZip, 15);
    if (theResult != Z_OK)
        return theResult;
    uint8_t theOut[1024];
    do {
        theZip.next_out = theOut;
        theZip.avail_out = sizeof theOut;
        theResult = inflate(&theZip, Z_NO_FLUSH);
        // What zlib left free gives the bytes produced: 24 free of 1024 means 1000 to write.
        const size_t theCount = sizeof theOut - theZip.avail_out;
        if ((theResult == Z_OK || theResult == Z_STREAM_END) && theCount > 0) {
            // Tested before writing, so the output stays within inLimit however far a small input
            // expands. With a limit of 2000 and 1024 bytes stored, another full block is refused;
            // the error code also ends the loop.
            if (static_cast<size_t>(outStream.GetLength()) + theCount > inLimit)
                theResult = Z_BUF_ERROR;
            else if (!outStream.WriteBytes(theOut, static_cast<int64_t>(theCount)))
                theResult = Z_MEM_ERROR;
        }
    } while (theResult == Z_OK);
    if (theResult == Z_STREAM_END)
        return inflateEnd(&theZip);
    inflateEnd(&theZip);
    outStream.Reset();
    return theResult;
}

int32_t DeflateToBuffer(const uint8_t* inData, size_t inLength, PDFBuffer& outBuffer) {
    outBuffer.Free();
    // The worst-case size, so compress cannot run out of room. It then overwrites theRoom with the
    // size really used.
    uLongf theRoom = compressBound(static_cast<uLong>(inLength));
    void* theBlock = BigMemAlloc(theRoom);
    if (!theBlock)
        return Z_MEM_ERROR;
    static const uint8_t kEmpty = 0;
    const int32_t theResult =
        compress(static_cast<Bytef*>(theBlock), &theRoom, inData ? inData : &kEmpty, static_cast<uLong>(inLength));
    // On success outBuffer takes over the block; otherwise it has no owner and is freed here.
    if (theResult == Z_OK)
        outBuffer.Adopt(theBlock, theRoom);
    else
        BigMemFree(theBlock);
    return theResult;
}

namespace {

// The default also stands in for a value that is present but not a number, such as a reference.
int32_t ParmInt(const Atom* inParms, const char* inKey, int32_t inDefault) {
    const Atom* theValue = Atom::IsDict(inParms) ? static_cast<const DictAtom*>(inParms)->Get(inKey) : nullptr;
    return IsNumber(theValue) ? static_cast<const NumAtom*>(theValue)->GetInt() : inDefault;
}

// Picks the neighbour nearest to a + b - c, with ties going to a, then b. For a = 10, b = 20, c =
// 12 the estimate is 18, the distances are 8, 2 and 6, and the answer is 20.
uint8_t Paeth(int32_t a, int32_t b, int32_t c) {
    const int32_t p = a + b - c;
    const int32_t pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

}  // namespace

bool UndoPredictor(const Atom* inParms, PDFMemStream& ioData) {
    const int32_t thePredictor = ParmInt(inParms, "Predictor", 1);
    if (thePredictor == 1)
        return true;
    const int32_t theColors = ParmInt(inParms, "Colors", 1);
    const int32_t theBits = ParmInt(inParms, "BitsPerComponent", 8);
    const int32_t theColumns = ParmInt(inParms, "Columns", 1);
    // These bounds also hold the sizes below in check: 32 colours of 16 bits over 2^24 columns
    // make a row of 1 GiB at most.
    if (theColors < 1 || theColors > 32 || (theBits != 1 && theBits != 2 && theBits != 4 && theBits != 8 && theBits != 16) ||
        theColumns < 1 || theColumns > (1 << 24))
        return false;
    // The distance back to the same sample of the pixel on the left: 3 for three 8-bit colours,
    // and at least 1 when several pixels share a byte.
    const size_t thePixelBytes = std::max<size_t>(1, static_cast<size_t>(theColors * theBits) / 8);
    // Rounded up to whole bytes: ten columns of one bit take 2.
    const size_t theRowBytes = (static_cast<size_t>(theColors) * theBits * theColumns + 7) / 8;
    uint8_t* theData = ioData.GetData();
    const size_t theLength = static_cast<size_t>(ioData.GetLength());
    if (thePredictor == 2) {
        if (theBits != 8)
            return false;
        // Each byte adds the one a pixel to its left, already restored: 10, 5, 5 becomes 10, 15,
        // 20. The sums wrap at 256, and an incomplete last row is left as it is.
        for (size_t row = 0; row + theRowBytes <= theLength; row += theRowBytes)
            for (size_t i = thePixelBytes; i < theRowBytes; ++i)
                theData[row + i] = static_cast<uint8_t>(theData[row + i] + theData[row + i - thePixelBytes]);
        return true;
    }
    if (thePredictor < 10 || thePredictor > 15)
        return false;
    std::vector<uint8_t> theOut;
    std::vector<uint8_t> thePrior(theRowBytes, 0);
    theOut.reserve(theLength);
    // Each row is preceded by a byte naming its own filter, so 10 to 15 are all handled alike.
    // With 4 bytes to a row, rows start at 0, 5 and 10.
    for (size_t pos = 0; pos < theLength; pos += theRowBytes + 1) {
        const uint8_t theType = theData[pos];
        // The last row may be short: at position 10 of 12 only one byte is left. It is padded with
        // zeros for the arithmetic, but only theCount bytes are put out.
        const size_t theCount = std::min(theRowBytes, theLength - pos - 1);
        std::vector<uint8_t> theRow(theData + pos + 1, theData + pos + 1 + theCount);
        theRow.resize(theRowBytes, 0);
        for (size_t i = 0; i < theRowBytes; ++i) {
            // The left, upper and upper-left bytes, all already restored; outside the data they
            // count as 0. The row is therefore worked from left to right and kept as thePrior for
            // the next one.
            const int32_t a = i >= thePixelBytes ? theRow[i - thePixelBytes] : 0;
            const int32_t b = thePrior[i];
            const int32_t c = i >= thePixelBytes ? thePrior[i - thePixelBytes] : 0;
            switch (theType) {
            case 0: break;
            case 1: theRow[i] = static_cast<uint8_t>(theRow[i] + a); break;
            case 2: theRow[i] = static_cast<uint8_t>(theRow[i] + b); break;
            case 3: theRow[i] = static_cast<uint8_t>(theRow[i] + (a + b) / 2); break;
            case 4: theRow[i] = static_cast<uint8_t>(theRow[i] + Paeth(a, b, c)); break;
            default: return false;
            }
        }
        theOut.insert(theOut.end(), theRow.begin(), theRow.begin() + static_cast<std::ptrdiff_t>(theCount));
        thePrior = std::move(theRow);
    }
    // ioData is emptied only now, because theData points into it; an unknown row filter returns
    // earlier with the input intact.
    ioData.Reset();
    return ioData.WriteBytes(theOut.data(), static_cast<int64_t>(theOut.size())) == 1;
}

bool DecodeStreamData(const StreamAtom& inStream, PDFMemStream& outData) {
    const DictAtom* theDict = inStream.GetDict();
    const Atom* theFilter = theDict ? theDict->Get("Filter") : nullptr;
    const Atom* theParms = theDict ? theDict->Get("DecodeParms") : nullptr;
    // An array of one filter is treated like the bare name, with its parameters taken from the
    // same place. Longer arrays stay arrays and are refused below.
    if (Atom::IsArray(theFilter) && static_cast<const ArrayAtom*>(theFilter)->GetCount() == 1) {
        theFilter = static_cast<const ArrayAtom*>(theFilter)->GetAt(0);
        if (Atom::IsArray(theParms))
            theParms = static_cast<const ArrayAtom*>(theParms)->GetAt(0);
    }
    outData.Reset();
    if (!theFilter)
        return outData.WriteBytes(inStream.GetBytes(), static_cast<int64_t>(inStream.GetDataLength())) == 1;
    if (!IsName(theFilter) || std::strcmp(static_cast<const NameAtom*>(theFilter)->GetName(), "FlateDecode") != 0)
        return false;
    // The predictor was applied before compression, so it is undone last, and only if inflating
    // worked. When that step fails outData may still hold inflated bytes, so callers must check
    // the result.
    return InflateToStream(inStream.GetBytes(), inStream.GetDataLength(), outData, kMaxStructureBytes) == 0 &&
           UndoPredictor(theParms, outData);
}
