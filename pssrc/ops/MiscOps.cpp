// The miscellaneous and system group: token and type, the clocks, the job's environment variables,
// console and search text, VM images, operator sets and the small stack helpers.
//
// Safety (each operator says which rule it follows):
// - A job's environment is its context's: _putenv never reaches the process, _getenv sees the job's
//   variables and the host's QUENNPS and QUENNPSRC only.
// - _loadlib loads nothing and says so (invalidaccess): a job must not run code of its choosing in the
//   host.
// - _imagewrite needs the host's wrfiles before any file-system call; _imagewrite, _imageread and _dir
//   name files and folders through the one path check (stream/FileAccess.h).
// - getch reads the context's %stdin, never the process's console.
// - _fontname and _addfontpath reach only files and folders a job may read (the same path check), so a
//   job cannot probe the rest of the file system for fonts.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <unistd.h>

#include "pssrc/core/StringDataSource.h"
#include "pssrc/core/VMImage.h"
#include "pssrc/font/FontFinder.h"
#include "pssrc/font/FontState.h"
#include "pssrc/ops/OperatorSupport.h"
#include "pssrc/paint/DeviceQueries.h"
#include "pssrc/resource/ResourceManager.h"
#include "pssrc/stream/FileAccess.h"

namespace {

// An image file larger than this is refused (limitcheck) before it is read.
constexpr off_t kMaxImageFile = off_t{64} << 20;
// The longest path _pwd answers.
constexpr size_t kMaxFolderText = 499;

// The bytes of a string operand.
std::string textOf(const PSObject& inString) {
    return std::string(reinterpret_cast<const char*>(inString.mValue.bytes), inString.mLen);
}

PSError pushString(Interpreter& ioInterp, const std::string& inText) {
    if (inText.size() > 65535) return PSError::limitcheck;
    MV_PUSH(ioInterp, PSObject::newStringFrom(ioInterp.context(), inText.data(), static_cast<int32_t>(inText.size())));
    return PSError::noerror;
}

PSError opPrompt(Interpreter& ioInterp, int) {
    const int32_t theDepth = ioInterp.operands().depth();
    CPSStream& theOut = ioInterp.context().stdoutStream();
    if (theDepth > 0) theOut.printf("P<%d>", static_cast<int>(theDepth));
    else theOut.writeString("P>");
    return PSError::noerror;
}

// token: the next token of a file (the token and true), or the first of a string (the rest, the token
// and true); false alone when there is none.
PSError opToken(Interpreter& ioInterp, int) {
    PSContext& theContext = ioInterp.context();
    const PSObject& theSource = ioInterp.operand(0);
    if (theSource.type() != OT_FILE && theSource.type() != OT_STRING) return PSError::typecheck;
    if (!theSource.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
    PSObject theObject;
    bool theExecute = false;
    if (theSource.type() == OT_FILE) {
        CPSStream* theStream = theSource.mValue.stream;
        if (!theStream) return PSError::ioerror;
        if (theStream->mode() != StreamMode::Read) return PSError::invalidaccess;
        PSObject theToken = PSObject::makeToken(theStream);
        MV_TRY(theToken.nextToken(theObject, theExecute));
        const bool theFound = !(theToken.mLen == 1 && theObject.isNull() && !theExecute);
        if (ioInterp.operands().reserve(2) != PSError::noerror) return PSError::stackoverflow;
        if (theFound) ioInterp.push(theObject);
        ioInterp.push(PSObject::makeBool(theFound));
        return PSError::noerror;
    }
    StringDataSource theText(theContext, theSource, StreamMode::Read, ExtLink::No);
    PSObject theToken = PSObject::makeToken(&theText);
    MV_TRY(theToken.nextToken(theObject, theExecute));
    const bool theFound = !(theToken.mLen == 1 && theObject.isNull() && !theExecute);
    if (ioInterp.operands().reserve(3) != PSError::noerror) return PSError::stackoverflow;
    if (theFound) {
        ioInterp.push(theText.remainder());
        ioInterp.push(theObject);
    }
    ioInterp.push(PSObject::makeBool(theFound));
    return PSError::noerror;
}

PSError opType(Interpreter& ioInterp, int) {
    ObjStack& theOperands = ioInterp.operands();
    if (theOperands.depth() < 1) return PSError::stackunderflow;
    theOperands.top() = theOperands.top().typeName(ioInterp.context());
    return PSError::noerror;
}

// _trace (0): the number is taken and nothing else; getch (1): one byte of %stdin, discarded;
// _verbose (2): 2 asks for a token trace (there is none), any other value sets the verbose setting.
PSError opTrace(Interpreter& ioInterp, int inSubCode) {
    PSContext& theContext = ioInterp.context();
    if (inSubCode == 1) theContext.stdinStream().getChar();
    else if (inSubCode == 2 && truncatedInt(ioInterp.operand(0)) != 2) theContext.platform().setVerbose(truncatedInt(ioInterp.operand(0)) != 0);
    return PSError::noerror;
}

// The system operators, by sub-code.
enum SystemOp {
    kArgv = 0, kArgc = 1, kUserTime = 4, kRealTime = 5, kRecentFont = 8, kRecentFontName = 9, kDie = 10, kProcessColors = 11, kGetEnv = 12, kPutEnv = 13,
    kVMName = 14, kImageWrite = 15, kImageRead = 16, kLoadLib = 17, kUnloadLib = 18, kPwd = 19, kGetSearchList = 20,
    kSetSearchList = 21, kSysFontPath = 22, kDir = 23, kFontName = 24, kAddFontPath = 26, kStdioConsole = 27, kSetPdfFlag = 28, kNullProc = 29,
};

PSError imageWrite(Interpreter& ioInterp) {
    PSContext& theContext = ioInterp.context();
    // Writing needs the host's permission before anything else, the image's bytes too.
    if (!theContext.fileRights().writeFiles) return PSError::invalidaccess;
    std::string theBytes;
    MV_TRY(writeImage(theContext, ioInterp.operand(1), theBytes));
    OpenedFile theFile;
    MV_TRY(openJobFile(theContext, textOf(ioInterp.operand(0)), FileAccessMode::Write, theFile));
    size_t theDone = 0;
    while (theDone < theBytes.size()) {
        const ssize_t theWritten = ::write(theFile.fd, theBytes.data() + theDone, theBytes.size() - theDone);
        if (theWritten < 0 && errno == EINTR) continue;
        if (theWritten <= 0) break;
        theDone += static_cast<size_t>(theWritten);
    }
    const bool theClosed = ::close(theFile.fd) == 0;
    return theDone == theBytes.size() && theClosed ? PSError::noerror : PSError::ioerror;
}

PSError imageRead(Interpreter& ioInterp) {
    PSContext& theContext = ioInterp.context();
    OpenedFile theFile;
    MV_TRY(openJobFile(theContext, textOf(ioInterp.operand(0)), FileAccessMode::Read, theFile));
    struct stat theInfo {};
    std::string theBytes;
    PSError theError = PSError::noerror;
    if (::fstat(theFile.fd, &theInfo) != 0) theError = PSError::ioerror;
    else if (theInfo.st_size > kMaxImageFile) theError = PSError::limitcheck;
    else {
        theBytes.resize(static_cast<size_t>(theInfo.st_size));
        size_t theDone = 0;
        while (theDone < theBytes.size()) {
            const ssize_t theRead = ::read(theFile.fd, theBytes.data() + theDone, theBytes.size() - theDone);
            if (theRead < 0 && errno == EINTR) continue;
            if (theRead <= 0) break;
            theDone += static_cast<size_t>(theRead);
        }
        theBytes.resize(theDone);
    }
    ::close(theFile.fd);
    if (theError != PSError::noerror) return theError;
    PSObject theObject;
    MV_TRY(readImage(theContext, reinterpret_cast<const uint8_t*>(theBytes.data()), theBytes.size(), theObject));
    MV_PUSH(ioInterp, theObject);
    return PSError::noerror;
}

PSError opSystem(Interpreter& ioInterp, int inSubCode) {
    PSContext& theContext = ioInterp.context();
    PlatformServices& thePlatform = theContext.platform();
    switch (inSubCode) {
    case kArgv: return PSError::noerror;  // the exported interface passes no arguments
    case kArgc: MV_PUSH(ioInterp, PSObject::makeInt(0)); return PSError::noerror;
    case kUserTime:
        MV_PUSH(ioInterp, PSObject::makeInt(static_cast<int32_t>(thePlatform.elapsedMillis() & 0x7FFFFFFF)));
        return PSError::noerror;
    case kRealTime: {
        // Milliseconds, as the operator is meant (not seconds), kept to 31 bits.
        const int64_t theMillis = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::system_clock::now().time_since_epoch()).count();
        MV_PUSH(ioInterp, PSObject::makeInt(static_cast<int32_t>(theMillis & 0x7FFFFFFF)));
        return PSError::noerror;
    }
    case kRecentFont: MV_PUSH(ioInterp, ResourceManager::of(theContext).recentFont()); return PSError::noerror;
    case kRecentFontName: MV_PUSH(ioInterp, ResourceManager::of(theContext).recentFontName()); return PSError::noerror;
    case kDie:
        // The report of the error that led here (handleerror's) stays the job's error text.
        if (!ioInterp.failed()) ioInterp.setErrorText("");
        ioInterp.abortJob();
    case kProcessColors: {
        MV_PUSH(ioInterp, PSObject::makeInt(processColours(theContext.device())));
        return PSError::noerror;
    }
    case kGetEnv: {
        std::string theValue;
        bool theFound = false;
        MV_TRY(thePlatform.getVariable(textOf(ioInterp.operand(0)), theValue, theFound));
        if (theFound) {
            MV_TRY(pushString(ioInterp, theValue));
        }
        MV_PUSH(ioInterp, PSObject::makeBool(theFound));
        return PSError::noerror;
    }
    case kPutEnv: {
        int32_t theResult = 0;
        MV_TRY(thePlatform.putVariable(textOf(ioInterp.operand(0)), theResult));
        MV_PUSH(ioInterp, PSObject::makeInt(theResult));
        return PSError::noerror;
    }
    case kVMName: {
        const VMBlock* theBlock = ioInterp.operand(0).block();
        if (theBlock) {
            MV_TRY(pushString(ioInterp, theBlock->mTag ? theBlock->mTag : ""));
        }
        MV_PUSH(ioInterp, PSObject::makeBool(theBlock != nullptr));
        return PSError::noerror;
    }
    case kImageWrite: return imageWrite(ioInterp);
    case kImageRead: return imageRead(ioInterp);
    case kLoadLib: return PSError::invalidaccess;  // no job chooses code for the host to run
    case kUnloadLib:
    case kNullProc: return PSError::noerror;
    case kPwd: {
        const std::string& theFolder = theContext.fileRights().folder;
        return theFolder.size() > kMaxFolderText ? PSError::limitcheck : pushString(ioInterp, theFolder);
    }
    case kDir: {
        // The regular files of a folder inside the roots, one name a line, sorted.
        const std::string theName = textOf(ioInterp.operand(0));
        if (theName.size() > kMaxFolderText) return PSError::limitcheck;
        std::string theFolder;
        MV_TRY(findJobFolder(theContext, theName, theFolder));
        std::vector<std::string> theFiles;
        MV_TRY(listJobFiles(theContext, theFolder + "/*", theFiles));
        for (const std::string& theFile : theFiles)
            theContext.stdoutStream().printf("%s\n", theFile.c_str() + theFile.rfind('/') + 1);
        return PSError::noerror;
    }
    case kGetSearchList: return pushString(ioInterp, thePlatform.searchText());
    case kSetSearchList: return thePlatform.setSearchText(textOf(ioInterp.operand(0)));
    case kSysFontPath: {
        // The font folder into the string, cut to its length, which becomes the count copied.
        PSObject theString = ioInterp.operand(0);
        if (!theString.checkAccess(Access::Unlimited)) return PSError::invalidaccess;
        const std::string theFolder = fontsFolder();
        const auto theCount = static_cast<int32_t>(std::min<size_t>(theFolder.size(), theString.mLen));
        std::copy_n(theFolder.data(), theCount, theString.mValue.bytes);
        MV_PUSH(ioInterp, theString.withLength(theCount));
        MV_PUSH(ioInterp, PSObject::makeBool(true));
        return PSError::noerror;
    }
    case kFontName: {
        // The name of the first face of a font file, and true; false when it names no font.
        const std::string theName = textOf(ioInterp.operand(0));
        if (theName.size() > kMaxFolderText) return PSError::limitcheck;
        std::string thePath;
        struct stat theInfo {};
        MV_TRY(findJobFile(theContext, theName, thePath, theInfo));
        const std::string theFont = fontFileName(theContext, thePath);
        if (!theFont.empty()) {
            MV_TRY(pushString(ioInterp, theFont));
        }
        MV_PUSH(ioInterp, PSObject::makeBool(!theFont.empty()));
        return PSError::noerror;
    }
    case kAddFontPath: {
        const std::string theName = textOf(ioInterp.operand(0));
        if (theName.size() > kMaxFolderText) return PSError::limitcheck;
        std::string theFolder;
        MV_TRY(findJobFolder(theContext, theName, theFolder));
        FontState::of(theContext).finder().addFolder(theFolder);
        return PSError::noerror;
    }
    case kStdioConsole:
        if (thePlatform.console().kind() != ConsoleMode::Window) thePlatform.setConsole(makeConsole(ConsoleMode::Window, nullptr));
        return PSError::noerror;
    case kSetPdfFlag: theContext.setPdfMode(truncatedInt(ioInterp.operand(0)) != 0); return PSError::noerror;
    default: return PSError::undefined;
    }
}

// The operator sets of _regproc and _regprocc.
struct OperatorSet {
    const char* name;
    uint32_t mask;
};
constexpr OperatorSet kOperatorSets[] = {
    {"CIDInit", 0x800}, {"ColorRendering", 0x200}, {"FontSetInit", 0x400}, {"_PDF", 0x8000},
};
constexpr uint32_t kOtherSetMask = 0x10000;

// _regproc (0): defines the set's operators into the topmost dictionary; _regprocc (1): their count.
PSError opRegproc(Interpreter& ioInterp, int inSubCode) {
    ObjStack& theOperands = ioInterp.operands();
    if (theOperands.depth() < 1) return PSError::stackunderflow;
    const PSObject& theName = theOperands.top();
    if (theName.type() != OT_STRING) return PSError::typecheck;
    const std::string theText = textOf(theName);
    if (theText == "_AI") return PSError::undefined;
    uint32_t theMask = kOtherSetMask;
    for (const OperatorSet& theSet : kOperatorSets) {
        if (theText == theSet.name) theMask = theSet.mask;
    }
    if (inSubCode == 1) {
        theOperands.top() = PSObject::makeInt(OperatorTable::instance().countMatching(theMask));
        return PSError::noerror;
    }
    PSObject theDict = ioInterp.dictStack().top();
    MV_TRY(ioInterp.defineOperators(theDict, theMask));
    theOperands.pop();
    return PSError::noerror;
}

// Removes the four objects below the top, keeping the top.
PSError opExchpop4(Interpreter& ioInterp, int) {
    ObjStack& theOperands = ioInterp.operands();
    if (theOperands.depth() < 5) return PSError::stackunderflow;
    const PSObject theTop = theOperands.top();
    theOperands.pop(5);
    theOperands.push(theTop);
    return PSError::noerror;
}

constexpr OpSpec kSpecStringAny{2, {OT_STRING, OT_NULL}};

const OpEntry kEntries[] = {
    {"prompt", &kSpecNone, opPrompt, 0, kOpSystemDict},
    {"token", &kSpecAny, opToken, 0, kOpSystemDict},
    {"type", nullptr, opType, 0, kOpSystemDict},
    {"_trace", &kSpecNumber, opTrace, 0, kOpSystemDict},
    {"getch", &kSpecNone, opTrace, 1, kOpSystemDict},
    {"_verbose", &kSpecNumber, opTrace, 2, kOpSystemDict},
    {"_argv", &kSpecNone, opSystem, kArgv, kOpSystemDict},
    {"_argc", &kSpecNone, opSystem, kArgc, kOpSystemDict},
    {"usertime", &kSpecNone, opSystem, kUserTime, kOpSystemDict},
    {"realtime", &kSpecNone, opSystem, kRealTime, kOpSystemDict},
    {"_recentfont", &kSpecNone, opSystem, kRecentFont, kOpSystemDict},
    {"_recentfontname", &kSpecNone, opSystem, kRecentFontName, kOpSystemDict},
    {"_die", &kSpecNone, opSystem, kDie, kOpSystemDict},
    {"processcolors", &kSpecNone, opSystem, kProcessColors, kOpStatusDict},
    {"_getenv", &kSpecString, opSystem, kGetEnv, kOpSystemDict},
    {"_putenv", &kSpecString, opSystem, kPutEnv, kOpSystemDict},
    {"_vmname", &kSpecAny, opSystem, kVMName, kOpSystemDict},
    {"_imagewrite", &kSpecStringAny, opSystem, kImageWrite, kOpSystemDict},
    {"_imageread", &kSpecString, opSystem, kImageRead, kOpSystemDict},
    {"_loadlib", &kSpecString, opSystem, kLoadLib, kOpSystemDict},
    {"_unloadlib", &kSpecString, opSystem, kUnloadLib, kOpSystemDict},
    {"_pwd", &kSpecNone, opSystem, kPwd, kOpSystemDict},
    {"_dir", &kSpecString, opSystem, kDir, kOpSystemDict},
    {"_getsearchlist", &kSpecNone, opSystem, kGetSearchList, kOpSystemDict},
    {"_setsearchlist", &kSpecString, opSystem, kSetSearchList, kOpSystemDict},
    {"_sysfontpath", &kSpecString, opSystem, kSysFontPath, kOpSystemDict},
    {"_fontname", &kSpecString, opSystem, kFontName, kOpSystemDict},
    {"_addfontpath", &kSpecString, opSystem, kAddFontPath, kOpSystemDict},
    {"_regproc", nullptr, opRegproc, 0, kOpSystemDict},
    {"_regprocc", nullptr, opRegproc, 1, kOpSystemDict},
    {"_stdioconsole", &kSpecNone, opSystem, kStdioConsole, kOpSystemDict},
    {"_setpdfflag", &kSpecNumber, opSystem, kSetPdfFlag, kOpSystemDict},
    {"_nullproc", &kSpecNone, opSystem, kNullProc, kOpSystemDict},
    {"_exchpop4", nullptr, opExchpop4, 0, kOpSystemDict},
};

}  // namespace

const OpGroup kMiscOps{kEntries, static_cast<int32_t>(std::size(kEntries)), 34};
