// The interpreter context: everything one job's interpreter owns.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pssrc/base/JobEnvironment.h"
#include "pssrc/base/PSCEExport.h"
#include "pssrc/base/RandomGen.h"
#include "pssrc/core/FileRights.h"
#include "pssrc/core/EmbeddedFiles.h"
#include "pssrc/core/MemoryAccount.h"
#include "pssrc/core/NameDictionary.h"
#include "pssrc/core/ObjStack.h"
#include "pssrc/core/PlatformServices.h"
#include "pssrc/core/SystemParams.h"
#include "pssrc/core/PSObject.h"
#include "pssrc/core/VMemory.h"

class CPSStream;
class Interpreter;
class DeviceOutput;
class PageDevice;
class PDFLink;
class PSContext;

// A C++ structure that holds PSObjects outside the stacks and VM (a stack of graphics states, a font
// cache, a resource table): while registered through a RootGuard, every reclaim's mark phase asks it to
// mark them.
class RootHolder {
public:
    virtual void markRoots(PSContext& ioContext) const = 0;

protected:
    ~RootHolder() = default;
};

// Registers PSObjects held by C++ code as reclaim roots for the guard's lifetime. Reclaim runs between
// operators at every level of the execution loop, so whatever an operator keeps across a call that
// runs PostScript (Interpreter::execute) must be registered. Guards nest with the frames that make them.
class QPS_EXPORT RootGuard {
public:
    // A fixed span of objects, valid while the guard lives.
    RootGuard(PSContext& ioContext, const PSObject* inObjects, size_t inCount);
    RootGuard(PSContext& ioContext, const RootHolder& inHolder);
    ~RootGuard();
    RootGuard(const RootGuard&) = delete;
    RootGuard& operator=(const RootGuard&) = delete;

private:
    friend class PSContext;
    void mark(PSContext& ioContext) const;

    PSContext& mContext;
    const PSObject* mObjects = nullptr;
    size_t mCount = 0;
    const RootHolder* mHolder = nullptr;
    RootGuard* mPrev = nullptr;
    RootGuard* mNext = nullptr;
};

// A part of the context that a higher layer builds and the context owns (the graphics-state stack).
// The context destroys it first, while the interpreter and the VMs it refers to still live.
class ContextPart {
public:
    virtual ~ContextPart() = default;
};

// What a job may use: its memory cap in bytes (0: none) and how long it may run (zero: no deadline).
struct PSJobLimits {
    int64_t memoryCap = int64_t{512} << 20;
    std::chrono::milliseconds timeLimit{0};
    int32_t maxOperandStack = 1'000'000;
    int32_t maxDictStack = 10'000;
};

// Ownership and sharing: a context owns its memory account, both VMs (global and local), its name
// dictionary with the 1880 system name objects, its stacks, its scratch buffer and its standard
// streams; nothing of it is shared with another context, so contexts run on different threads at
// once. What all contexts share is constant data built before any of them (the system name texts, the
// type table, the character classes). A context is used by one thread at a time.
// Memory: the VMs, saved copies, stack storage and name records all charge the one MemoryAccount, and
// so do the pool's blocks (paths, clip regions, page buffers) while the context's job is current, so
// the cap bounds everything the job's PostScript can grow.
class QPS_EXPORT PSContext {
public:
    explicit PSContext(const PSJobLimits& inLimits = PSJobLimits());
    ~PSContext();
    PSContext(const PSContext&) = delete;
    PSContext& operator=(const PSContext&) = delete;

    MemoryAccount& memory() { return mMemory; }
    // What the layers below the interpreter see of this job: its device tolerance, the account the
    // pool charges, its report output (the standard output) and the stop/deadline poll. The host's
    // entry points make it current for each call (JobEnvironment::Scope).
    JobEnvironment& environment() { return mEnvironment; }
    VMemory& localVM() { return *mLocalVM; }
    VMemory& globalVM() { return *mGlobalVM; }
    // The VM new composite objects go to (setglobal).
    VMemory& currentVM() { return mGlobalAlloc ? *mGlobalVM : *mLocalVM; }
    bool globalAllocation() const { return mGlobalAlloc; }
    void setGlobalAllocation(bool inGlobal) { mGlobalAlloc = inGlobal; }
    VMemory& vmOf(const PSObject& inObject) { return inObject.isGlobal() ? *mGlobalVM : *mLocalVM; }

    // Names.
    NameRec* internName(const char* inText, int32_t inLength, TextStorage inStorage, int16_t inIndex) {
        return mNames->intern(inText, inLength, inStorage, inIndex);
    }
    NameDictionary& names() { return *mNames; }
    const PSObject& systemName(int inIndex) const { return mNameTable->operator[](inIndex); }

    ObjStack& operands() { return mOperands; }
    ObjStack& dictionaries() { return mDictionaries; }
    // The value of a name on the dictionary stack, topmost dictionary first: 0 or undefined.
    PSError lookup(const PSObject& inKey, PSObject& outValue) const;

    // The scanner's work area: every string, name and comment of one token is assembled here, so it
    // holds the longest string the language allows (65,535 bytes).
    static constexpr size_t kScratchSize = 65535;
    uint8_t* scratch() { return mScratch.get(); }

    // The scanner's character classes: those the interpreter selected for the object format
    // (Interpreter::setObjectFormat). Whether binary tokens are read is a user parameter, so that
    // restore brings it back with the object format.
    const uint16_t* charClasses() const;
    bool binaryTokens() const { return (mLocalVM->userParams().flags & kUserBinaryTokens) != 0; }
    bool pdfMode() const { return mPdfMode; }
    void setPdfMode(bool inOn) { mPdfMode = inOn; }
    // The open PDF document, through which indirect references resolve (borrowed; null when none).
    PDFLink* pdfLink() const { return mPdfLink; }
    void setPdfLink(PDFLink* inLink) { mPdfLink = inLink; }
    // The clip that PDF's W (16) or W* (32) left for the next path-painting operator; 0 for none.
    int32_t& pdfPendingClip() { return mPdfPendingClip; }

    // Standard streams: %stdout collects into text readable with takeOutput, or goes on to the drain
    // the host sets (setOutputDrain); %stderr goes to the console's error channel as it comes (4 KB
    // at a time, and what waits at flush and at the end of each call of the host); %null swallows.
    // Collected text counts against the memory cap until it is taken: a job that writes past the cap
    // ends with VMerror.
    CPSStream& stdoutStream() { return *mStdout; }
    CPSStream& stderrStream() { return *mStderr; }
    CPSStream& nullStream() { return *mNull; }
    // %stdin: the console's input, made on first use; it stays when the console is replaced.
    CPSStream& stdinStream();
    // The standard device of a name: %stdin (read), %stdout, %stderr and %null (write) are the
    // context's own streams; %lineedit and %statementedit (read) read a line, or lines up to a whole
    // statement, from %stdin into a new stream that goes with the current save level. outStream stays
    // null for any other name. invalidfileaccess for the wrong direction; undefinedfilename for an edit
    // device at the end of the input or opened for writing ("Must read from" on %stderr); limitcheck for
    // an edited text over 65535 bytes.
    PSError openStdStream(std::string_view inName, bool inWrite, CPSStream*& outStream);
    std::string takeOutput();
    // From now on %stdout hands its text to inDrain as it comes (flush hands on what waits); the rest
    // is still read with takeOutput.
    void setOutputDrain(std::function<void(const char* inText, size_t inLength)> inDrain);

    // A message for the host: kept as the last message and passed to the notify callback.
    void message(const char* inFormat, ...) __attribute__((format(printf, 2, 3)));
    const std::string& lastMessage() const { return mLastMessage; }
    // Encrypted data that did not decrypt whole (cut short, its padding broken): sent as a message, and
    // the first report kept (until clearDataDamage), so that a host can refuse what was drawn from it.
    void noteDataDamage(const char* inText);
    const std::string& dataDamage() const { return mDataDamage; }
    void clearDataDamage() { mDataDamage.clear(); }
    void setNotify(std::function<void(const std::string&)> inNotify) { mNotify = std::move(inNotify); }
    // Receives every comment line that starts with "%%" (without the leading "%").
    void setDSCHook(std::function<void(std::string_view)> inHook) { mDSCHook = std::move(inHook); }
    void dscComment(std::string_view inLine) {
        if (mDSCHook) mDSCHook(inLine);
    }
    // Files a comment asked to include (a procedure set): the interpreter runs them, in order, before
    // the object scanned after the comment. The streams belong to their save level.
    std::vector<CPSStream*>& pendingIncludes() { return mIncludes; }

    // Whether the LZWDecode and LZWEncode filters may be made (both allowed when a context is made).
    bool lzwDecodeAllowed() const { return mLzwDecode; }
    bool lzwEncodeAllowed() const { return mLzwEncode; }
    void setLzwPermissions(bool inDecode, bool inEncode) {
        mLzwDecode = inDecode;
        mLzwEncode = inEncode;
    }

    // The console, search text, settings, environment, clock and stream handles of the job.
    PlatformServices& platform() { return mPlatform; }
    // The host's embedded files (findEmbeddedFile): resources, fonts and profiles built into it.
    EmbeddedFiles& embeddedFiles() { return mEmbeddedFiles; }
    bool findEmbeddedFile(std::string_view inName, const char* inCategory, EmbeddedFile& outFile) const {
        return mEmbeddedFiles.find(inName, inCategory, outFile);
    }
    // The glyph cache's parameters (the cache operators, MaxFontItem).
    FontCacheParams& fontCacheParams() { return mFontCache; }

    // Frees the VM storage that nothing reachable refers to: marks from the stacks, the names' value
    // slots, the registered roots (RootGuard) and what save levels keep, then sweeps both VMs.
    void reclaim();

    // Polled by long-running work: ends the job at the host's stop request, and throws
    // PSException{timeout} once the job's deadline has passed (a job that goes on past its deadline
    // ends at the next check).
    void checkDeadline();
    bool deadlinePassed() const { return mHasDeadline && std::chrono::steady_clock::now() > mDeadline; }
    // Starts the time limit afresh (at the start of each job).
    void restartDeadline();

    // The execution engine (operators, the execution loop, the system dictionaries).
    Interpreter& interpreter() { return *mInterpreter; }

    // The folders the job may read and whether it may write files (host settings; stream/FileAccess.h
    // applies them).
    FileRights& fileRights() { return mFileRights; }

    // The output device pages go to (borrowed: the page device and each page run keep it; null when
    // the context runs without pages: showpage then does nothing).
    DeviceOutput* device() { return mDevice; }
    void setDevice(DeviceOutput* inDevice) { mDevice = inDevice; }
    // The page geometry and the device installed under it (borrowed from the context's owner; null
    // before one is installed).
    PageDevice* pageDevice() { return mPageDevice; }
    void setPageDevice(PageDevice* inPage) { mPageDevice = inPage; }
    // The job's random numbers (rand, halftone jitter, Type 2 random).
    RandomGen& random() { return mRandom; }
    // The glyph cache's use stamps: each key set takes the next.
    uint32_t nextUseStamp() { return ++mUseStamp; }

    // The graphics-state stack, built by the graphics layer on first use (null until then).
    ContextPart* graphics() { return mGraphics.get(); }
    void setGraphics(std::unique_ptr<ContextPart> inGraphics) { mGraphics = std::move(inGraphics); }
    // The colour layer's per-job stages (device conversions), built on first use (null until then).
    ContextPart* colour() { return mColour.get(); }
    void setColour(std::unique_ptr<ContextPart> inColour) { mColour = std::move(inColour); }
    // The font layer's per-job state (glyph cache, font identities, the font finder's list), built on
    // first use (null until then).
    ContextPart* fonts() { return mFonts.get(); }
    void setFonts(std::unique_ptr<ContextPart> inFonts) { mFonts = std::move(inFonts); }
    // The resource categories and the resource map, built by the resource layer on first use.
    ContextPart* resources() { return mResources.get(); }
    void setResources(std::unique_ptr<ContextPart> inResources) { mResources = std::move(inResources); }

private:
    class Environment final : public JobEnvironment {
    public:
        explicit Environment(PSContext& inContext) : mContext(inContext) {}
        bool charges() const override { return true; }
        void charge(size_t inBytes) override;
        void release(size_t inBytes) override;
        void poll() override;
        void report(const char* inText) override;

    private:
        PSContext& mContext;
    };
    friend class RootGuard;

    MemoryAccount mMemory;
    Environment mEnvironment{*this};  // right after the account: outlives every block it charged
    PlatformServices mPlatform;       // before the VMs: streams they free forget their handles here
    FontCacheParams mFontCache;
    EmbeddedFiles mEmbeddedFiles;
    std::unique_ptr<VMemory> mGlobalVM;
    std::unique_ptr<VMemory> mLocalVM;
    std::unique_ptr<NameDictionary> mNames;
    std::unique_ptr<NameTable> mNameTable;
    PSObject mOperandInline[500];
    PSObject mDictInline[20];
    ObjStack mOperands;
    ObjStack mDictionaries;
    std::unique_ptr<uint8_t[]> mScratch;
    std::unique_ptr<CPSStream> mStdout;
    std::unique_ptr<CPSStream> mStderr;
    std::unique_ptr<CPSStream> mNull;
    std::unique_ptr<CPSStream> mStdin;
    std::string mLastMessage;
    std::string mDataDamage;
    std::function<void(const std::string&)> mNotify;
    std::function<void(std::string_view)> mDSCHook;
    std::vector<CPSStream*> mIncludes;
    std::chrono::steady_clock::time_point mDeadline;
    std::chrono::milliseconds mTimeLimit{0};
    bool mHasDeadline = false;
    bool mGlobalAlloc = false;
    bool mPdfMode = false;
    bool mLzwDecode = true;
    bool mLzwEncode = true;
    int32_t mPdfPendingClip = 0;
    PDFLink* mPdfLink = nullptr;
    DeviceOutput* mDevice = nullptr;
    PageDevice* mPageDevice = nullptr;
    uint32_t mUseStamp = 0;
    RandomGen mRandom;
    FileRights mFileRights;
    RootGuard* mRoots = nullptr;  // the newest registered guard
    std::unique_ptr<ContextPart> mGraphics;
    std::unique_ptr<ContextPart> mColour;
    std::unique_ptr<ContextPart> mFonts;
    std::unique_ptr<ContextPart> mResources;
    std::unique_ptr<Interpreter> mInterpreter;  // last: it uses everything above
};

// Switches to global or local allocation for a scope.
class AllocationScope {
public:
    AllocationScope(PSContext& ioContext, bool inGlobal) : mContext(ioContext), mWasGlobal(ioContext.globalAllocation()) {
        mContext.setGlobalAllocation(inGlobal);
    }
    ~AllocationScope() { mContext.setGlobalAllocation(mWasGlobal); }
    AllocationScope(const AllocationScope&) = delete;
    AllocationScope& operator=(const AllocationScope&) = delete;

private:
    PSContext& mContext;
    bool mWasGlobal;
};
