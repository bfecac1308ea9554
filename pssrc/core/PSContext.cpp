#include "pssrc/core/PSContext.h"

#include <cstdarg>
#include <cstdio>

#include "pssrc/core/CharClass.h"
#include "pssrc/core/CPSStream.h"
#include "pssrc/core/IndirectRef.h"
#include "pssrc/core/Interpreter.h"
#include "pssrc/core/Scanner.h"
#include "pssrc/core/StringDataSource.h"

static_assert(PSContext::kScratchSize >= kLongestString, "the scanner reads the longest string in the scratch area");

PSContext::PSContext(const PSJobLimits& inLimits)
    : mMemory(inLimits.memoryCap),
      mGlobalVM(std::make_unique<VMemory>(mMemory)),
      mLocalVM(std::make_unique<VMemory>(mMemory)),
      mNames(std::make_unique<NameDictionary>(&mMemory)),
      mNameTable(std::make_unique<NameTable>()),
      mScratch(std::make_unique<uint8_t[]>(kScratchSize)) {
    const JobEnvironment::Scope theScope(mEnvironment);  // what the context makes is its own
    mOperands.init(mMemory, "Operand", mOperandInline, 500, inLimits.maxOperandStack);
    mDictionaries.init(mMemory, "Dictionary", mDictInline, 20, inLimits.maxDictStack);
    mNameTable->fill(*mNames);
    mStdout = std::make_unique<TextSink>(*this, "%stdout", &mMemory);
    auto theStderr = std::make_unique<TextSink>(*this, "%stderr", &mMemory);
    // What a job writes to %stderr goes to the console in pieces of 4 KB, and what waits at flush and
    // at the end of each call of the host (a write per print would cost a system call each).
    theStderr->setDrain([this](const char* inText, size_t inLength) { mPlatform.console().deliverError(inText, inLength); });
    mStderr = std::move(theStderr);
    mNull = std::make_unique<NullStream>(*this);
    mTimeLimit = inLimits.timeLimit;
    restartDeadline();
    mInterpreter = std::make_unique<Interpreter>(*this);
}

void PSContext::restartDeadline() {
    mHasDeadline = mTimeLimit.count() > 0;
    if (mHasDeadline) mDeadline = std::chrono::steady_clock::now() + mTimeLimit;
}

PSContext::~PSContext() {
    mFonts.reset();  // cached glyphs hold pool blocks charged to this job
    mGraphics.reset();
    mResources.reset();
    mInterpreter.reset();
    // Streams are unlinked ExtObjects of this context; they go before the VMs.
    mStderr->flush();
    mStdout.reset();
    mStderr.reset();
    mNull.reset();
    mStdin.reset();
    mLocalVM.reset();
    mGlobalVM.reset();
}

const uint16_t* PSContext::charClasses() const {
    // The interpreter comes last; the classes of the user parameters serve until it is there.
    return mInterpreter ? mInterpreter->charClasses() : charClassTable(binaryTokens());
}

PSError PSContext::lookup(const PSObject& inKey, PSObject& outValue) const {
    for (int32_t i = 0; i < mDictionaries.depth(); ++i) {
        if (mDictionaries.top(i).dictGet(inKey, outValue) == PSError::noerror) return PSError::noerror;
    }
    return PSError::undefined;
}

CPSStream& PSContext::stdinStream() {
    if (!mStdin) mStdin.reset(mPlatform.console().openStdin(*this));
    return *mStdin;
}

namespace {

constexpr size_t kMaxEditedText = 65535;

// One line of the input with its end (%lineedit), or lines until every (, { and [ opened in them is
// closed (%statementedit; strings may hold brackets and escaped parentheses). false at the end of the
// input before any byte, or past kMaxEditedText.
PSError readEdited(CPSStream& ioInput, bool inStatement, std::string& outText) {
    int theParens = 0, theBrackets = 0;
    bool theEscape = false;
    for (;;) {
        const int theByte = ioInput.getChar();
        if (theByte < 0) return outText.empty() ? PSError::undefinedfilename : PSError::noerror;
        if (outText.size() >= kMaxEditedText) return PSError::limitcheck;
        outText.push_back(static_cast<char>(theByte));
        if (theEscape) {
            theEscape = false;
        } else if (theParens > 0) {
            if (theByte == '\\') theEscape = true;
            else if (theByte == '(') ++theParens;
            else if (theByte == ')') --theParens;
        } else if (theByte == '(') {
            ++theParens;
        } else if (theByte == '{' || theByte == '[') {
            ++theBrackets;
        } else if ((theByte == '}' || theByte == ']') && theBrackets > 0) {
            --theBrackets;
        }
        if (theByte == '\n' && (!inStatement || (theParens == 0 && theBrackets == 0))) return PSError::noerror;
    }
}

}  // namespace

PSError PSContext::openStdStream(std::string_view inName, bool inWrite, CPSStream*& outStream) {
    outStream = nullptr;
    if (inName == "%stdin") outStream = &stdinStream();
    else if (inName == "%stdout") outStream = mStdout.get();
    else if (inName == "%stderr") outStream = mStderr.get();
    else if (inName == "%null") outStream = mNull.get();
    if (outStream) return inWrite == (outStream->mode() == StreamMode::Write) ? PSError::noerror : PSError::invalidfileaccess;
    const bool theStatement = inName == "%statementedit";
    if (!theStatement && inName != "%lineedit") return PSError::noerror;
    if (inWrite) {
        mStderr->printf("Must read from %.*s\n", static_cast<int>(inName.size()), inName.data());
        return PSError::undefinedfilename;
    }
    std::string theText;
    MV_TRY(readEdited(stdinStream(), theStatement, theText));
    outStream = new OwnedTextSource(*this, theText, ExtLink::Yes);
    return PSError::noerror;
}

std::string PSContext::takeOutput() { return static_cast<TextSink&>(*mStdout).take(); }

void PSContext::setOutputDrain(std::function<void(const char* inText, size_t inLength)> inDrain) {
    static_cast<TextSink&>(*mStdout).setDrain(std::move(inDrain));
}

void PSContext::message(const char* inFormat, ...) {
    char theText[1000];
    va_list theArgs;
    va_start(theArgs, inFormat);
    std::vsnprintf(theText, sizeof theText, inFormat, theArgs);
    va_end(theArgs);
    mLastMessage = theText;
    if (mPlatform.verbose() && mStdout) {
        try {
            mStdout->writeString(theText, -1);
            mStdout->putc('\n');
        } catch (const PSException&) {
            // The output is at the memory cap: the message still reaches the callback.
        }
    }
    if (mNotify) mNotify(mLastMessage);
}

void PSContext::noteDataDamage(const char* inText) {
    if (mDataDamage.empty()) mDataDamage = inText;
    message("%s\n", inText);
}

void PSContext::Environment::charge(size_t inBytes) { mContext.mMemory.charge(inBytes); }

void PSContext::Environment::release(size_t inBytes) { mContext.mMemory.release(inBytes); }

void PSContext::Environment::poll() { mContext.checkDeadline(); }

void PSContext::Environment::report(const char* inText) {
    if (mContext.mStdout) mContext.mStdout->writeString(inText, -1);
}

void PSContext::checkDeadline() {
    if (mInterpreter) mInterpreter->pollLongWork();
    else if (deadlinePassed()) throw PSException{PSError::timeout};
}

void PSContext::reclaim() {
    mOperands.markAll(*this);
    mDictionaries.markAll(*this);
    if (mInterpreter) mInterpreter->markRoots();
    for (const RootGuard* theGuard = mRoots; theGuard; theGuard = theGuard->mPrev) theGuard->mark(*this);
    if (mPdfLink) mPdfLink->markRoots(*this);
    mNames->forEach([this](NameRec& inName) {
        inName.mValue.mark(*this, 0);
        inName.mCached.mark(*this, 0);
        return false;
    });
    mLocalVM->markSaved(*this);
    mLocalVM->reclaim();
    mGlobalVM->reclaim();
}

RootGuard::RootGuard(PSContext& ioContext, const PSObject* inObjects, size_t inCount)
    : mContext(ioContext), mObjects(inObjects), mCount(inCount), mPrev(ioContext.mRoots) {
    if (mPrev) mPrev->mNext = this;
    ioContext.mRoots = this;
}

RootGuard::RootGuard(PSContext& ioContext, const RootHolder& inHolder)
    : mContext(ioContext), mHolder(&inHolder), mPrev(ioContext.mRoots) {
    if (mPrev) mPrev->mNext = this;
    ioContext.mRoots = this;
}

RootGuard::~RootGuard() {
    // Usually the newest, but guards may end in any order.
    if (mNext) mNext->mPrev = mPrev;
    else mContext.mRoots = mPrev;
    if (mPrev) mPrev->mNext = mNext;
}

void RootGuard::mark(PSContext& ioContext) const {
    for (size_t i = 0; i < mCount; ++i) mObjects[i].mark(ioContext, 0);
    if (mHolder) mHolder->markRoots(ioContext);
}
