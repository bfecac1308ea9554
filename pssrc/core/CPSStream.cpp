/*
 * Reads are served in a fixed order: the pushed-back byte first, then the window [mCur, mEnd),
 * then a refill, or for large reads a direct read into the caller's buffer. Bytes made ready
 * either way are charged to the environment's poll, and a source that runs dry while Open turns
 * Finished. Line, white space and token reading is built on getChar and ungetChar, so the code
 * looks ahead by one byte at most before giving it back. On the write side printf goes through
 * writeString to the virtual write, which TextSink overrides to collect text, charging its account
 * before the storage grows and passing pieces to a drain when one is set.
 */
#include "pssrc/core/CPSStream.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "pssrc/core/CharClass.h"
#include "pssrc/core/PSContext.h"

namespace {
// Reads at least this large go straight into the caller's buffer where the stream allows it.
constexpr size_t kDirectReadSize = 16384;
}  // namespace

CPSStream::CPSStream(PSContext& inContext, StreamMode inMode, ExtLink inLink, const char* inTag)
    : ExtObject(inContext, inLink, inTag), mMode(inMode) {}

CPSStream::~CPSStream() {
    // The derived part is already destroyed here, so a virtual close() would not reach its
    // override; the status is set directly.
    mStatus = StreamStatus::Closed;
    if (flags() & kExtHandle) context().platform().handles().forget(*this);
}

void CPSStream::mark(int inMode) {
    ExtObject::mark(inMode);
    mDataObject.mark(context(), inMode);
}

bool CPSStream::refillCharged() {
    if (!refill()) return false;
    // Decoding is work of the operator that reads: a filter of any cost is polled as it goes.
    context().environment().spend(static_cast<uint64_t>(mEnd - mCur));
    return true;
}

int CPSStream::refillAndGet() {
    if (mStatus != StreamStatus::Open) return -1;
    if (!refillCharged()) {
        // refill may itself have set Error or Closed, so only a stream still Open becomes
        // Finished.
        if (mStatus == StreamStatus::Open) mStatus = StreamStatus::Finished;
        return -1;
    }
    // A refill can succeed and still leave the window empty; that gives -1 with the status still
    // Open, so a later call tries again.
    return mCur < mEnd ? *mCur++ : -1;
}

size_t CPSStream::readBytes(uint8_t* outBuffer, size_t inCount) {
    // Only Closed refuses at once: after Error or Finished, a pushed-back byte and whatever is
    // left in the window are still delivered.
    if (mStatus == StreamStatus::Closed) return 0;
    size_t theRead = 0;
    if (inCount && mPushed >= 0) {
        outBuffer[theRead++] = static_cast<uint8_t>(mPushed);
        mPushed = -1;
    }
    while (theRead < inCount) {
        if (mCur == mEnd) {
            // A direct read is tried only with the window empty, which keeps the bytes in order.
            // With 5000 bytes in the window, a request for 30000 copies those and reads 25000
            // directly, while a request for 20000 leaves 15000, under the limit, and goes on
            // through refill.
            if (mStatus == StreamStatus::Open && inCount - theRead >= kDirectReadSize) {
                const int64_t theDirect = readDirect(outBuffer + theRead, inCount - theRead);
                if (theDirect > 0) {
                    context().environment().spend(static_cast<uint64_t>(theDirect));
                    theRead += static_cast<size_t>(theDirect);
                    continue;
                }
                // Zero is the end or an error, while -1 falls through to the ordinary refill
                // below.
                if (theDirect == 0) {
                    if (mStatus == StreamStatus::Open) mStatus = StreamStatus::Finished;
                    break;
                }
            }
            if (mStatus != StreamStatus::Open || !refillCharged()) {
                if (mStatus == StreamStatus::Open) mStatus = StreamStatus::Finished;
                break;
            }
            continue;
        }
        const size_t theCount = std::min(inCount - theRead, static_cast<size_t>(mEnd - mCur));
        std::memcpy(outBuffer + theRead, mCur, theCount);
        mCur += theCount;
        theRead += theCount;
    }
    return theRead;
}

std::span<const uint8_t> CPSStream::window() {
    if (mPushed >= 0) {
        // The byte is copied so that the span has storage to point at. It stays pending in mPushed
        // until consume, so calling window() twice lends the same byte twice.
        mLent = static_cast<uint8_t>(mPushed);
        return {&mLent, 1};
    }
    if (mCur == mEnd) {
        if (mStatus != StreamStatus::Open) return {};
        if (!refillCharged()) {
            if (mStatus == StreamStatus::Open) mStatus = StreamStatus::Finished;
            return {};
        }
    }
    return {mCur, static_cast<size_t>(mEnd - mCur)};
}

void CPSStream::consume(size_t inCount) {
    if (inCount == 0) return;
    if (mPushed >= 0) {
        // window() lent this one byte alone, so whatever the count, nothing is taken from [mCur,
        // mEnd), which the caller has not seen yet.
        mPushed = -1;
        return;
    }
    mCur += std::min(inCount, static_cast<size_t>(mEnd - mCur));
}

bool CPSStream::stubbed(const char* inOperation, int inLine) {
    context().stdoutStream().printf("STUBBED %s %s:%d\n", inOperation, "CPSStream.cpp", inLine);
    return false;
}

// A stream that reports isPositionable needs its own override, because find relies on it to get
// back to where it started.
bool CPSStream::setPosition(int64_t) { return stubbed("CPSStream::setPosition", __LINE__); }

int64_t CPSStream::bytesAvailable() {
    if (atEOF()) return -1;
    return length() - position();
}

bool CPSStream::atEOF() {
    if (mPushed >= 0 || mCur < mEnd) return false;
    // The end is found only by trying to read, so this test may refill the window and turn the
    // status to Finished.
    const int theByte = getChar();
    if (theByte < 0) return true;
    ungetChar(theByte);
    return false;
}

bool CPSStream::endsLine(int inByte) {
    if (inByte == '\r') {
        const int theNext = getChar();
        // At the end of data theNext is -1, which ungetChar ignores, so a lone CR as the last byte
        // still ends the line.
        if (theNext != '\n') ungetChar(theNext);
        return true;
    }
    return inByte == '\n';
}

int CPSStream::readLine(char* outBuffer, size_t inSize) {
    int theByte = getChar();
    if (theByte < 0) {
        if (inSize) outBuffer[0] = 0;
        return -1;
    }
    size_t theCount = 0;
    for (; theByte >= 0; theByte = getChar()) {
        if (endsLine(theByte)) break;
        // The line end is tested before the room, so a line of exactly inSize - 1 bytes has its
        // end taken too. A longer one is continued by the next call: with inSize 4, "abcdef" and
        // LF come as "abc" and then "def".
        if (theCount + 1 >= inSize) {
            ungetChar(theByte);
            break;
        }
        outBuffer[theCount++] = static_cast<char>(theByte);
    }
    if (inSize) outBuffer[theCount] = 0;
    return static_cast<int>(theCount);
}

int CPSStream::skipLine() {
    int theByte = getChar();
    if (theByte < 0) return -1;
    while (theByte >= 0 && !endsLine(theByte)) theByte = getChar();
    // A last line that ends with the data instead of a line end is counted as well.
    ++mLineCount;
    return 0;
}

// inByte has already been taken from the stream, and so has the byte returned: a caller that does
// not use it must give it back. A negative inByte is returned unchanged.
int CPSStream::skipWhite(int inByte, const uint16_t* inClasses) {
    int theByte = inByte;
    bool theAfterCR = false;
    while (theByte >= 0 && (inClasses[theByte] & kCharWhite)) {
        if (theByte == '\r') ++mLineCount;
        else if (theByte == '\n' && !theAfterCR) ++mLineCount;
        theAfterCR = theByte == '\r';
        // Runs of white space inside the window go without a call per byte.
        if (mPushed < 0) {
            while (mCur < mEnd && *mCur == ' ') ++mCur;
        }
        theByte = getChar();
    }
    return theByte;
}

namespace {
// Returns -1 for anything but a hex digit, getChar's -1 included, so readToken can pass in the end
// of data unchecked.
int hexValue(int inByte) {
    if (inByte >= '0' && inByte <= '9') return inByte - '0';
    if (inByte >= 'a' && inByte <= 'f') return inByte - 'a' + 10;
    if (inByte >= 'A' && inByte <= 'F') return inByte - 'A' + 10;
    return -1;
}
}  // namespace

// ioLength brings in the buffer's capacity and takes out the token's length; on rangecheck it is
// left as it was, and the bytes read so far are not given back. The result is not zero-terminated.
PSError CPSStream::readToken(uint8_t* outBuffer, size_t& ioLength, const uint16_t* inClasses, bool inPdfMode) {
    const size_t theCapacity = ioLength;
    size_t theLength = 0;
    for (;;) {
        // Regular bytes straight from the window.
        if (mPushed < 0 && !inPdfMode) {
            const uint8_t* theStart = mCur;
            while (mCur < mEnd && !(inClasses[*mCur] & (kCharWhite | kCharDelim))) ++mCur;
            const size_t theRun = static_cast<size_t>(mCur - theStart);
            // theLength never exceeds theCapacity, so the subtraction cannot wrap, and the test
            // comes before the copy.
            if (theRun > theCapacity - theLength) return PSError::rangecheck;
            std::memcpy(outBuffer + theLength, theStart, theRun);
            theLength += theRun;
        }
        // Reached when the window ran out or a byte needs a closer look. After a refill this takes
        // one byte, and the loop returns to the fast path, so a token may span windows.
        int theByte = getChar();
        if (theByte < 0) break;
        const uint16_t theClass = inClasses[theByte];
        if (theClass & kCharDelim) {
            ungetChar(theByte);
            break;
        }
        if (theClass & kCharWhite) {
            if (theByte == '\r') {
                ++mLineCount;
                const int theNext = getChar();
                if (theNext != '\n') ungetChar(theNext);
            } else if (theByte == '\n') {
                ++mLineCount;
            }
            break;
        }
        if (inPdfMode && theByte == '#') {
            // "#" and two hex digits are one byte. A malformed escape ("/Im#1", "/Im#") keeps "#" and the
            // digit it has; the byte that broke it is read again, so white space or a delimiter still ends
            // the name.
            const int theHigh = getChar();
            // When the first byte is no hex digit it also serves as theLow, so in either failing
            // case exactly one byte has to go back.
            const int theLow = hexValue(theHigh) >= 0 ? getChar() : theHigh;
            if (hexValue(theHigh) >= 0 && hexValue(theLow) >= 0) {
                // The decoded byte is stored without a class test: "#20" puts a space (2 * 16 + 0
                // = 32) into the name instead of ending it.
                theByte = hexValue(theHigh) * 16 + hexValue(theLow);
            } else {
                ungetChar(theLow);
                if (hexValue(theHigh) >= 0) {
                    if (theLength + 1 > theCapacity) return PSError::rangecheck;
                    outBuffer[theLength++] = '#';
                    // For "#4G", "#" is stored here, "4" goes to the common store below and "G" is
                    // read again. Without a first digit theByte is still "#".
                    theByte = theHigh;
                }
            }
        }
        if (theLength + 1 > theCapacity) return PSError::rangecheck;
        outBuffer[theLength++] = static_cast<uint8_t>(theByte);
    }
    ioLength = theLength;
    return PSError::noerror;
}

int64_t CPSStream::find(const char* inBytes, int32_t inLength) {
    if (inLength < 0) inLength = static_cast<int32_t>(std::strlen(inBytes));
    if (!isPositionable() || inLength == 0) return 0;
    const int64_t theStart = position();
    int64_t theResult = 0;
    std::string theWindow;
    for (int64_t theOffset = 0;; ++theOffset) {
        const int theByte = getChar();
        if (theByte < 0) break;
        theWindow.push_back(static_cast<char>(theByte));
        // Keeps just the last inLength bytes read, so overlapping starts are not missed.
        if (theWindow.size() > static_cast<size_t>(inLength)) theWindow.erase(0, 1);
        if (theWindow.size() == static_cast<size_t>(inLength) && std::memcmp(theWindow.data(), inBytes, theWindow.size()) == 0) {
            // theOffset is that of the match's last byte: "ab" in "xxab" is complete at offset 3,
            // giving 3 + 1 - 2 = 2.
            theResult = theOffset + 1 - inLength;
            break;
        }
    }
    // Searching to the end has made the stream Finished, and refillAndGet refuses any status but
    // Open, so reading on from theStart needs this.
    if (mStatus == StreamStatus::Finished) mStatus = StreamStatus::Open;
    setPosition(theStart);
    return theResult;
}

// Returns the last byte discarded, or -1 when there was none.
int CPSStream::finish() {
    if (mMode == StreamMode::Write) return static_cast<int>(mMode);
    int theLast = -1;
    for (int theByte; (theByte = getChar()) >= 0;) theLast = theByte;
    if (mStatus != StreamStatus::Closed) mStatus = StreamStatus::Finished;
    return theLast;
}

int CPSStream::putc(int) { return 0; }

size_t CPSStream::write(const void* inData, size_t inCount) {
    const auto* theBytes = static_cast<const uint8_t*>(inData);
    size_t theWritten = 0;
    while (theWritten < inCount && putc(theBytes[theWritten]) >= 0 && mStatus == StreamStatus::Open) ++theWritten;
    return theWritten;
}

size_t CPSStream::writeString(const char* inText, int64_t inLength) {
    // A negative length means zero-terminated text; text that holds zero bytes needs its length
    // given.
    const size_t theLength = inLength < 0 ? std::strlen(inText) : static_cast<size_t>(inLength);
    write(inText, theLength);
    mBytesWritten += theLength;
    return theLength;
}

void CPSStream::printf(const char* inFormat, ...) {
    char theText[500];
    va_list theArgs;
    va_start(theArgs, inFormat);
    // vsnprintf returns the length the whole text would need, not what it stored: for 600
    // characters it gives 600, of which 499 are in the buffer.
    const int theLength = std::vsnprintf(theText, sizeof theText, inFormat, theArgs);
    va_end(theArgs);
    // A longer text is cut at the buffer's end.
    if (theLength > 0) writeString(theText, std::min<int64_t>(theLength, sizeof theText - 1));
}

TextSink::~TextSink() {
    if (mAccount) mAccount->release(mCharged);
}

void TextSink::makeRoom(size_t inCount) {
    const size_t theNeeded = mText.size() + inCount;
    if (theNeeded <= mText.capacity()) return;
    // Including mCharged, here and in the limit below, keeps theCapacity from falling under it, so
    // the unsigned difference charged cannot wrap.
    size_t theCapacity = std::max({theNeeded, 2 * mText.capacity(), mCharged});
    if (mAccount) {
        // Near the cap the text takes what is left rather than doubling, so a few growths reach it.
        if (mAccount->cap() > 0) {
            // With 1000 bytes charged and full and 300 left under the cap, one more byte asks for
            // 2000 but settles for 1300, charging 300.
            const int64_t theLeft = std::max<int64_t>(mAccount->cap() - mAccount->used(), 0);
            theCapacity = std::max(theNeeded, std::min(theCapacity, mCharged + static_cast<size_t>(theLeft)));
        }
        // charge may throw, so it comes before mCharged and mText change, and both still agree
        // afterwards.
        mAccount->charge(theCapacity - mCharged);
        mCharged = theCapacity;
    }
    // A new string reserves exactly what is asked (reserve on the old one may round up to double).
    std::string theGrown;
    theGrown.reserve(theCapacity);
    theGrown.append(mText);
    mText.swap(theGrown);
}

int TextSink::putc(int inByte) {
    makeRoom(1);
    mText.push_back(static_cast<char>(inByte));
    if (mDrain && mText.size() >= kDrainSize) drain();
    return 0;
}

size_t TextSink::write(const void* inData, size_t inCount) {
    if (mDrain && inCount >= kDrainSize) {
        // A long text goes straight on, never held whole.
        drain();
        // The waiting text was drained just before, so the pieces reach the drain in the order
        // written.
        mDrain(static_cast<const char*>(inData), inCount);
        return inCount;
    }
    makeRoom(inCount);
    mText.append(static_cast<const char*>(inData), inCount);
    if (mDrain && mText.size() >= kDrainSize) drain();
    return inCount;
}

bool TextSink::flush() {
    if (mDrain) drain();
    return !hasError();
}

void TextSink::drain() {
    if (mText.empty()) return;
    mDrain(mText.data(), mText.size());
    // Clearing keeps the string's capacity, so mCharged still holds and the next piece needs no
    // new storage.
    mText.clear();
}

std::string TextSink::take() {
    std::string theText;
    theText.swap(mText);
    // The swap took the storage out of mText, so the whole charge goes back; zeroing mCharged
    // keeps the destructor from releasing it again.
    if (mAccount) mAccount->release(mCharged);
    mCharged = 0;
    return theText;
}

const char* escapeChar(uint8_t inByte, char outText[5]) {
    static constexpr struct {
        uint8_t byte;
        char letter;
    } kEscapes[] = {{'\b', 'b'}, {'\t', 't'}, {'\n', 'n'}, {'\f', 'f'}, {'\r', 'r'}};
    if (inByte >= 32 && inByte <= 127) {
        outText[0] = static_cast<char>(inByte);
        outText[1] = 0;
        return outText;
    }
    for (const auto& theEscape : kEscapes) {
        if (theEscape.byte == inByte) {
            outText[0] = '\\';
            outText[1] = theEscape.letter;
            outText[2] = 0;
            return outText;
        }
    }
    // This is the longest form, a backslash, three octal digits and the terminator, filling all
    // five bytes: 7 gives \007 and 200 gives \310.
    std::snprintf(outText, 5, "\\%3.3o", inByte);
    return outText;
}
