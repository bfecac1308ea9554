#include "PDFLib/Objects/PDFGeneric.h"

#include "PDFLib/Atoms/DictAtom.h"
#include "PDFLib/Atoms/StreamAtom.h"
#include "PDFLib/Objects/PDFAnnot.h"
#include "PDFLib/Objects/PDFBookmark.h"
#include "PDFLib/Objects/PDFCatalog.h"
#include "PDFLib/Objects/PDFOutlines.h"
#include "PDFLib/Objects/PDFPage.h"
#include "PDFLib/Objects/PDFPages.h"
#include "PDFLib/Objects/PDFStreamObj.h"
#include "PDFLib/PDFSoup.h"
#include "PDFLib/PDFStream.h"
#include "Utilities/Errors/Assertions.h"

#include <cstring>
#include <vector>

PDFGeneric::PDFGeneric(int32_t inID, int32_t inGeneration, int64_t inReadOffset, int32_t inVersion, int32_t inSection,
                       PDFSoup* inSoup)
    : PDFObj(inID, inGeneration, nullptr, PDFTag("plac"), inSoup), mReadOffset(inReadOffset), mSection(inSection) {
    mCanDelete = false;
    mVersion = inVersion;
    MV_ASSERT(mReadOffset > 0);
}

PDFGeneric* PDFGeneric::MakeCompressed(int32_t inID, int32_t inStreamID, int32_t inIndex, int32_t inVersion,
                                       int32_t inSection, PDFSoup* inSoup) {
    auto* theObj = new PDFGeneric(inID, 0, nullptr, PDFTag("plac"), inSoup);
    theObj->mCanDelete = false;
    theObj->mVersion = inVersion;
    theObj->mStreamID = inStreamID;
    theObj->mIndex = inIndex;
    theObj->mSection = inSection;
    return theObj;
}

PDFGeneric::PDFGeneric(int32_t inID, int32_t inGeneration, Atom* inAtom, uint32_t inTag, PDFSoup* inSoup)
    : PDFObj(inID, inGeneration, inAtom, inTag, inSoup), mIsRead(inAtom != nullptr) {}

Atom* ReadIndirectValue(PDFStream& inStream, int64_t inOffset, int32_t inID, PDFSoup* inSoup, int32_t* outGeneration,
                        std::string* outError) {
    inStream.Seek(inOffset);
    char theToken[32];
    int32_t theNumber = 0;
    const auto fail = [&](const char* inMessage) -> Atom* {
        if (outError)
            *outError = MakeParseError(inStream, inMessage);
        return nullptr;
    };
    SkipWhiteSpace(inStream);
    ReadToken(inStream, theToken, sizeof theToken);
    if (!ParseInt32(theToken, theNumber))
        return fail("Unable to read object ID.");
    if (theNumber != inID)
        return fail("Object ID does not match that given in xref table.");
    SkipWhiteSpace(inStream);
    ReadToken(inStream, theToken, sizeof theToken);
    int32_t theGeneration = 0;
    if (!ParseInt32(theToken, theGeneration))
        return fail("Unable to read object generation.");
    if (outGeneration)
        *outGeneration = theGeneration;
    SkipWhiteSpace(inStream);
    ReadToken(inStream, theToken, sizeof theToken);
    if (std::strcmp(theToken, "obj") != 0)
        return fail("Start object marker not found.");
    Atom* theValue = ReadPDFObject(inStream, inSoup);
    if (!theValue)
        return fail("Unable to read object from specified location.");
    return theValue;
}

void PDFGeneric::Read(PDFStream& inStream) {
    mIsRead = true;
    int32_t theGeneration = mGeneration;
    Atom* theValue = ReadIndirectValue(inStream, mReadOffset, mID, mSoup, &theGeneration);
    if (theValue && theGeneration != mGeneration) {
        delete theValue;
        theValue = nullptr;
    }
    mAtom.reset(theValue ? theValue : new NullAtom);
}

void PDFGeneric::ReadCompressed() {
    mIsRead = true;
    mAtom.reset(new NullAtom);
    PDFSoup::ObjectStream* theHolder = mSoup ? mSoup->GetObjectStream(mStreamID) : nullptr;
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
    for (int32_t i = 0; i <= mIndex; ++i) {
        SkipWhiteSpace(*theData);
        ReadToken(*theData, theToken, sizeof theToken);
        if (!ParseInt32(theToken, theNumber))
            return;
        SkipWhiteSpace(*theData);
        ReadToken(*theData, theToken, sizeof theToken);
        if (!ParseInt32(theToken, theOffset))
            return;
        if (theData->Tell() > theFirst)
            return;
    }
    if (theNumber != mID || theOffset < 0 || int64_t(theFirst) + theOffset >= theData->GetLength())
        return;
    theData->Seek(int64_t(theFirst) + theOffset);
    if (Atom* theValue = ReadPDFObject(*theData, mSoup); theValue && !IsStream(theValue))
        mAtom.reset(theValue);
    else
        delete theValue;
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
        const int64_t thePos = theSource->Tell();
        Read(*theSource);
        theSource->Seek(thePos);
    } else {
        ReportAssertion(__FILE_NAME__, __LINE__, "inStream");
    }
    mReading = false;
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
        const char* theType = GetName("Type");
        const auto make = [&](auto* inObj) { theNew = inObj; };
        if (theType && !std::strcmp(theType, "Catalog"))
            make(new PDFCatalog(mID, mGeneration, mAtom.get(), mSoup));
        else if (theType && !std::strcmp(theType, "Outlines"))
            make(new PDFOutlines(mID, mGeneration, mAtom.get(), mSoup));
        else if (theType && !std::strcmp(theType, "Pages"))
            make(new PDFPages(mID, mGeneration, mAtom.get(), mSoup));
        else if (theType && !std::strcmp(theType, "Page"))
            make(new PDFPage(mID, mGeneration, mAtom.get(), mSoup));
        else if (theType && !std::strcmp(theType, "Bookmark"))
            make(new PDFBookmark(mID, mGeneration, mAtom.get(), mSoup));
        else if (const int32_t theVersion = PDFAnnot::SubtypeVersion(this); theVersion > 0) {
            theNew = new PDFAnnot(mID, mGeneration, mAtom.get(), mSoup);
            theNew->SetVersion(theVersion);
        }
    } else if (IsStream(mAtom.get())) {
        theNew = new PDFStreamObj(mID, mGeneration, mAtom.get(), mSoup);
    }
    if (!theNew)
        return nullptr;
    mAtom.release();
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
        if (theAt > 0 && IsWhiteSpace(theData[theAt - 1]) && theAt + 6 < theLength && IsWhiteSpace(theData[theAt + 6])) {
            theEnd = theAt + 7;
            break;
        }
        theSource->Seek(theAt + 1);
    }
    const int64_t theLength = theEnd - mReadOffset;
    if (theLength > 0) {
        outStream.Write(theSource->GetData() + mReadOffset, theLength);
    } else {
        ReportAssertion(__FILE_NAME__, __LINE__, "theLen > 0");
    }
    theSource->Seek(thePos);
}
