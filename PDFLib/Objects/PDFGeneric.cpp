/*
 * Turns an entry of the cross-reference table into a usable object on demand. Resolve reads the
 * value from a file offset or from a slot of a decoded object stream, and Convert moves it into a
 * new object of the class its Type names. The placeholder is then empty, so whoever calls Resolve
 * has to use the returned object in its place; a null answer means the placeholder itself stays in
 * use. An object of the file that was not read before saving is copied out as raw bytes.
 */
#include "PDFLib/Objects/PDFGeneric.h"

#include "PDFLib/Atoms/AtomReader.h"
#include "PDFLib/Atoms/DictAtom.h"
#include "PDFLib/Atoms/StreamAtom.h"
#include "PDFLib/Objects/PDFAnnot.h"
#include "PDFLib/Objects/PDFBookmark.h"
#include "PDFLib/Objects/PDFCatalog.h"
#include "PDFLib/Objects/PDFOutlines.h"
#include "PDFLib/Objects/PDFPage.h"
#include "PDFLib/Objects/PDFPages.h"
#include "PDFLib/Objects/PDFStreamObj.h"
#include "PDFLib/Objects/ObjectTable.h"
#include "PDFLib/PDFStream.h"
#include "Utilities/Errors/Assertions.h"

#include <string>
#include <vector>

PDFGeneric::PDFGeneric(int32_t inID, int32_t inGeneration, int64_t inReadOffset, int32_t inVersion, int32_t inSection,
                       ObjectTable* inSoup)
    : PDFObj(inID, inGeneration, nullptr, PDFTag("plac"), inSoup), mReadOffset(inReadOffset), mSection(inSection) {
    mCanDelete = false;
    mVersion = inVersion;
    MV_ASSERT(mReadOffset > 0);
}

PDFGeneric* PDFGeneric::MakeCompressed(int32_t inID, int32_t inStreamID, int32_t inIndex, int32_t inVersion,
                                       int32_t inSection, ObjectTable* inSoup) {
    // This uses the value constructor, because the other one asserts an offset above 0. The null
    // value leaves mIsRead false, so the object is still read on demand. Objects inside object
    // streams have generation 0 by definition.
    auto* theObj = new PDFGeneric(inID, 0, nullptr, PDFTag("plac"), inSoup);
    theObj->mCanDelete = false;
    theObj->mVersion = inVersion;
    theObj->mStreamID = inStreamID;
    theObj->mIndex = inIndex;
    theObj->mSection = inSection;
    return theObj;
}

// mIsRead tests mAtom, since inAtom has already been moved from when the member is initialised.
PDFGeneric::PDFGeneric(int32_t inID, int32_t inGeneration, std::unique_ptr<Atom> inAtom, uint32_t inTag, ObjectTable* inSoup)
    : PDFObj(inID, inGeneration, std::move(inAtom), inTag, inSoup), mIsRead(mAtom != nullptr) {}

void PDFGeneric::Read(PDFStream& inStream) {
    // Set before the outcome is known: a failed read counts as read too, leaves a null value and
    // is not tried again.
    mIsRead = true;
    int32_t theGeneration = mGeneration;
    std::unique_ptr<Atom> theValue = ReadIndirectValue(inStream, mReadOffset, mID, mSoup, &theGeneration);
    // A value found under another generation belongs to a different state of this number, so the
    // object becomes null.
    if (theValue && theGeneration != mGeneration)
        theValue.reset();
    mAtom = theValue ? std::move(theValue) : std::make_unique<NullAtom>();
}

void PDFGeneric::ReadCompressed() {
    mIsRead = true;
    // Null is the answer for each early return below.
    mAtom = std::make_unique<NullAtom>();
    ObjectTable::ObjectStream* theHolder = mSoup ? mSoup->GetObjectStream(mStreamID) : nullptr;
    if (!theHolder)
        return;
    // N pairs of object number and offset (from First) begin the decoded data.
    PDFMemStream* theData = theHolder->data.get();
    const int32_t theCount = theHolder->count, theFirst = theHolder->first;
    if (mIndex < 0 || mIndex >= theCount || theFirst < 0 || theFirst >= theData->GetLength())
        return;
    theData->Seek(0);
    int32_t theNumber = -1, theOffset = -1;
    char theToken[32];
    // The pairs vary in width, so they have to be read from the start. For mIndex 2 three pairs
    // are read, and the last one stays in theNumber and theOffset.
    for (int32_t i = 0; i <= mIndex; ++i) {
        SkipWhiteSpace(*theData);
        ReadToken(*theData, theToken, sizeof theToken);
        if (!ParseInt32(theToken, theNumber))
            return;
        SkipWhiteSpace(*theData);
        ReadToken(*theData, theToken, sizeof theToken);
        if (!ParseInt32(theToken, theOffset))
            return;
        // Past First the tokens belong to the objects themselves, not to the table of pairs.
        if (theData->Tell() > theFirst)
            return;
    }
    // The pair must name this object. With First 40 and offset 25 the value starts at byte 65; the
    // sum is made in 64 bits so that it cannot overflow.
    if (theNumber != mID || theOffset < 0 || int64_t(theFirst) + theOffset >= theData->GetLength())
        return;
    theData->Seek(int64_t(theFirst) + theOffset);
    // A stream cannot lie inside an object stream, so such a value is dropped and the object stays
    // null.
    if (std::unique_ptr<Atom> theValue = ReadPDFObject(*theData, mSoup); theValue && !IsStream(theValue.get()))
        mAtom = std::move(theValue);
}

PDFObj* PDFGeneric::Resolve() {
    if (mIsRead || mReading || !mSoup)
        return nullptr;
    // Reading may look this object up again (a stream whose Length names itself): that look-up finds
    // it unread and leaves it.
    mReading = true;
    if (mStreamID > 0) {
        ReadCompressed();
    } else if (PDFStream* theSource = mSoup->GetSource()) {
        // The look-up may come from the middle of another read of the same source, so its position
        // is put back afterwards.
        const int64_t thePos = theSource->Tell();
        Read(*theSource);
        theSource->Seek(thePos);
    } else {
        ReportAssertion(__FILE_NAME__, __LINE__, "inStream");
    }
    mReading = false;
    // Still unread when there was no source, so a later look-up can try again.
    if (!mIsRead)
        return nullptr;
    return Convert();
}

PDFObj* PDFGeneric::Convert() {
    if (!mAtom) {
        ReportAssertion(__FILE_NAME__, __LINE__, "mAtom");
        return nullptr;
    }
    PDFObj* theNew = nullptr;
    if (Atom::IsDict(mAtom.get())) {
        // A dictionary without a Type fails the comparisons and reaches the annotation test. If
        // that fails too, this object keeps its value and remains in use.
        const std::string theType = GetName("Type") ? GetName("Type") : "";
        if (theType == "Catalog")
            theNew = new PDFCatalog(mID, mGeneration, std::move(mAtom), mSoup);
        else if (theType == "Outlines")
            theNew = new PDFOutlines(mID, mGeneration, std::move(mAtom), mSoup);
        else if (theType == "Pages")
            theNew = new PDFPages(mID, mGeneration, std::move(mAtom), mSoup);
        else if (theType == "Page")
            theNew = new PDFPage(mID, mGeneration, std::move(mAtom), mSoup);
        else if (theType == "Bookmark")
            theNew = new PDFBookmark(mID, mGeneration, std::move(mAtom), mSoup);
        else if (const int32_t theVersion = PDFAnnot::SubtypeVersion(this); theVersion > 0) {
            theNew = new PDFAnnot(mID, mGeneration, std::move(mAtom), mSoup);
            theNew->SetVersion(theVersion);
        }
    } else if (IsStream(mAtom.get())) {
        theNew = new PDFStreamObj(mID, mGeneration, std::move(mAtom), mSoup);
    }
    if (!theNew)
        return nullptr;
    // Runs after SetVersion, because AdoptState keeps the higher of the two versions.
    theNew->AdoptState(*this);
    return theNew;
}

int32_t PDFGeneric::Write(PDFStream& inStream, PDFEncoder* inEncoder) {
    if (mIsRead || mAtom)
        return PDFObj::Write(inStream, inEncoder);
    CopyRaw(inStream);
    return 1;
}

void PDFGeneric::CopyRaw(PDFStream& outStream) {
    PDFStream* theSource = mSoup ? mSoup->GetSource() : nullptr;
    // An object held in an object stream has no "endobj" of its own to copy up to.
    if (!theSource || mStreamID > 0) {
        ReportAssertion(__FILE_NAME__, __LINE__, "theSrc");
        return;
    }
    const int64_t thePos = theSource->Tell();
    theSource->Seek(mReadOffset);
    int64_t theEnd = -1;
    while (SearchForward(*theSource, "endobj")) {
        const int64_t theAt = theSource->Tell();
        const uint8_t* theData = theSource->GetData();
        const int64_t theLength = theSource->GetLength();
        // A hit counts only between white space, which passes over the letters inside a longer
        // word. The end takes in the six letters and one white space character: a hit at 500 ends
        // the copy at 507.
        if (theAt > 0 && IsWhiteSpace(theData[theAt - 1]) && theAt + 6 < theLength && IsWhiteSpace(theData[theAt + 6])) {
            theEnd = theAt + 7;
            break;
        }
        theSource->Seek(theAt + 1);
    }
    // Without a hit theEnd is still -1, the length is negative and nothing is written.
    const int64_t theLength = theEnd - mReadOffset;
    if (theLength > 0) {
        outStream.Write(theSource->GetData() + mReadOffset, theLength);
    } else {
        ReportAssertion(__FILE_NAME__, __LINE__, "theLen > 0");
    }
    theSource->Seek(thePos);
}
