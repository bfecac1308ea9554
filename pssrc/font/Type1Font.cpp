/*
 * Turns font dictionaries into the charstring bytes and procedures that the interpreter asks for,
 * and stores the data of an embedded CIDFont. A program's constructor checks its dictionary and
 * leaves the result in valid(). A Type 1 program then looks each key up afresh in its
 * dictionaries. A CID program must map a glyph first, because mapping selects the FD record and
 * fills the buffer that its getCharstring and getSubrCharstring use. Bytes come either from VM
 * strings, passed on with a holder, or from one buffer shared by the glyph and its nested
 * subroutines. The two free functions at the end prepare a CIDFont dictionary before a CID program
 * can be built from it.
 */
#include "pssrc/font/Type1Font.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "pssrc/core/PSContext.h"
#include "pssrc/filter/ASCIIHexFilter.h"
#include "pssrc/font/StringArrayStream.h"

namespace {

// A number array of Private into 16-bit values, at most inCapacity: 0 (a missing entry or one that
// is not an array counts as none), or typecheck at the first element that is not a number.
PSError readNumberArray(PSContext& ioContext, const PSObject& inDict, const char* inKey, int16_t* outValues,
                        int32_t inCapacity, int32_t& outCount) {
    // The count grows one element at a time, so when an element is not a number the caller still
    // has a valid count for the values stored before it.
    outCount = 0;
    PSObject theArray;
    if (inDict.dictGetByName(ioContext, inKey, theArray) != PSError::noerror) return PSError::noerror;
    if (theArray.type() != OT_ARRAY && theArray.type() != OT_PACKEDARRAY) return PSError::noerror;
    // Elements past the capacity are ignored without an error, since the destination arrays in
    // PrivateHints have fixed sizes.
    const int32_t theCount = std::min<int32_t>(theArray.mLen, inCapacity);
    for (int32_t i = 0; i < theCount; ++i) {
        PSObject theElement;
        if (theArray.element(i, theElement) != PSError::noerror || !theElement.isNumber()) return PSError::typecheck;
        // Fractions are dropped toward zero and the result is limited to 16 bits before the cast:
        // -15.7 becomes -15 and 40000 becomes 32767.
        const double theValue = std::trunc(theElement.numberValue());
        outValues[i] = static_cast<int16_t>(std::clamp(theValue, -32768.0, 32767.0));
        ++outCount;
    }
    return PSError::noerror;
}

// A Private number read as the single-precision value of the entry.
void readFloat(PSContext& ioContext, const PSObject& inDict, const char* inKey, double& ioValue) {
    // A missing or non-numeric entry leaves ioValue alone, which is how the defaults set in
    // PrivateHints survive.
    PSObject theValue;
    if (inDict.dictGetByName(ioContext, inKey, theValue) == PSError::noerror && theValue.isNumber())
        ioValue = static_cast<float>(theValue.numberValue());
}

// Tests only for an array or packed array, not for the executable attribute. That is why it also
// serves to check plain arrays such as Subrs, FDArray and FontMatrix.
bool isProcedure(const PSObject& inObject) {
    return inObject.type() == OT_ARRAY || inObject.type() == OT_PACKEDARRAY;
}

// Copies no bytes: outBytes points into the VM string, and the holder refers to the same string so
// that it stays reachable while the bytes are used. On false, outBytes is untouched.
bool stringBytes(const PSObject& inObject, CharstringBytes& outBytes) {
    if (inObject.type() != OT_STRING) return false;
    outBytes.bytes = inObject.mValue.bytes;
    outBytes.length = inObject.mLen;
    outBytes.holder = inObject;
    return true;
}

// The type and range tests come first, so a null object (a font without Subrs, say) or an index
// taken from a charstring simply gives false.
bool elementAt(const PSObject& inArray, int32_t inIndex, PSObject& outElement) {
    if (!isProcedure(inArray) || inIndex < 0 || inIndex >= inArray.mLen) return false;
    return inArray.element(inIndex, outElement) == PSError::noerror;
}

}  // namespace

// Entries that are absent keep their current values, so this relies on a freshly constructed
// PrivateHints for its defaults.
PSError PrivateHints::read(PSContext& ioContext, const PSObject& inPrivate) {
    PSObject theBold;
    if (inPrivate.dictGetByName(ioContext, "ForceBold", theBold) == PSError::noerror &&
        theBold.type() == OT_NUMBER)
        forceBold = theBold.isReal() ? static_cast<int32_t>(std::trunc(theBold.numberValue())) : theBold.mValue.i;
    readFloat(ioContext, inPrivate, "BlueScale", blueScale);
    readFloat(ioContext, inPrivate, "BlueShift", blueShift);
    readFloat(ioContext, inPrivate, "BlueFuzz", blueFuzz);
    PSError theError = PSError::noerror;
    // The first error sticks: after a typecheck the remaining calls do nothing, so the arrays that
    // follow keep a count of zero and the error reaches the caller unchanged.
    const auto theRead = [&](const char* inKey, int16_t* outValues, int32_t inCapacity, int32_t& outCount) {
        if (theError != PSError::noerror) return;
        theError = readNumberArray(ioContext, inPrivate, inKey, outValues, inCapacity, outCount);
    };
    theRead("BlueValues", blueValues, 14, blueCount);
    theRead("FamilyBlues", familyBlues, 14, familyBlueCount);
    theRead("OtherBlues", otherBlues, 10, otherBlueCount);
    theRead("FamilyOtherBlues", familyOtherBlues, 10, familyOtherBlueCount);
    theRead("StemSnapH", stemSnapH, 14, stemSnapHCount);
    // The standard width stands in only when the snap array gave no values; both go to the same
    // destination, so hinting code has one list to look at. The vertical stems below work the same
    // way.
    if (stemSnapHCount == 0) theRead("StdHW", stemSnapH, 14, stemSnapHCount);
    theRead("StemSnapV", stemSnapV, 14, stemSnapVCount);
    if (stemSnapVCount == 0) theRead("StdVW", stemSnapV, 14, stemSnapVCount);
    return theError;
}

// --- Type 1 ----------------------------------------------------------------------------------

Type1Program::Type1Program(PSContext& ioContext, const PSObject& inFontDict) : mContext(ioContext) {
    if (inFontDict.dictGetByName(ioContext, "Private", mPrivate) != PSError::noerror ||
        mPrivate.type() != OT_DICT) {
        ioContext.message("Missing Private dictionary in type 1");
        mValid = PSError::invalidfont;
        // The lookup may have stored an object of the wrong type, so the member is reset;
        // privateDict() then answers a null object and not something that fails as a dictionary.
        // CharStrings is treated alike below.
        mPrivate = PSObject();
        return;
    }
    if (inFontDict.dictGetByName(ioContext, "CharStrings", mCharStrings) != PSError::noerror ||
        mCharStrings.type() != OT_DICT) {
        ioContext.message("Missing CharStrings dictionary in type 1");
        mValid = PSError::invalidfont;
        mCharStrings = PSObject();
        return;
    }
    // Hints are read before Subrs and OtherSubrs, so a malformed number array makes the program
    // invalid with both of those still null.
    mValid = hints.read(ioContext, mPrivate);
    if (mValid != PSError::noerror) return;
    PSObject theValue;
    // Subrs and OtherSubrs are optional: when one is missing or is not an array, the member stays
    // null and its lookups answer false.
    if (mPrivate.dictGetByName(ioContext, "Subrs", theValue) == PSError::noerror && isProcedure(theValue))
        mSubrs = theValue;
    if (mPrivate.dictGetByName(ioContext, "OtherSubrs", theValue) == PSError::noerror && isProcedure(theValue))
        mOtherSubrs = theValue;
    // Four applies when the entry is absent. Any value that truncates below zero becomes -1, the
    // mark of plain charstrings, so -3 gives -1 while 4.9 gives 4.
    lenIV = 4;
    if (mPrivate.dictGetByName(ioContext, "lenIV", theValue) == PSError::noerror && theValue.isNumber())
        lenIV = static_cast<int32_t>(std::clamp(std::trunc(theValue.numberValue()), -1.0, 65535.0));
}

// Uses the private constructor, which reads no dictionary, and copies the values already parsed.
// That constructor is out of reach of make_unique, hence the explicit new. The PSObject copies
// refer to the same dictionaries as the source program.
std::unique_ptr<Type1Program> Type1Program::clone() const {
    auto theCopy = std::unique_ptr<Type1Program>(new Type1Program(mContext));
    theCopy->mValid = mValid;
    theCopy->mPrivate = mPrivate;
    theCopy->mCharStrings = mCharStrings;
    theCopy->lenIV = lenIV;
    theCopy->hints = hints;
    return theCopy;
}

// Only checks that the key exists and keeps nothing; isGlyphProc and getCharstring look the key up
// again themselves. The type test covers a program whose CharStrings was reset by the constructor.
PSError Type1Program::mapCID(const PSObject& inKey) {
    PSObject theValue;
    return mCharStrings.type() == OT_DICT && mCharStrings.dictGet(inKey, theValue) == PSError::noerror
               ? PSError::noerror
               : PSError::undefined;
}

bool Type1Program::isGlyphProc(const PSObject& inKey, PSObject& outProc) {
    return mCharStrings.type() == OT_DICT && mCharStrings.dictGet(inKey, outProc) == PSError::noerror &&
           isProcedure(outProc);
}

// An element of Subrs may be a procedure or a string. This answers only for the procedure, and
// getSubrCharstring only for the string, so at most one of them succeeds for an index.
bool Type1Program::getSubr(int32_t inIndex, PSObject& outProc) {
    return elementAt(mSubrs, inIndex, outProc) && isProcedure(outProc);
}

bool Type1Program::getOtherSubr(int32_t inIndex, PSObject& outProc) {
    return elementAt(mOtherSubrs, inIndex, outProc) && isProcedure(outProc);
}

bool Type1Program::getCharstring(const PSObject& inKey, CharstringBytes& outBytes) {
    PSObject theValue;
    return mCharStrings.type() == OT_DICT && mCharStrings.dictGet(inKey, theValue) == PSError::noerror &&
           stringBytes(theValue, outBytes);
}

// The depth is not needed here: each subroutine lives in its own VM string, so a nested call
// cannot overwrite the bytes of its caller.
bool Type1Program::getSubrCharstring(int32_t inIndex, int32_t, CharstringBytes& outBytes) {
    PSObject theValue;
    return elementAt(mSubrs, inIndex, theValue) && stringBytes(theValue, outBytes);
}

void Type1Program::mark(PSContext& ioContext, int inMode) const {
    mPrivate.mark(ioContext, inMode);
    mCharStrings.mark(ioContext, inMode);
    mSubrs.mark(ioContext, inMode);
    mOtherSubrs.mark(ioContext, inMode);
}

// --- CIDFontType 0 ---------------------------------------------------------------------------

CIDType0Program::CIDType0Program(PSContext& ioContext, const PSObject& inFontDict) : mContext(ioContext) {
    inFontDict.dictGetByName(ioContext, "GlyphData", mGlyphData);
    // Whether this object is null decides the glyph source from here on: if it is set, no stream
    // is opened and mapCID takes glyphs from the directory.
    if (inFontDict.dictGetByName(ioContext, "GlyphDirectory", mGlyphDirectory) != PSError::noerror)
        mGlyphDirectory = PSObject();
    struct Required {
        const char* key;
        int32_t* value;
        const char* message;
    };
    const Required kRequired[] = {
        {"CIDCount", &mCIDCount, "Missing CIDCount in CIDType0 dict"},
        {"GDBytes", &mGDBytes, "Missing GDBytes in CIDType0 dict"},
        {"CIDMapOffset", &mCIDMapOffset, "Missing CIDMapOffset in CIDType0 dict"},
        {"FDBytes", &mFDBytes, "Missing FDBytes in CIDType0 dict"},
    };
    // Stops at the first entry that fails, so just one message is given. The bounds passed here
    // admit every 32-bit integer; the sizes are judged together afterwards.
    for (const Required& theEntry : kRequired) {
        PSObject theKey;
        theKey.makeName(ioContext, theEntry.key, TextStorage::Static);
        if (inFontDict.dictGetInt(theKey, *theEntry.value, INT32_MIN, INT32_MAX, 0) != PSError::noerror) {
            ioContext.message("%s", theEntry.message);
            mValid = PSError::invalidfont;
            return;
        }
    }
    // Offsets wider than four bytes or negative sizes cannot address anything this reader can read.
    if (mGDBytes < 1 || mGDBytes > 4 || mFDBytes < 0 || mFDBytes > 4 || mCIDCount < 0 || mCIDMapOffset < 0) {
        mValid = PSError::invalidfont;
        return;
    }
    if (inFontDict.dictGetByName(ioContext, "FDArray", mFDArray) != PSError::noerror || !isProcedure(mFDArray)) {
        ioContext.message("Missing FDArray in CIDType0 dict");
        mFDArray = PSObject();
        mValid = PSError::invalidfont;
        return;
    }
    // The first FD record is loaded at once, which matches the initial mFDIndex of 0 and lets
    // mapCID skip the load for glyphs of that FD. An empty FDArray is accepted and leaves the
    // default record, with no subroutines.
    if (mFDArray.mLen > 0) {
        mValid = loadFD(0);
        if (mValid != PSError::noerror) return;
        lenIV = mFD.lenIV;
    }
    if (mGlyphDirectory.isNull()) {
        PSObject theData = mGlyphData;
        if (theData.type() == OT_STRING) {
            // A single string reads as an array of one string.
            if (PSObject::newArrayFrom(ioContext, &mGlyphData, 1, theData) != PSError::noerror) {
                mValid = PSError::VMerror;
                return;
            }
            // The new array replaces the string in the member because mark() works from the
            // member; an array held only by the local would not be marked from here.
            mGlyphData = theData;
        }
        if (!isProcedure(theData)) {
            mValid = PSError::invalidfont;
            return;
        }
        // Unlike sfnts, glyph data is not padded: a string of odd length counts whole.
        mStream = new SfntsSource(ioContext, theData, ExtLink::No, SfntsSource::OddStrings::Whole);
        if (mStream->hasError()) {
            // The pointer is cleared after the delete because the destructor deletes it again and
            // the readers take null to mean that there is no glyph data.
            delete mStream;
            mStream = nullptr;
            mValid = PSError::invalidfont;
        }
    }
}

CIDType0Program::~CIDType0Program() { delete mStream; }

// Builds the record in a local and assigns it to mFD only at the end, so a failure part way leaves
// the previous FD record whole. A missing FontMatrix answers invalidfont, a missing Private
// undefined.
PSError CIDType0Program::loadFD(int32_t inIndex) {
    PSObject theFD;
    if (!elementAt(mFDArray, inIndex, theFD) || theFD.type() != OT_DICT) return PSError::invalidfont;
    FDRecord theRecord;
    PSObject theMatrix;
    if (theFD.dictGetByName(mContext, "FontMatrix", theMatrix) != PSError::noerror || !isProcedure(theMatrix) ||
        theMatrix.mLen != 6 || theMatrix.getReals(theRecord.fontMatrix, 6) != PSError::noerror) {
        mContext.message("Missing FontMatrix in FDArray dict");
        return PSError::invalidfont;
    }
    PSObject thePrivate;
    if (theFD.dictGetByName(mContext, "Private", thePrivate) != PSError::noerror || thePrivate.type() != OT_DICT) {
        mContext.message("Missing Private dictionary in FDArray dict");
        return PSError::undefined;
    }
    // A Subrs array in Private takes precedence. Without one, the subroutines are located through
    // an offset map in the glyph data, and the three entries describing that map become required.
    if (thePrivate.dictGetByName(mContext, "Subrs", theRecord.subrs) != PSError::noerror ||
        !isProcedure(theRecord.subrs)) {
        // Reset to null in case the entry held something other than an array: getSubrCharstring
        // tests for null to choose between the array and the offset map.
        theRecord.subrs = PSObject();
        struct Required {
            const char* key;
            int32_t* value;
            const char* message;
        };
        const Required kRequired[] = {
            {"SubrCount", &theRecord.subrCount, "Missing SubrCount in FDArray Private dict"},
            {"SDBytes", &theRecord.sdBytes, "Missing SDBytes in FDArray Private dict"},
            {"SubrMapOffset", &theRecord.subrMapOffset, "Missing SubrMapOffset in FDArray Private dict"},
        };
        for (const Required& theEntry : kRequired) {
            PSObject theKey;
            theKey.makeName(mContext, theEntry.key, TextStorage::Static);
            if (thePrivate.dictGetInt(theKey, *theEntry.value, -1, INT32_MAX, 0) != PSError::noerror) {
                mContext.message("%s", theEntry.message);
                return PSError::undefined;
            }
        }
    }
    PSObject theKey;
    theKey.makeName(mContext, "lenIV", TextStorage::Static);
    thePrivate.dictGetInt(theKey, theRecord.lenIV, -1, 65535, 0);
    if (thePrivate.dictGetByName(mContext, "OtherSubrs", theRecord.otherSubrs) != PSError::noerror)
        theRecord.otherSubrs = PSObject();
    mFD = theRecord;
    return PSError::noerror;
}

// A short read still returns true, with the number of bytes that arrived in outRead; false means
// that there is no stream, the range does not fit the buffer or the position was refused. Callers
// that need all the bytes must compare the count.
bool CIDType0Program::readGlyphData(int64_t inPosition, int64_t inCount, int32_t inAt, int32_t& outRead) {
    outRead = 0;
    if (!mStream || inCount < 0 || inAt < 0 || inCount > kBufferSize - inAt) return false;
    // Allocated on first use and kept at one size for the life of the program, so pointers handed
    // out for a caller's bytes stay valid while a nested subroutine is read.
    if (!mBuffer) mBuffer = std::make_unique<uint8_t[]>(kBufferSize);
    if (!mStream->setPosition(inPosition)) return false;
    outRead = static_cast<int32_t>(mStream->readBytes(mBuffer.get() + inAt, static_cast<size_t>(inCount)));
    return true;
}

// Reads an unsigned big-endian number: the bytes 01 02 give 258. Callers must keep inBytes at four
// or less, the size of the local array. A width of zero reads nothing and gives 0, which is how a
// font with FDBytes 0 gets FD 0.
bool CIDType0Program::readOffset(int64_t inPosition, int32_t inBytes, uint32_t& outValue) {
    outValue = 0;
    if (inBytes == 0) return true;
    uint8_t theBytes[4];
    if (!mStream || !mStream->setPosition(inPosition) ||
        mStream->readBytes(theBytes, static_cast<size_t>(inBytes)) != static_cast<size_t>(inBytes))
        return false;
    for (int32_t i = 0; i < inBytes; ++i) outValue = (outValue << 8) | theBytes[i];
    return true;
}

PSError CIDType0Program::mapCID(const PSObject& inKey) {
    // Cleared first and set again only on success, so after a failed mapping getCharstring answers
    // false and does not hand out the previous glyph.
    mCharstring = CharstringBytes();
    if (!inKey.isInt()) return PSError::undefined;
    const int32_t theCID = inKey.mValue.i;
    if (!mGlyphDirectory.isNull()) {
        PSObject theEntry;
        // The directory may be a dictionary keyed by CID or an array indexed by it. In both forms
        // an entry that is not a string counts as an undefined glyph.
        if (mGlyphDirectory.type() == OT_DICT) {
            if (mGlyphDirectory.dictGet(inKey, theEntry) != PSError::noerror) return PSError::undefined;
        } else if (!elementAt(mGlyphDirectory, theCID, theEntry)) {
            return PSError::undefined;
        }
        return stringBytes(theEntry, mCharstring) ? PSError::noerror : PSError::undefined;
    }
    if (theCID < 0 || theCID >= mCIDCount) return PSError::undefined;
    // An entry is the FD index followed by the glyph's start offset; the end is the start offset
    // of the next entry, so the map needs one entry beyond the last CID. With FDBytes 1, GDBytes 3
    // and CIDMapOffset 100, CID 5 has its entry at 120, its start at 121 and its end at 125.
    const int64_t theEntrySize = mFDBytes + mGDBytes;
    const int64_t thePosition = mCIDMapOffset + int64_t{theCID} * theEntrySize;
    uint32_t theFD = 0, theStart = 0, theEnd = 0;
    if (!readOffset(thePosition, mFDBytes, theFD) || !readOffset(thePosition + mFDBytes, mGDBytes, theStart) ||
        !readOffset(thePosition + theEntrySize + mFDBytes, mGDBytes, theEnd))
        return PSError::undefined;
    // A glyph larger than the buffer, or offsets that run backwards, are broken data.
    if (theEnd < theStart || theEnd - theStart > static_cast<uint32_t>(kBufferSize)) return PSError::invalidfont;
    int32_t theRead = 0;
    if (!readGlyphData(theStart, theEnd - theStart, 0, theRead)) return PSError::invalidfont;
    mGlyphLength = theRead;
    // Subroutines called directly from the glyph are placed from this point on.
    mDepthEnd[0] = theRead;
    // Reloads only when the glyph belongs to another FD than the current one. The index and lenIV
    // change only after loadFD succeeds, so they stay in step with mFD.
    if (static_cast<int32_t>(theFD) != mFDIndex && static_cast<int64_t>(theFD) < mFDArray.mLen) {
        MV_TRY(loadFD(static_cast<int32_t>(theFD)));
        mFDIndex = static_cast<int32_t>(theFD);
        lenIV = mFD.lenIV;
    }
    // No holder is set: the bytes belong to this program's buffer and are overwritten when the
    // next glyph is mapped.
    mCharstring.bytes = mBuffer.get();
    mCharstring.length = mGlyphLength;
    return PSError::noerror;
}

bool CIDType0Program::getOtherSubr(int32_t inIndex, PSObject& outProc) {
    return elementAt(mFD.otherSubrs, inIndex, outProc) && isProcedure(outProc);
}

// The key is ignored; the answer is the glyph that the last mapCID call left, so mapCID must run
// first.
bool CIDType0Program::getCharstring(const PSObject&, CharstringBytes& outBytes) {
    if (!mCharstring.bytes) return false;
    outBytes = mCharstring;
    return true;
}

bool CIDType0Program::getSubrCharstring(int32_t inIndex, int32_t inDepth, CharstringBytes& outBytes) {
    // Strings from the Subrs array need neither the buffer nor the depth bookkeeping below.
    if (!mFD.subrs.isNull()) {
        PSObject theValue;
        return elementAt(mFD.subrs, inIndex, theValue) && stringBytes(theValue, outBytes);
    }
    // Each nesting depth reads its subroutine after the bytes of the glyph and of its callers, so
    // that a running caller keeps its bytes.
    if (inIndex < 0 || inIndex >= mFD.subrCount || mFD.sdBytes < 1 || mFD.sdBytes > 4 || inDepth < 0 ||
        inDepth > kMaxSubrDepth || !mBuffer)
        return false;
    // The subroutine map holds bare offsets, and the end of one subroutine is the start of the
    // next. With SDBytes 2 and SubrMapOffset 40, subroutine 3 has its start at 46 and its end at
    // 48.
    const int64_t thePosition = mFD.subrMapOffset + int64_t{inIndex} * mFD.sdBytes;
    uint32_t theStart = 0, theEnd = 0;
    if (!readOffset(thePosition, mFD.sdBytes, theStart) || !readOffset(thePosition + mFD.sdBytes, mFD.sdBytes, theEnd) ||
        theEnd < theStart)
        return false;
    // Example: a glyph of 200 bytes sets mDepthEnd[0] to 200. A 30-byte subroutine called at depth
    // 0 goes to 200 and sets mDepthEnd[1] to 230, where a call made inside it places its own
    // bytes. Once it has returned, the next call at depth 0 starts at 200 again.
    const int32_t theAt = mDepthEnd[inDepth];
    int32_t theRead = 0;
    // Unlike the glyph itself, a subroutine that arrives short is refused.
    if (!readGlyphData(theStart, theEnd - theStart, theAt, theRead) || theRead != static_cast<int32_t>(theEnd - theStart))
        return false;
    // At the greatest depth allowed this writes index kMaxSubrDepth + 1, the last element of
    // mDepthEnd, which is why the array has two elements more than the limit.
    mDepthEnd[inDepth + 1] = theAt + theRead;
    outBytes.bytes = mBuffer.get() + theAt;
    outBytes.length = theRead;
    outBytes.holder = PSObject();
    return true;
}

// Besides the objects, the stream gets its own mark call, since it was built on the GlyphData
// array.
void CIDType0Program::mark(PSContext& ioContext, int inMode) const {
    mGlyphDirectory.mark(ioContext, inMode);
    mGlyphData.mark(ioContext, inMode);
    mFDArray.mark(ioContext, inMode);
    mFD.subrs.mark(ioContext, inMode);
    mFD.otherSubrs.mark(ioContext, inMode);
    if (mStream) mStream->mark(inMode);
}

PSError loadFDArray(PSContext& ioContext, PSObject& ioCIDFont) {
    PSObject theValue;
    if (ioCIDFont.dictGetByName(ioContext, "FDArray", theValue) != PSError::noerror) return PSError::undefined;
    // An existing FontMatrix is left as it is, whatever its type; only its absence leads to the
    // default.
    if (ioCIDFont.dictGetByName(ioContext, "FontMatrix", theValue) == PSError::noerror) return PSError::noerror;
    const double kMatrix[6] = {0.001, 0.0, 0.0, 0.001, 0.0, 0.0};
    PSObject theMatrix;
    PSError theError = PSObject::newArray(ioContext, 6, theMatrix);
    if (theError == PSError::noerror) {
        // The elements are filled in before the array goes into the font, so the dictionary
        // receives a complete matrix that scales 1000 glyph units to 1.
        for (int i = 0; i < 6; ++i) theMatrix.mValue.elems[i] = PSObject::makeReal(kMatrix[i]);
        theError = ioCIDFont.dictPutByName(ioContext, "FontMatrix", theMatrix);
    }
    return theError;
}

namespace {

// Up to inCount bytes of pairs of hexadecimal digits, skipping other characters: the count read.
size_t readHex(CPSStream& ioSource, uint8_t* outBytes, size_t inCount) {
    // Returns fewer than inCount only when the source ends, and a single digit left over at that
    // point is dropped. It stops right after a full pair, so successive calls on one source lose
    // no digit between them. The text "4 8 65" gives the bytes 48 and 65 in hexadecimal.
    size_t theCount = 0;
    int theHigh = -1;
    while (theCount < inCount) {
        const int theChar = ioSource.getChar();
        if (theChar < 0) break;
        const int theDigit = ASCIIHexFilter::digitValue(theChar);
        if (theDigit < 0) continue;
        if (theHigh < 0) {
            theHigh = theDigit;
        } else {
            outBytes[theCount++] = static_cast<uint8_t>(theHigh << 4 | theDigit);
            theHigh = -1;
        }
    }
    return theCount;
}

}  // namespace

PSError readGlyphData(PSContext& ioContext, PSObject& ioCIDFont, CPSStream& ioSource, int64_t inCount, bool inHex) {
    if (inCount < 0) return PSError::rangecheck;
    std::vector<PSObject> theStrings;
    const auto theChunk = std::make_unique<uint8_t[]>(kGlyphDataStringSize);
    // The data is cut into full strings with the remainder in the last: 100000 bytes become
    // strings of 65528 and 34472. A count of zero skips the loop and stores an empty array.
    for (int64_t theLeft = inCount; theLeft > 0;) {
        const auto theWanted = static_cast<size_t>(std::min<int64_t>(theLeft, kGlyphDataStringSize));
        const size_t theRead = inHex ? readHex(ioSource, theChunk.get(), theWanted)
                                     : ioSource.readBytes(theChunk.get(), theWanted);
        // Returning here leaves the font's GlyphData entry untouched, because the dictionary is
        // written only after the whole count has arrived. The source, however, has already been
        // read up to its end.
        if (theRead != theWanted) return PSError::ioerror;
        // No reclaim runs inside this call, so the strings need no guard until the array holds them.
        theStrings.push_back(PSObject::newStringFrom(ioContext, theChunk.get(), static_cast<int32_t>(theRead)));
        if (theStrings.back().isNull()) return PSError::VMerror;
        theLeft -= static_cast<int64_t>(theRead);
    }
    // Checked before the size is narrowed to 32 bits for newArrayFrom.
    if (theStrings.size() > static_cast<size_t>(kMaxArrayLength)) return PSError::limitcheck;
    PSObject theArray;
    PSError theError =
        PSObject::newArrayFrom(ioContext, theStrings.data(), static_cast<int32_t>(theStrings.size()), theArray);
    if (theError == PSError::noerror) theError = ioCIDFont.dictPutByName(ioContext, "GlyphData", theArray);
    return theError;
}
