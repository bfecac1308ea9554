#include "pssrc/filter/JBIG2Filter.h"

#include <algorithm>
#include <memory>

#include "SharedCodecs/jbig2/JBIG2Page.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/filter/FilterFactory.h"

namespace {

// The decoder reads a stream through this; the end of the data is its end-of-data fault.
class StreamReader : public JBIG2ByteReader {
public:
    explicit StreamReader(CPSStream& inStream) : mStream(inStream) {}
    int ReadByte() override {
        const int theByte = mStream.getChar();
        if (theByte < 0) JBIG2Fail(kJBIG2EndOfData);
        return theByte;
    }
    void Read(uint8_t* outBuffer, uint32_t inCount) override {
        if (mStream.readBytes(outBuffer, inCount) != inCount) JBIG2Fail(kJBIG2EndOfData);
    }
    void Skip(uint32_t inCount) override {
        for (uint32_t i = 0; i < inCount; ++i) ReadByte();
    }

private:
    CPSStream& mStream;
};

// Keeps the first page that ends; the decoder clears its page after that.
class FirstPage : public JBIG2Page {
public:
    FirstPage() : JBIG2Page(nullptr) {}
    std::unique_ptr<JBIG2Bitmap> take() { return mTaken ? std::move(mTaken) : TakePageBitmap(); }
    // Decodes the segments of one stream, read from its start; a fault ends them.
    void decodeAll(CPSStream& ioStream) {
        if (mTaken) return;
        // A stream of PDF data is read from its start; a file the job reads on is read from where it is.
        if (ioStream.kind() != StreamKind::OSFile && ioStream.isPositionable()) ioStream.setPosition(0);
        StreamReader theReader(ioStream);
        SetReader(&theReader);
        try {
            DecodeSequential();
        } catch (const JBIG2Error&) {
        }
        SetReader(nullptr);
    }

protected:
    void PageComplete() override {
        if (!mTaken) mTaken = TakePageBitmap();
    }

private:
    std::unique_ptr<JBIG2Bitmap> mTaken;
};

}  // namespace

JBIG2Filter::JBIG2Filter(const FilterArgs& inArgs)
    : CPSFilter(inArgs.source, inArgs.params, StreamMode::Read, inArgs.link, "jb2decode"), mCharge(context()) {}

void JBIG2Filter::load() {
    mLoaded = true;
    MemoryAccount& theAccount = context().memory();
    FirstPage theDecoder;
    // A bitmap of the decoder may take an eighth of what the job has left (a pixel is a bit); the work
    // allowed follows from that.
    if (theAccount.cap() > 0) {
        const int64_t theLeft = std::max<int64_t>(theAccount.cap() - theAccount.used(), 0);
        theDecoder.SetMaxPixels(std::min<uint64_t>(JBIG2Budget::kDefaultMaxPixels, static_cast<uint64_t>(theLeft)));
    }
    PSObject theGlobals;
    if (mParams.type() == OT_DICT &&
        mParams.dictGetByName(context(), "JBIG2Globals", theGlobals) == PSError::noerror &&
        theGlobals.type() == OT_FILE && theGlobals.mValue.stream && theGlobals.mValue.stream != &mSource)
        theDecoder.decodeAll(*theGlobals.mValue.stream);
    theDecoder.decodeAll(mSource);

    const std::unique_ptr<JBIG2Bitmap> theBitmap = theDecoder.take();
    if (!theBitmap) return;
    // The bitmap's rows are (width + 7) / 8 bytes, 1 = black: inverted, they are the filter's data.
    mCharge.set(theBitmap->Pixels().size());
    mPage = std::move(theBitmap->Pixels());
    for (uint8_t& theByte : mPage) theByte = static_cast<uint8_t>(~theByte);
}

bool JBIG2Filter::refill() {
    if (mLoaded || mStatus != StreamStatus::Open) return false;
    load();
    mCur = mPage.data();
    mEnd = mPage.data() + mPage.size();
    return !mPage.empty();
}

PSError makeJBIG2Decode(const FilterArgs& inArgs, CPSStream*& outFilter) {
    outFilter = new JBIG2Filter(inArgs);
    return PSError::noerror;
}
