/*
 * Manages stream content that is either set directly or built on demand, with mFinal telling
 * whether the present data is valid. Writing and property access call Finalize first, which runs
 * BuildContent if needed. When an object listed in mDepends has died, DropDeadRefs resets the
 * content, and the next Finalize builds it again.
 */
#include "PDFLib/Objects/PDFStreamObj.h"

#include "PDFLib/Atoms/DictAtom.h"
#include "PDFLib/Atoms/StreamAtom.h"
#include "PDFLib/PDFBuffer.h"
#include "PDFLib/PDFStream.h"
#include "PDFLib/PDFText.h"

#include <cstring>
#include <strings.h>

PDFStreamObj::PDFStreamObj(int32_t inID, int32_t inGeneration, std::unique_ptr<Atom> inAtom, ObjectTable* inSoup)
    : PDFObj(inID, inGeneration, std::move(inAtom), PDFTag("strm"), inSoup) {
    // A new empty stream starts unfinished, so the first Finalize calls the builder; a stream
    // passed in keeps mFinal true and its own data.
    if (!IsStream(mAtom.get())) {
        auto theStream = std::make_unique<StreamAtom>();
        theStream->SetDict(std::make_unique<DictAtom>());
        mAtom = std::move(theStream);
        mFinal = false;
    }
}

int32_t PDFStreamObj::Write(PDFStream& inStream, PDFEncoder* inEncoder) {
    Finalize();
    return PDFObj::Write(inStream, inEncoder);
}

void PDFStreamObj::GetProperty(const char* inName, PDFStream& outSink) {
    Finalize();
    // The base class answers first, and a moved output position shows that it did. The names below
    // are tried only if it wrote nothing.
    const int64_t theStart = outSink.Tell();
    PDFObj::GetProperty(inName, outSink);
    if (outSink.Tell() != theStart)
        return;
    auto* theStream = static_cast<StreamAtom*>(mAtom.get());
    if (!strcasecmp(inName, "stream"))
        outSink.Write(theStream->GetBytes(), static_cast<int64_t>(theStream->GetDataLength()));
    else if (!strcasecmp(inName, "Decompress"))
        theStream->Decompress();
}

void PDFStreamObj::SetProperty(const char* inName, const char16_t* inValue) {
    Finalize();
    if (!strcasecmp(inName, "stream"))
        SetContentText(inValue);
    else
        PDFObj::SetProperty(inName, inValue);
}

// mFinal is set last, so both hooks run while it is still false; a hook that calls Finalize would
// enter this method again.
void PDFStreamObj::Finalize() {
    if (mFinal)
        return;
    PDFMemStream theContent;
    BuildContent(theContent);
    auto* theStream = static_cast<StreamAtom*>(mAtom.get());
    theStream->SetData(theContent.GetData(), static_cast<size_t>(theContent.GetLength()), false);
    ContentSettled();
    mFinal = true;
}

void PDFStreamObj::DropDeadRefs() {
    for (int32_t theID : mDepends)
        if (!IsLiveID(theID)) {
            ResetContent();
            mDepends.clear();
            break;
        }
    PDFObj::DropDeadRefs();
}

// Objects the content depends on are marked along with those the base class marks; the answer is
// the base class's.
bool PDFStreamObj::Mark() {
    const bool theWasMarked = PDFObj::Mark();
    for (int32_t theID : mDepends)
        MarkID(theID);
    return theWasMarked;
}

// Both objects must carry the tag 'strm'. Data lengths and dictionary entry counts are compared
// first, so the texts are built only for likely matches.
bool PDFStreamObj::SameContent(PDFObj* inOther) {
    if (!inOther || inOther->GetTypeTag() != PDFTag("strm") || mTag != PDFTag("strm") || mGeneration != 0)
        return false;
    auto* theMine = static_cast<StreamAtom*>(mAtom.get());
    auto* theTheirs = static_cast<StreamAtom*>(inOther->GetAtom());
    if (!IsStream(theMine) || !IsStream(theTheirs) || theMine->GetDataLength() != theTheirs->GetDataLength() ||
        !theMine->GetDict() || !theTheirs->GetDict() || theMine->GetDict()->GetCount() != theTheirs->GetDict()->GetCount())
        return false;
    std::string theMineText, theTheirText;
    theMine->GetText(theMineText);
    theTheirs->GetText(theTheirText);
    return theMineText == theTheirText;
}

// Content that is not final has yet to be built, so there is nothing to discard.
void PDFStreamObj::ResetContent() {
    if (!mFinal)
        return;
    static_cast<StreamAtom*>(mAtom.get())->SetData(nullptr, 0, false);
    mFinal = false;
}

void PDFStreamObj::SetContent(const void* inData, size_t inLength) {
    static_cast<StreamAtom*>(mAtom.get())->SetData(inData, inLength, false);
    // Without this the next Finalize would replace the given data with the builder's output.
    mFinal = true;
}

void PDFStreamObj::SetContentText(const char16_t* inText) {
    const std::string theText = WideToUTF8(inText, WideLength(inText));
    SetContent(theText.data(), theText.size());
}
