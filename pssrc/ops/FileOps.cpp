// The file group: opening, reading, writing and positioning files, the print family, status,
// filenameforall, writeobject and printobject; run beside them. Every name a job gives goes through
// the job's file rules (stream/FileAccess.h) before the file system sees it.
#include <string>
#include <vector>

#include "pssrc/core/BinaryToken.h"
#include "pssrc/core/CPSFilter.h"
#include "pssrc/core/CPSStream.h"
#include "pssrc/core/LoopFrames.h"
#include "pssrc/core/StringDataSource.h"
#include "pssrc/filter/ASCIIHexFilter.h"
#include "pssrc/filter/DataSources.h"
#include "pssrc/filter/EexecFilter.h"
#include "pssrc/filter/FilterFactory.h"
#include "pssrc/filter/PFBFilter.h"
#include "pssrc/ops/OperatorSupport.h"
#include "pssrc/pdf/PDFStream.h"
#include "pssrc/stream/OSFileStream.h"

namespace {

std::string_view textOf(const PSObject& inString) {
    return {reinterpret_cast<const char*>(inString.mValue.bytes), inString.mLen};
}

// A literal file object over the stream; global when made in global allocation mode (such a file
// belongs to no save level and outlives restore).
PSObject makeFile(PSContext& inContext, CPSStream* inStream) {
    PSObject theFile = PSObject::makeOfType(OT_FILE);
    theFile.mValue.stream = inStream;
    if (inContext.globalAllocation()) theFile.mFlags |= kObjGlobal;
    return theFile;
}

// The context's own standard streams: never closed by a job.
bool isStandardStream(PSContext& inContext, const CPSStream* inStream) {
    return inStream == &inContext.stdoutStream() || inStream == &inContext.stderrStream() || inStream == &inContext.nullStream() ||
           inStream == &inContext.stdinStream();
}

// The stream of a file operand: ioerror when it is closed.
PSError openStreamOf(const PSObject& inFile, CPSStream*& outStream) {
    outStream = inFile.mValue.stream;
    return outStream && outStream->status() != StreamStatus::Closed ? PSError::noerror : PSError::ioerror;
}

// A file operand read from: read access to the object and a stream that reads.
PSError readableStream(const PSObject& inFile, CPSStream*& outStream) {
    if (!inFile.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
    outStream = inFile.mValue.stream;
    if (!outStream) return PSError::ioerror;
    if (outStream->mode() != StreamMode::Read) return PSError::invalidaccess;
    return PSError::noerror;
}

// A file operand written to: unlimited access and a stream that takes writes.
PSError writableStream(const PSObject& inFile, CPSStream*& outStream) {
    if (!inFile.checkAccess(Access::Unlimited)) return PSError::invalidaccess;
    MV_TRY(openStreamOf(inFile, outStream));
    return outStream->writable() ? PSError::noerror : PSError::invalidaccess;
}

// Opens a file by name: the context's standard streams by their device names, operating-system files
// under the job's rules.
PSError openNamed(Interpreter& ioInterp, std::string_view inName, std::string_view inAccess, PSObject& outFile) {
    PSContext& theContext = ioInterp.context();
    FileAccessMode theMode;
    MV_TRY(parseFileAccess(inAccess, theMode));
    CPSStream* theStandard = nullptr;
    const bool theWrite = theMode == FileAccessMode::Write || theMode == FileAccessMode::Append;
    MV_TRY(theContext.openStdStream(inName, theWrite, theStandard));
    if (theStandard && theMode != FileAccessMode::Read && !theWrite) return PSError::invalidfileaccess;
    if (theStandard) {
        outFile = makeFile(theContext, theStandard);
        return PSError::noerror;
    }
    // Open files are capped per job: unreachable ones are reclaimed before the cap refuses.
    if (theContext.fileRights().openFiles >= FileRights::kMaxOpenFiles) theContext.reclaim();
    // A file made in local allocation goes with the current save level: restore closes it; one made in
    // global allocation belongs to level 0.
    const int theLevel = theContext.globalAllocation() ? 0 : VMemory::kMaxLevels;
    OSFileStream* theStream = nullptr;
    if (const PSError theError = OSFileStream::open(theContext, inName, theMode, ExtLink::No, theStream);
        theError != PSError::noerror) {
        // Read from the files built into the host (the prologs, resources, maps) when the system has none.
        EmbeddedFile theEmbedded;
        if (theMode == FileAccessMode::Read && theContext.findEmbeddedFile(inName, nullptr, theEmbedded)) {
            if (theContext.platform().verbose())
                theContext.stderrStream().printf("%s: %.*s\n", "Mapped", static_cast<int>(inName.size()), inName.data());
            auto* theSource = new StringDataSource(theContext, theEmbedded.data, theEmbedded.size, StreamMode::Read, ExtLink::No);
            theContext.localVM().linkExt(theSource, theLevel);
            outFile = makeFile(theContext, theSource);
            return PSError::noerror;
        }
        theContext.message("Cannot open %.*s with access %.*s", static_cast<int>(inName.size()), inName.data(),
                           static_cast<int>(inAccess.size()), inAccess.data());
        return theError;
    }
    theContext.localVM().linkExt(theStream, theLevel);
    // A PFB font (any name holding ".pfb") reads as its plain font program; closing it closes the file.
    if (theMode == FileAccessMode::Read && inName.find(".pfb") != std::string_view::npos) {
        auto* theDecoded = new PFBFilter(*theStream, ExtLink::No);
        theDecoded->setClosesSource();
        theContext.localVM().linkExt(theDecoded, theLevel);
        outFile = makeFile(theContext, theDecoded);
        return PSError::noerror;
    }
    outFile = makeFile(theContext, theStream);
    return PSError::noerror;
}

// file (0), renamefile (2), deletefile (3).
PSError opFile(Interpreter& ioInterp, int inSubCode) {
    PSContext& theContext = ioInterp.context();
    if (inSubCode == 3) {
        const PSObject& theName = ioInterp.operand(0);
        if (!theName.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
        return deleteJobFile(theContext, textOf(theName));
    }
    const PSObject& theSecond = ioInterp.operand(0);
    const PSObject& theFirst = ioInterp.operand(1);
    if (!theFirst.checkAccess(Access::ReadOnly) || !theSecond.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
    if (inSubCode == 2) return renameJobFile(theContext, textOf(theFirst), textOf(theSecond));
    // The names are copied: a reclaim for the open-file cap may run before the object is made.
    const std::string theName(textOf(theFirst));
    const std::string theAccess(textOf(theSecond));
    const RootGuard theOperands(theContext, &ioInterp.operand(0), 2);
    PSObject theFile;
    MV_TRY(openNamed(ioInterp, theName, theAccess, theFile));
    MV_PUSH(ioInterp, theFile);
    return PSError::noerror;
}

// closefile (0), read (1), fileposition (2), flushfile (3), bytesavailable (4), resetfile (5),
// _setFileError (6).
// _fileFILE (0): a file object over the stream of a handle (the context's handle table: an integer of
// the job is never taken for a pointer); _execfilestopped (1): runs that stream inside a stopped context
// (a stop mark below the executable file). A handle that names no live stream: undefinedfilename.
PSError opHandle(Interpreter& ioInterp, int inSubCode) {
    PSContext& theContext = ioInterp.context();
    const PSObject& theHandle = ioInterp.operand(0);
    CPSStream* theStream = theHandle.isInt() ? theContext.platform().handles().find(theHandle.mValue.i) : nullptr;
    if (!theStream) return PSError::undefinedfilename;
    PSObject theFile = makeFile(theContext, theStream);
    if (inSubCode == 0) {
        MV_PUSH(ioInterp, theFile);
        return PSError::noerror;
    }
    constexpr int32_t kStopMark = 1;
    theFile.setExec(true);
    ObjStack& theExec = ioInterp.execStack();
    if (theExec.reserve(2) != PSError::noerror) return PSError::execstackoverflow;
    theExec.pushMark(kStopMark);
    theExec.push(theFile);
    return PSError::noerror;
}

PSError opFileOps(Interpreter& ioInterp, int inSubCode) {
    PSContext& theContext = ioInterp.context();
    const PSObject& theFile = ioInterp.operand(0);
    CPSStream* theStream = theFile.mValue.stream;
    if (!theStream) return PSError::ioerror;
    switch (inSubCode) {
    case 0:
        theStream->flush();
        if (!isStandardStream(theContext, theStream)) theStream->close();
        return PSError::noerror;
    case 1: {
        MV_TRY(readableStream(theFile, theStream));
        const int theByte = theStream->getChar();
        if (theStream->hasError()) return PSError::ioerror;
        if (ioInterp.operands().reserve(2) != PSError::noerror) return PSError::stackoverflow;
        if (theByte >= 0) ioInterp.push(PSObject::makeInt(theByte));
        ioInterp.push(PSObject::makeBool(theByte >= 0));
        return PSError::noerror;
    }
    case 2: {
        MV_TRY(openStreamOf(theFile, theStream));
        if (!theStream->isPositionable()) return PSError::ioerror;
        const int64_t thePosition = theStream->position();
        MV_PUSH(ioInterp, thePosition <= INT32_MAX ? PSObject::makeInt(static_cast<int32_t>(thePosition))
                                                    : PSObject::makeReal(static_cast<double>(thePosition)));
        return PSError::noerror;
    }
    case 3:
        if (theStream->status() == StreamStatus::Closed) return PSError::noerror;
        if (theStream->writable()) return theStream->flush() ? PSError::noerror : PSError::ioerror;
        theStream->finish();
        return PSError::noerror;
    case 4: {
        if (!theFile.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
        const bool theReads = theStream->mode() == StreamMode::Read && theStream->status() != StreamStatus::Closed;
        const int64_t theCount = theReads ? theStream->bytesAvailable() : -1;
        MV_PUSH(ioInterp, theCount <= INT32_MAX ? PSObject::makeInt(static_cast<int32_t>(theCount))
                                                 : PSObject::makeReal(static_cast<double>(theCount)));
        return PSError::noerror;
    }
    case 5:
        // Nothing is buffered that a job could lose: output is handed on, input stays where it is.
        if (theStream->status() != StreamStatus::Closed && theStream->writable()) theStream->flush();
        return PSError::noerror;
    default:
        theStream->setError();
        return PSError::noerror;
    }
}

// cexec: takes its operand and does nothing.
PSError opNothing(Interpreter&, int) { return PSError::noerror; }

// eexec: the decrypted text of a file, string or procedure runs with systemdict on the dictionary
// stack; the executable name end below it on the execution stack takes systemdict off again.
PSError opEexec(Interpreter& ioInterp, int) {
    PSContext& theContext = ioInterp.context();
    ObjStack& theExec = ioInterp.execStack();
    if (theExec.reserve(2) != PSError::noerror) return PSError::execstackoverflow;
    // The filter reads its first bytes while it is made, and a procedure source runs PostScript for
    // them: a reclaim may come in between. So the operand is a root, and the streams are linked (open
    // to reclaim) only once made, as `filter` does.
    const PSObject theData = ioInterp.operand(0);
    const RootGuard theDataGuard(theContext, &theData, 1);
    const bool theMadeSource = theData.type() != OT_FILE;
    CPSStream* const theSource = makeDataSource(theContext, theData, StreamMode::Read, ExtLink::No);
    if (!theSource) return PSError::typecheck;
    constexpr uint16_t kEexecKey = 55665;
    EexecFilter* theFilter = nullptr;
    if (CPSFilter::depthOver(*theSource) > CPSFilter::kMaxDepth) {
        if (theMadeSource) delete theSource;
        return PSError::limitcheck;
    }
    try {
        theFilter = new EexecFilter(*theSource, kEexecKey, 4, ExtLink::No);
    } catch (...) {
        if (theMadeSource) delete theSource;
        throw;
    }
    if (theMadeSource) theContext.localVM().linkExt(theSource);
    theContext.localVM().linkExt(theFilter);
    MV_TRY(ioInterp.begin(ioInterp.wellKnown(WellKnown::SystemDict)));
    PSObject theEnd;
    theEnd.makeName(theContext, "end", TextStorage::Static);
    theEnd.setExec(true);
    theExec.push(theEnd);
    theExec.push(PSObject::makeToken(theFilter));
    return PSError::noerror;
}

// print (0), = (1), == (2), =only (3), ==only (4).
PSError opPrint(Interpreter& ioInterp, int inSubCode) {
    CPSStream& theOut = ioInterp.context().stdoutStream();
    const PSObject& theObject = ioInterp.operand(0);
    if (inSubCode == 0) {
        if (theObject.type() != OT_STRING) return PSError::typecheck;
        if (!theObject.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
        theOut.write(theObject.mValue.bytes, theObject.mLen);
        return PSError::noerror;
    }
    theObject.print(theOut, inSubCode == 1 || inSubCode == 3 ? kPrintText : kPrintElements);
    if (inSubCode <= 2) theOut.putc('\n');
    return PSError::noerror;
}

// write (0), writestring (1), writehexstring (2), setfileposition (3).
PSError opWrite(Interpreter& ioInterp, int inSubCode) {
    const PSObject& theFile = ioInterp.operand(1);
    const PSObject& theValue = ioInterp.operand(0);
    CPSStream* theStream = nullptr;
    if (inSubCode == 3) {
        if (!theValue.isNumber()) return PSError::typecheck;
        MV_TRY(openStreamOf(theFile, theStream));
        const int32_t thePosition = truncatedInt(theValue);
        return thePosition >= 0 && theStream->isPositionable() && theStream->setPosition(thePosition) ? PSError::noerror
                                                                                                   : PSError::ioerror;
    }
    if (inSubCode == 0) {
        if (!theValue.isInt()) return PSError::typecheck;
    } else {
        if (theValue.type() != OT_STRING) return PSError::typecheck;
        if (!theValue.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
    }
    MV_TRY(writableStream(theFile, theStream));
    bool theWritten;
    if (inSubCode == 0) {
        theWritten = theStream->putc(theValue.mValue.i & 0xFF) >= 0;
    } else if (inSubCode == 1) {
        theWritten = theStream->write(theValue.mValue.bytes, theValue.mLen) == theValue.mLen;
    } else {
        theWritten = ASCIIHexFilter::encode(theValue.mValue.bytes, theValue.mLen, *theStream) == 2 * size_t{theValue.mLen};
    }
    return theWritten && !theStream->hasError() ? PSError::noerror : PSError::ioerror;
}

// readline (0), readhexstring (1).
PSError opReadline(Interpreter& ioInterp, int inSubCode) {
    PSObject& theString = ioInterp.operand(0);
    const PSObject& theFile = ioInterp.operand(1);
    if (!theString.checkAccess(Access::Unlimited)) return PSError::invalidaccess;
    CPSStream* theStream = nullptr;
    MV_TRY(readableStream(theFile, theStream));
    uint8_t* theBytes = theString.mValue.bytes;
    const uint32_t theSize = theString.mLen;
    uint32_t theCount = 0;
    bool theMore = true;
    if (inSubCode == 0) {
        // A line that does not fit the string is rangecheck: it is never cut silently.
        theMore = false;
        for (int theByte; (theByte = theStream->getChar()) >= 0;) {
            if (theByte == '\n') {
                theMore = true;
                break;
            }
            if (theByte == '\r') {
                const int theNext = theStream->getChar();
                if (theNext != '\n') theStream->ungetChar(theNext);
                theMore = true;
                break;
            }
            if (theCount == theSize) return PSError::rangecheck;
            theBytes[theCount++] = static_cast<uint8_t>(theByte);
        }
    } else {
        int theHigh = -1;
        while (theCount < theSize) {
            const int theByte = theStream->getChar();
            if (theByte < 0) {
                theMore = false;
                break;
            }
            const int theDigit = ASCIIHexFilter::digitValue(theByte);
            if (theDigit < 0) continue;
            if (theHigh < 0) {
                theHigh = theDigit;
            } else {
                theBytes[theCount++] = static_cast<uint8_t>(theHigh * 16 + theDigit);
                theHigh = -1;
            }
        }
    }
    if (theStream->hasError()) return PSError::ioerror;
    if (ioInterp.operands().reserve(2) != PSError::noerror) return PSError::stackoverflow;
    ioInterp.push(theString.withLength(static_cast<int32_t>(theCount)));
    ioInterp.push(PSObject::makeBool(theMore));
    return PSError::noerror;
}

// filter: [source or target] [parameters] name. SubFileDecode takes a count and a marker string (a
// dictionary below them optional) or a dictionary; RunLengthEncode takes a record size (which it does
// not use) above its optional dictionary.
PSError opFilter(Interpreter& ioInterp, int) {
    PSContext& theContext = ioInterp.context();
    ObjStack& theOperands = ioInterp.operands();
    const int32_t theDepth = theOperands.depth();
    const auto theAt = [&](int32_t inIndex) -> const PSObject* { return inIndex < theDepth ? &theOperands.top(inIndex) : nullptr; };
    if (theDepth < 1) return PSError::stackunderflow;
    PSObject theName = theOperands.top();
    if (theName.type() == OT_STRING) theName = PSObject::nameFromString(theContext, theName);
    if (theName.type() != OT_NAME) return PSError::typecheck;
    char theText[64];
    const std::string_view theNameText(theText, theName.getNameText(theText, sizeof theText));
    const FilterKind* theKind = findFilterKind(theNameText, false);
    if (!theKind) return PSError::typecheck;
    int32_t theNext = 1;
    PSObject theCount;
    PSObject theMarker;
    if (theNameText == "SubFileDecode") {
        const PSObject* theString = theAt(1);
        if (!theString) return PSError::stackunderflow;
        if (theString->type() == OT_STRING) {
            const PSObject* theNumber = theAt(2);
            if (!theNumber) return PSError::stackunderflow;
            if (!theNumber->isNumber()) return PSError::typecheck;
            theCount = *theNumber;
            theMarker = *theString;
            theNext = 3;
        } else if (theString->type() != OT_DICT) {
            return PSError::typecheck;
        }
    } else if (theNameText == "RunLengthEncode") {
        const PSObject* theRecordSize = theAt(1);
        if (!theRecordSize) return PSError::stackunderflow;
        if (!theRecordSize->isInt()) return PSError::typecheck;
        theNext = 2;
    }
    PSObject theParams;
    if (const PSObject* theDict = theAt(theNext); theDict && theDict->type() == OT_DICT) {
        theParams = *theDict;
        ++theNext;
    }
    const PSObject* theData = theAt(theNext);
    if (!theData) return PSError::stackunderflow;
    // A filter made in global allocation belongs to level 0, as a file does: what it reads must not go
    // with a restore before it.
    const bool theGlobal = theContext.globalAllocation();
    if (theGlobal) {
        const CPSStream* const theFile = theData->type() == OT_FILE ? theData->mValue.stream : nullptr;
        if (theData->madeAfterSave() || (theFile && (theFile->flags() & kExtLinked) && theFile->level() > 0)) {
            return PSError::invalidaccess;
        }
    }
    const bool theMadeSource = theData->type() != OT_FILE;
    CPSStream* const theStream = makeDataSource(theContext, *theData, theKind->mode, ExtLink::No);
    if (!theStream) return PSError::typecheck;
    if (theMadeSource) theStream->setClosedWithFilter();
    FilterArgs theArgs(*theStream);
    theArgs.params = theParams;
    theArgs.link = ExtLink::No;
    if (!theMarker.isNull()) {
        theArgs.hasOperands = true;
        theArgs.eodCount = truncatedInt(theCount);
        theArgs.eodString = theMarker;
    }
    CPSStream* theFilter = nullptr;
    PSError theError;
    try {
        theError = makeFilter(*theKind, theArgs, theFilter);
    } catch (...) {
        if (theMadeSource) delete theStream;
        throw;
    }
    if (theError == PSError::noerror && !theFilter) theError = PSError::unregistered;
    if (theError != PSError::noerror) {
        if (theMadeSource) delete theStream;
        return theError;
    }
    // The source first, so that the filter, newer, goes first.
    const int theLevel = theGlobal ? 0 : VMemory::kMaxLevels;
    if (theMadeSource) theContext.localVM().linkExt(theStream, theLevel);
    theContext.localVM().linkExt(theFilter, theLevel);
    theOperands.pop(theNext + 1);
    theOperands.push(makeFile(theContext, theFilter));
    return PSError::noerror;
}

// currentfile (0), flush (1).
PSError opCurrentfile(Interpreter& ioInterp, int inSubCode) {
    PSContext& theContext = ioInterp.context();
    if (inSubCode == 1) {
        theContext.stdoutStream().flush();
        return PSError::noerror;
    }
    ObjStack& theExec = ioInterp.execStack();
    for (int32_t i = 0; i < theExec.depth(); ++i) {
        const PSObject& theEntry = theExec.top(i);
        if ((theEntry.type() == OT_FILE || theEntry.type() == OT_TOKEN) && theEntry.mValue.stream) {
            PSObject theFile = theEntry;
            theFile.mTag = static_cast<uint8_t>((theFile.mTag & ~0x1F) | OT_FILE);
            theFile.setExec(false);
            theFile.mLen = 0;
            MV_PUSH(ioInterp, theFile);
            return PSError::noerror;
        }
    }
    return PSError::undefined;
}

// status (direct): a file name's pages, bytes, referenced and created times and true, or false; a
// file's openness.
PSError opStatus(Interpreter& ioInterp, int) {
    ObjStack& theOperands = ioInterp.operands();
    if (theOperands.depth() < 1) return PSError::stackunderflow;
    const PSObject theObject = theOperands.top();
    if (theObject.type() == OT_FILE) {
        CPSStream* theStream = theObject.mValue.stream;
        bool theOpen = theStream && theStream->status() != StreamStatus::Closed;
        if (theOpen && theStream->mode() == StreamMode::Read && !isStandardStream(ioInterp.context(), theStream))
            theOpen = !theStream->atEOF();
        theOperands.pop();
        theOperands.pushBool(theOpen);
        return PSError::noerror;
    }
    if (theObject.type() != OT_STRING) return PSError::typecheck;
    if (!theObject.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
    std::string thePath;
    struct stat theInfo {};
    const PSError theError = findJobFile(ioInterp.context(), textOf(theObject), thePath, theInfo);
    if (theError != PSError::noerror && theError != PSError::undefinedfilename) return theError;
    const bool theFound = theError == PSError::noerror;
    if (theOperands.reserve(theFound ? 4 : 0) != PSError::noerror) return PSError::stackoverflow;
    theOperands.pop();
    if (theFound) {
        const auto theClamp = [](int64_t inValue) { return static_cast<int32_t>(std::min<int64_t>(inValue, INT32_MAX)); };
        // Pages are the file's 512-byte blocks; referenced is the last change, created the last status change.
        theOperands.pushInt(theClamp(theInfo.st_blocks));
        theOperands.pushInt(theClamp(theInfo.st_size));
        theOperands.pushInt(theClamp(theInfo.st_mtime));
        theOperands.pushInt(theClamp(theInfo.st_ctime));
    }
    theOperands.pushBool(theFound);
    return PSError::noerror;
}

// filenameforall (template, procedure, scratch).
PSError opFilenameforall(Interpreter& ioInterp, int) {
    const PSObject& theScratch = ioInterp.operand(0);
    const PSObject& theProcedure = ioInterp.operand(1);
    const PSObject& theTemplate = ioInterp.operand(2);
    if (!theTemplate.checkAccess(Access::ReadOnly) || !theScratch.checkAccess(Access::Unlimited)) return PSError::invalidaccess;
    std::vector<std::string> theNames;
    MV_TRY(listJobFiles(ioInterp.context(), textOf(theTemplate), theNames));
    for (const std::string& theName : theNames) {
        if (theName.size() > theScratch.mLen) return PSError::rangecheck;
    }
    return pushNameEnumFrame(ioInterp, theProcedure, theScratch, std::move(theNames), "filenameforall");
}

// writeobject (0: file object tag) and printobject (1: object tag, to the standard output): the object
// as the one top-level object of a binary object sequence in the current format, the tag (0 to 255,
// else rangecheck) in its record. undefined while the format is 0.
PSError opWriteobject(Interpreter& ioInterp, int inSubCode) {
    const int32_t theTag = truncatedInt(ioInterp.operand(0));
    if (theTag < 0 || theTag > 255) return PSError::rangecheck;
    const auto theFormat = static_cast<ObjectFormat>(objectFormat(ioInterp));
    if (theFormat == ObjectFormat::None) return PSError::undefined;
    CPSStream* theStream = &ioInterp.context().stdoutStream();
    if (inSubCode == 0) {
        MV_TRY(writableStream(ioInterp.operand(2), theStream));
    }
    return writeBinaryObjectSequence(ioInterp.context(), *theStream, &ioInterp.operand(1), 1, static_cast<uint8_t>(theTag),
                                     theFormat);
}

// stack: the operand stack in text form, topmost first.
PSError opStack(Interpreter& ioInterp, int) {
    ioInterp.operands().printAll(ioInterp.context().stdoutStream(), kPrintText);
    return PSError::noerror;
}

// run: the file runs as PostScript (opened for reading under the job's rules).
PSError opRun(Interpreter& ioInterp, int) {
    const PSObject& theName = ioInterp.operand(0);
    if (!theName.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
    const std::string theText(textOf(theName));
    const RootGuard theOperands(ioInterp.context(), &ioInterp.operand(0), 1);
    PSObject theFile;
    MV_TRY(openNamed(ioInterp, theText, "r", theFile));
    theFile.setExec(true);
    if (!ioInterp.pushExec(theFile)) return PSError::execstackoverflow;
    return PSError::noerror;
}

// stream (PDF): a file object over the data of the stream whose dictionary is on the stack.
PSError opStream(Interpreter& ioInterp, int) { return readPdfStream(ioInterp); }

constexpr OpSpec kSpecTwoStrings{2, {OT_STRING, OT_STRING}};
constexpr OpSpec kSpecFile{1, {OT_FILE}};
constexpr OpSpec kSpecAny{1, {OT_NULL}};
constexpr OpSpec kSpecToFile{2, {OT_NULL, OT_FILE}};
constexpr OpSpec kSpecStringFile{2, {OT_STRING, OT_FILE}};
constexpr OpSpec kSpecNone{0, {}};
constexpr OpSpec kSpecFilenameforall{3, {OT_STRING, OT_ARRAY, OT_STRING}};
constexpr OpSpec kSpecWriteobject{3, {OT_NUMBER, OT_NULL, OT_FILE}};
constexpr OpSpec kSpecPrintobject{2, {OT_NUMBER, OT_NULL}};

const OpEntry kEntries[] = {
    {"file", &kSpecTwoStrings, opFile, 0, kOpSystemDict},
    {"_fileFILE", &kSpecNumber, opHandle, 0, kOpSystemDict},
    {"renamefile", &kSpecTwoStrings, opFile, 2, kOpSystemDict},
    {"deletefile", &kSpecString, opFile, 3, kOpSystemDict},
    {"_execfilestopped", &kSpecNumber, opHandle, 1, kOpSystemDict},
    {"closefile", &kSpecFile, opFileOps, 0, kOpSystemDict},
    {"read", &kSpecFile, opFileOps, 1, kOpSystemDict},
    {"fileposition", &kSpecFile, opFileOps, 2, kOpSystemDict},
    {"flushfile", &kSpecFile, opFileOps, 3, kOpSystemDict},
    {"bytesavailable", &kSpecFile, opFileOps, 4, kOpSystemDict},
    {"resetfile", &kSpecFile, opFileOps, 5, kOpSystemDict},
    {"_setFileError", &kSpecFile, opFileOps, 6, kOpSystemDict},
    {"eexec", &kSpecAny, opEexec, 0, kOpSystemDict},
    {"cexec", &kSpecAny, opNothing, 0, kOpSystemDict},
    {"filter", nullptr, opFilter, 0, kOpSystemDict},
    {"print", &kSpecAny, opPrint, 0, kOpSystemDict},
    {"=", &kSpecAny, opPrint, 1, kOpSystemDict},
    {"==", &kSpecAny, opPrint, 2, kOpSystemDict},
    {"=only", &kSpecAny, opPrint, 3, kOpSystemDict},
    {"==only", &kSpecAny, opPrint, 4, kOpSystemDict},
    {"write", &kSpecToFile, opWrite, 0, kOpSystemDict},
    {"writestring", &kSpecToFile, opWrite, 1, kOpSystemDict},
    {"writehexstring", &kSpecToFile, opWrite, 2, kOpSystemDict},
    {"setfileposition", &kSpecToFile, opWrite, 3, kOpSystemDict},
    {"readline", &kSpecStringFile, opReadline, 0, kOpSystemDict},
    {"readhexstring", &kSpecStringFile, opReadline, 1, kOpSystemDict},
    {"currentfile", &kSpecNone, opCurrentfile, 0, kOpSystemDict},
    {"flush", &kSpecNone, opCurrentfile, 1, kOpSystemDict},
    {"status", nullptr, opStatus, 0, kOpSystemDict},
    {"filenameforall", &kSpecFilenameforall, opFilenameforall, 0, kOpSystemDict},
    {"writeobject", &kSpecWriteobject, opWriteobject, 0, kOpSystemDict},
    {"printobject", &kSpecPrintobject, opWriteobject, 1, kOpSystemDict},
    {"stream", nullptr, opStream, 0, kOpPDFDict},
};
constexpr int16_t kRows[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
static_assert(std::size(kRows) == std::size(kEntries));

const OpEntry kExtraEntries[] = {
    {"stack", nullptr, opStack, 0, kOpSystemDict},
    {"run", &kSpecString, opRun, 0, kOpSystemDict},
};

}  // namespace

const OpGroup kFileOps{kEntries, static_cast<int32_t>(std::size(kEntries)), 33, kRows};
const OpGroup kFileExtraOps{kExtraEntries, static_cast<int32_t>(std::size(kExtraEntries)), 2};
