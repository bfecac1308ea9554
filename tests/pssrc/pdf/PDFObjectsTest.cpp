// The PDF reader's core over small PDF files written here byte by byte: classic cross-reference tables
// and cross-reference streams, objects read by the scanner at their offsets, object streams, the page
// tree, indirect references, the resource stack, the stream keyword's bounds and the file-structure
// operators; hostile objects end in an error.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "pssrc/core/CPSStream.h"
#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/StringDataSource.h"
#include "pssrc/filter/AESFilter.h"
#include "pssrc/font/FontState.h"
#include "pssrc/font/ShowState.h"
#include "pssrc/gstate/GStateStack.h"
#include "pssrc/pdf/PDFPageTree.h"
#include "pssrc/pdf/PDFSecurityHandler.h"
#include "pssrc/pdf/PDFState.h"
#include "pssrc/pdf/XRefTable.h"
#include "tests/pssrc/support/RecordingDevice.h"

namespace {

// A PDF body: objects appended in order, their offsets remembered for the cross-reference data.
struct PDFBytes {
    std::string text = "%PDF-1.5\n";
    std::vector<std::pair<int, size_t>> offsets;

    PDFBytes& object(int inNumber, const std::string& inBody) {
        offsets.emplace_back(inNumber, text.size());
        text += std::to_string(inNumber) + " 0 obj\n" + inBody + "\nendobj\n";
        return *this;
    }
    PDFBytes& raw(const std::string& inText) {
        text += inText;
        return *this;
    }
    size_t offsetOf(int inNumber) const {
        for (const auto& [theNumber, theOffset] : offsets) {
            if (theNumber == inNumber) return theOffset;
        }
        return 0;
    }
    // A classic table of one subsection from 0 over the objects 1 .. inCount; its offset.
    size_t table(int inCount, const std::string& inTrailer) {
        const size_t theAt = text.size();
        text += "xref\n0 " + std::to_string(inCount + 1) + "\n0000000000 65535 f \n";
        for (int n = 1; n <= inCount; ++n) {
            char theLine[32];
            std::snprintf(theLine, sizeof theLine, "%010zu 00000 n \n", offsetOf(n));
            text += theLine;
        }
        text += "trailer\n" + inTrailer + "\nstartxref\n" + std::to_string(theAt) + "\n%%EOF\n";
        return theAt;
    }
};

// Big-endian bytes of a value.
std::string bytesOf(uint64_t inValue, int inWidth) {
    std::string theBytes;
    for (int i = inWidth - 1; i >= 0; --i) theBytes.push_back(static_cast<char>((inValue >> (8 * i)) & 0xFF));
    return theBytes;
}

// A context in PDF mode with a document open over the bytes.
class PDFReader {
public:
    explicit PDFReader(const std::string& inBytes, std::chrono::milliseconds inLimit = std::chrono::milliseconds(0))
        : context(limits(inLimit)), bytes(inBytes),
          source(new StringDataSource(context, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), StreamMode::Read,
                                      ExtLink::No)),
          xref(context, *source), state(context, xref, *source), tree(context) {
        context.setPdfMode(true);
        context.interpreter().beginJob();
        EXPECT_EQ(context.interpreter().beginPdfOperators(), PSError::noerror);
    }
    ~PDFReader() { context.setPdfMode(false); }

    static PSJobLimits limits(std::chrono::milliseconds inLimit) {
        PSJobLimits theLimits;
        theLimits.timeLimit = inLimit;
        return theLimits;
    }
    // The object of a number, generation 0: its printed form (==), or the load's error as "error N".
    std::string object(int32_t inNumber) {
        XRefEntry* theEntry = xref.findEntry(inNumber, 0);
        if (!theEntry) return "absent";
        PSObject theObject;
        const PSError theError = xref.load(*theEntry, theObject);
        if (theError != PSError::noerror) return "error " + std::to_string(static_cast<int>(theError));
        return printed(theObject);
    }
    std::string printed(const PSObject& inObject) {
        TextSink theText(context, "test");
        inObject.print(theText, inObject.type() == OT_STRING ? kPrintReport : kPrintElementsReport);
        return theText.text();
    }
    // Runs PostScript in the context: the error report, empty when it ran through.
    std::string run(const std::string& inProgram) {
        Interpreter& theInterp = context.interpreter();
        theInterp.beginJob();
        theInterp.runString(inProgram.c_str(), -1);
        return theInterp.failed() ? theInterp.errorText() : std::string();
    }
    // Reads the cross-reference section at the offset and pushes the resource dictionary (PostScript
    // text, kept as pageres) as the innermost resources: false when either fails.
    bool pushResources(size_t inSection, const std::string& inResources) {
        PSObject theTrailer, theResources;
        if (!xref.readSection(static_cast<int64_t>(inSection), theTrailer) || !run("/pageres " + inResources + " def").empty())
            return false;
        const PSObject theName = PSObject::nameFromString(context, PSObject::newStringFrom(context, "pageres", 7));
        if (context.interpreter().lookup(theName, theResources) != PSError::noerror) return false;
        state.pushResources(theResources);
        return true;
    }

    PSContext context;
    std::string bytes;
    std::unique_ptr<StringDataSource> source;
    XRefTable xref;
    PDFState state;
    PDFPageTree tree;
};

TEST(XRefTable, ClassicTablesFindTheNewestInUseDefinition) {
    PDFBytes theFile;
    theFile.object(1, "(one)").object(2, "(two)").object(3, "[1 0 R /x]");
    const size_t theFirst = theFile.table(3, "<< /Size 4 /Root 1 0 R >>");
    // An update: object 2 freed, object 3 redefined, and a table whose line for object 1 is malformed.
    theFile.object(3, "(three again)");
    const size_t theSecond = theFile.text.size();
    char theLine[64];
    theFile.raw("xref\n0 4\n0000000000 65535 f \nthis line is no entry\n0000000000 00001 f \n");
    std::snprintf(theLine, sizeof theLine, "%010zu 00000 n \n", theFile.offsets.back().second);
    theFile.raw(theLine);
    theFile.raw("trailer\n<< /Size 4 /Prev " + std::to_string(theFirst) + " >>\nstartxref\n" + std::to_string(theSecond) + "\n%%EOF\n");

    PDFReader r(theFile.text);
    PSObject theTrailer;
    ASSERT_TRUE(r.xref.readSection(static_cast<int64_t>(theSecond), theTrailer));
    EXPECT_EQ(r.printed(theTrailer), "<<\n/Size 4\n/Prev " + std::to_string(theFirst) + ">>\n");
    ASSERT_TRUE(r.xref.readSection(static_cast<int64_t>(theFirst), theTrailer));
    // A section read again ends the chain: Prev loops stop there.
    EXPECT_FALSE(r.xref.readSection(static_cast<int64_t>(theFirst), theTrailer));
    EXPECT_EQ(r.xref.sectionsRead().size(), 2u);

    const struct {
        int32_t number;
        const char* printed;
        const char* why;
    } kCases[] = {
        {1, "(one)", "malformed in the newest table: found in the older one"},
        {2, "(two)", "free in the newest table, in use in the older one"},
        {3, "(three again)", "the newest definition wins"},
        {4, "absent", "no table defines it"},
    };
    for (const auto& c : kCases) EXPECT_EQ(r.object(c.number), c.printed) << c.why;
}

TEST(XRefTable, MalformedEntryLineLeavesItsObjectUndefined) {
    PDFBytes theFile;
    theFile.object(1, "(one)").object(2, "(two)");
    const size_t theAt = theFile.text.size();
    char theLine[64];
    theFile.raw("xref\n0 3\n0000000000 65535 f \ngarbage\n");
    std::snprintf(theLine, sizeof theLine, "%010zu 00000 n \n", theFile.offsetOf(2));
    theFile.raw(std::string(theLine) + "trailer\n<< /Size 3 >>\n");
    PDFReader r(theFile.text);
    PSObject theTrailer;
    ASSERT_TRUE(r.xref.readSection(static_cast<int64_t>(theAt), theTrailer));
    EXPECT_EQ(r.object(1), "absent");
    EXPECT_EQ(r.object(2), "(two)");
}

// A cross-reference stream over the entries (type, field 2, field 3) with the widths and Index given.
std::string xrefStream(int inNumber, const int (&inWidths)[3], const std::string& inIndex,
                       const std::vector<std::array<uint64_t, 3>>& inEntries) {
    std::string theData;
    for (const auto& theEntry : inEntries) {
        for (int f = 0; f < 3; ++f) theData += bytesOf(theEntry[f], inWidths[f]);
    }
    return std::to_string(inNumber) + " 0 obj\n<< /Type /XRef /W [" + std::to_string(inWidths[0]) + " " +
           std::to_string(inWidths[1]) + " " + std::to_string(inWidths[2]) + "] " + inIndex + " /Length " +
           std::to_string(theData.size()) + " >>\nstream\n" + theData + "\nendstream\nendobj\n";
}

TEST(XRefTable, CrossReferenceStreams) {
    PDFBytes theFile;
    theFile.object(1, "(one)").object(2, "(two)").object(10, "(ten)").object(12, "(twelve)");
    const size_t theAt = theFile.text.size();
    // W [0 2 1]: no type field (all type 1), two-byte offsets, one-byte generations. Every Index pair
    // counts: 0-4 and 10-12.
    theFile.raw(xrefStream(20, {0, 2, 1}, "/Index [0 3 10 3]",
                           {{1, 0, 0}, {1, theFile.offsetOf(1), 0}, {1, theFile.offsetOf(2), 0},
                            {1, theFile.offsetOf(10), 0}, {1, 0, 7}, {1, theFile.offsetOf(12), 0}}));
    PDFReader r(theFile.text);
    PSObject theTrailer;
    ASSERT_TRUE(r.xref.readSection(static_cast<int64_t>(theAt), theTrailer));
    EXPECT_EQ(r.object(1), "(one)");
    EXPECT_EQ(r.object(2), "(two)");
    EXPECT_EQ(r.object(10), "(ten)") << "the second Index pair counts";
    EXPECT_EQ(r.object(12), "(twelve)");
    EXPECT_EQ(r.object(3), "absent");
    EXPECT_EQ(r.object(11), "absent") << "generation 7 does not match 0";
}

TEST(XRefTable, ObjectStreamsAndTheirRecursion) {
    PDFBytes theFile;
    const std::string theMembers = "7 0 8 6 (seven) [8 9]";
    theFile.object(5, "<< /Type /ObjStm /N 2 /First 8 /Length " + std::to_string(theMembers.size()) + " >>\nstream\n" +
                          theMembers + "\nendstream");
    // Object 6 claims to be a member of object stream 6 (itself), 9 of stream 99 (missing).
    const size_t theAt = theFile.text.size();
    theFile.raw(xrefStream(30, {1, 2, 1}, "/Index [5 5]",
                           {{1, theFile.offsetOf(5), 0}, {2, 6, 0}, {2, 5, 0}, {2, 5, 1}, {2, 99, 0}}));
    PDFReader r(theFile.text);
    PSObject theTrailer;
    ASSERT_TRUE(r.xref.readSection(static_cast<int64_t>(theAt), theTrailer));
    const std::string kIoError = "error " + std::to_string(static_cast<int>(PSError::ioerror));
    EXPECT_EQ(r.object(7), "(seven)");
    EXPECT_EQ(r.object(8), "[8 9]");
    EXPECT_EQ(r.object(6), kIoError) << "an object stream needed while it loads";
    EXPECT_EQ(r.object(9), kIoError) << "a missing object stream";
}

TEST(XRefTable, RebuiltFromAScan) {
    PDFBytes theFile;
    theFile.object(1, "(old)").object(1, "(new)").raw("trailer << /Root 1 0 R /Size 2 >>\n%%EOF\n");
    const size_t theTrailerAt = theFile.text.find("trailer");
    PDFReader r(theFile.text);
    PSObject theTrailer;
    ASSERT_TRUE(r.xref.rebuild({{1, 0, static_cast<int64_t>(theFile.offsets[0].second)},
                                {1, 0, static_cast<int64_t>(theFile.offsets[1].second)}},
                               static_cast<int64_t>(theTrailerAt), theTrailer));
    EXPECT_EQ(r.printed(theTrailer), "<<\n/Root --1 0 R (" + std::to_string(theFile.offsets[1].second) + ")--\n/Size 2>>\n");
    EXPECT_EQ(r.object(1), "(new)");
}

TEST(PDFObjects, ObjHeadsOnlyTheObjectBeingRead) {
    PDFBytes theFile;
    theFile.object(12, "(twelve)");
    const size_t theAt = theFile.table(0, "<< >>");
    // Object 13's entry points at object 12's text: its obj ends the read with nothing read.
    theFile.raw("xref\n12 2\n" + [&] {
        char theLines[64];
        std::snprintf(theLines, sizeof theLines, "%010zu 00000 n \n%010zu 00000 n \n", theFile.offsetOf(12), theFile.offsetOf(12));
        return std::string(theLines);
    }() + "trailer\n<< >>\n");
    PDFReader r(theFile.text);
    PSObject theTrailer;
    ASSERT_TRUE(r.xref.readSection(static_cast<int64_t>(theAt + theFile.text.substr(theAt).find("xref", 5)), theTrailer));
    EXPECT_EQ(r.object(12), "(twelve)");
    // Object 13's offset leads to object 12's header: the table is wrong there and object 13 missing.
    EXPECT_EQ(r.object(13), "error " + std::to_string(static_cast<int>(PSError::undefined)));
}

TEST(PDFObjects, IndirectReferences) {
    PDFBytes theFile;
    theFile.object(5, "<< /Self 5 0 R /Next [6 0 R 7 0 R] >>").object(6, "(six)");
    const size_t theAt = theFile.table(6, "<< /Size 7 >>");
    PDFReader r(theFile.text);
    PSObject theTrailer;
    ASSERT_TRUE(r.xref.readSection(static_cast<int64_t>(theAt), theTrailer));
    // R pushes a reference; an unknown one prints with offset -1 and resolves to undefined.
    EXPECT_EQ(r.run("10 0 R dup == type == 5.7 0 R =="), "");
    const std::string theOutput = r.context.takeOutput();
    EXPECT_EQ(theOutput, "--10 0 R (-1)--\nindirecttype\n--5 0 R (" + std::to_string(theFile.offsetOf(5)) + ")--\n");
    PSObject theRef = makeIndirectRef(r.context, 10, 0);
    EXPECT_EQ(resolvePDF(r.context, theRef), PSError::undefined);
    EXPECT_TRUE(makeIndirectRef(r.context, 10, 0).equals(makeIndirectRef(r.context, 11, 0))) << "unresolved ones are equal";
    EXPECT_FALSE(makeIndirectRef(r.context, 5, 0).equals(makeIndirectRef(r.context, 6, 0)));
    // resolveAll replaces every reference it reaches, a dictionary reaching itself included.
    PSObject theObject = makeIndirectRef(r.context, 5, 0);
    theObject.resolveAll(r.context);
    PSObject theNext, theSix;
    ASSERT_EQ(theObject.dictGetByName(r.context, "Next", theNext), PSError::noerror);
    ASSERT_EQ(theNext.get(0, theSix), PSError::noerror);
    EXPECT_EQ(r.printed(theSix), "(six)");
    EXPECT_EQ(theNext.get(1, theSix), PSError::noerror);
    EXPECT_EQ(theSix.type(), OT_INDIRECT) << "a reference that cannot be loaded stays";
}

TEST(PDFObjects, UndefinedNamesPassInPDFMode) {
    PDFReader r("%PDF-1.4\n");
    EXPECT_EQ(r.run("1 BX nosuchoperator EX 2 nosuchoperator /x /y BDC EMC 3 count"), "");
    EXPECT_EQ(r.printed(r.context.operands().top()), "3");
    r.context.setPdfMode(false);
    EXPECT_NE(r.run("nosuchoperator"), "") << "outside PDF mode an undefined name is an error";
}

TEST(PDFObjects, APDFStreamReachesThePDFOperatorsAlone) {
    PDFReader r("%PDF-1.4\n");
    // PostScript operators and unknown ones are passed over (the first with a message), and the operands
    // read since the last operator go with them, inside BX ... EX too; the syntax of arrays,
    // dictionaries and the three constants is PDF's too. A control byte is part of the keyword it
    // touches: "add\x017" is one unknown keyword.
    const std::string theContent = "1 2 add\x017 (x) 100 string pop [1 true null] << /a false >> BX 3 nosuch EX 4 _pwd 5";
    StringDataSource theStream(r.context, reinterpret_cast<const uint8_t*>(theContent.data()), theContent.size(), StreamMode::Read,
                               ExtLink::No);
    theStream.setPdfSyntax(true);
    PSObject theToken = PSObject::makeToken(&theStream);
    theToken.setExec(true);
    Interpreter& theInterp = r.context.interpreter();
    theInterp.beginJob();
    ASSERT_TRUE(theInterp.executeStopped(theToken));
    EXPECT_EQ(r.context.operands().depth(), 3);
    EXPECT_EQ(r.printed(r.context.operands().top(2)), "[1 true null]");
    EXPECT_EQ(r.printed(r.context.operands().top()), "5");
    EXPECT_EQ(r.context.lastMessage(), "Unknown operator '_pwd' in PDF content: passed over");
    r.context.operands().clear();
}

TEST(PDFObjects, NamesDecodeTheirEscapesInPDFMode) {
    PDFReader r("%PDF-1.4\n");
    // The first byte escaped as well as later ones; a "#" without two hex digits stays as it stands, and
    // the space or delimiter after a malformed escape still ends the name; #00 is a byte of the name.
    EXPECT_EQ(r.run("/#49m3 == /A#42#43 == /a#zz == /Im#1 == /Im# == /Im#2/x == /F#001 length =="), "");
    EXPECT_EQ(r.context.takeOutput(), "/Im3\n/ABC\n/a#zz\n/Im#1\n/Im#\n/x\n3\n");
}

// A PDF name holds every byte that is neither PDF white space nor a delimiter: the raw UTF-8 of a font
// name (bytes 128-159 among them, which PostScript reads as binary tokens), 127 and control bytes stay
// in the name, and the dictionary around it reads on; in a content stream too.
TEST(PDFObjects, NamesHoldRawBytes) {
    const std::string kFontName = "ABCDEE+\xe5\xae\x8b\xe4\xbd\x93,Bold";
    const std::string kKey = "K\x7f\x01\x80\x9f\xff";
    PDFBytes theFile;
    theFile.object(5, "<< /BaseFont /" + kFontName + " /Subtype /TrueType /" + kKey + " 1 >>");
    const size_t theAt = theFile.table(5, "<< /Size 6 >>");
    PDFReader r(theFile.text);
    r.source->setPdfSyntax(true);  // as the document reads its file
    PSObject theTrailer, theDict, theValue;
    ASSERT_TRUE(r.xref.readSection(static_cast<int64_t>(theAt), theTrailer));
    XRefEntry* theEntry = r.xref.findEntry(5, 0);
    ASSERT_NE(theEntry, nullptr);
    ASSERT_EQ(r.xref.load(*theEntry, theDict), PSError::noerror);
    ASSERT_EQ(theDict.type(), OT_DICT);
    const auto nameText = [](const PSObject& inName) {
        char theText[64];
        return inName.type() == OT_NAME ? std::string(theText, inName.getNameText(theText, sizeof theText)) : std::string();
    };
    ASSERT_EQ(theDict.dictGetByName(r.context, "BaseFont", theValue), PSError::noerror);
    EXPECT_EQ(nameText(theValue), kFontName);
    ASSERT_EQ(theDict.dictGetByName(r.context, "Subtype", theValue), PSError::noerror);
    EXPECT_EQ(nameText(theValue), "TrueType");
    ASSERT_EQ(theDict.dictGetByName(r.context, kKey.c_str(), theValue), PSError::noerror);
    EXPECT_EQ(r.printed(theValue), "1");

    const std::string theContent = "/" + kFontName + " /" + kKey + "\t/A\x0c/B";
    StringDataSource theStream(r.context, reinterpret_cast<const uint8_t*>(theContent.data()), theContent.size(), StreamMode::Read,
                               ExtLink::No);
    theStream.setPdfSyntax(true);
    PSObject theToken = PSObject::makeToken(&theStream);
    theToken.setExec(true);
    r.context.interpreter().beginJob();
    ASSERT_TRUE(r.context.interpreter().executeStopped(theToken));
    ASSERT_EQ(r.context.operands().depth(), 4);
    EXPECT_EQ(nameText(r.context.operands().top(3)), kFontName);
    EXPECT_EQ(nameText(r.context.operands().top(2)), kKey);
    EXPECT_EQ(nameText(r.context.operands().top(1)), "A");
    r.context.operands().clear();
}

TEST(XRefTable, ObjectStreamMembersThatRunTogetherOrCannotBeReadLeaveTheOthers) {
    const struct {
        const char* what;
        const char* members;  // the header's pairs (7, 8 and 9), then the members
        int first;
        const char* expected[3];  // objects 7, 8 and 9
    } kCases[] = {
        // Each member is then read from its offset up to the next member's.
        {"7 and 8 run into each other", "7 0 8 4 9 9 12345678 (nine)", 12, {"1234", "5678", "(nine)"}},
        {"8 is no object (>> and ] without their marks)", "7 0 8 6 9 11 (one) >> ] (nine)", 13, {"(one)", "null", "(nine)"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        PDFBytes theFile;
        const std::string theMembers = c.members;
        theFile.object(5, "<< /Type /ObjStm /N 3 /First " + std::to_string(c.first) + " /Length " + std::to_string(theMembers.size()) +
                              " >>\nstream\n" + theMembers + "\nendstream");
        const size_t theAt = theFile.text.size();
        theFile.raw(xrefStream(30, {1, 2, 1}, "/Index [5 5]", {{1, theFile.offsetOf(5), 0}, {0, 0, 0}, {2, 5, 0}, {2, 5, 1}, {2, 5, 2}}));
        PDFReader r(theFile.text);
        PSObject theTrailer;
        ASSERT_TRUE(r.xref.readSection(static_cast<int64_t>(theAt), theTrailer));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(r.object(7 + i), c.expected[i]);
    }
}

// What object 1 of a file holding only it, a stream, reads as (its first 64 bytes), and the reader's last
// message.
struct StreamRead {
    bool loaded = false;
    std::string bytes;
    std::string message;
};
StreamRead readStream(const std::string& inObject) {
    PDFBytes theFile;
    theFile.object(1, inObject);
    const size_t theAt = theFile.table(1, "<< /Size 2 >>");
    PDFReader r(theFile.text);
    PSObject theTrailer, theStream, theDict, theData;
    StreamRead theRead;
    XRefEntry* theEntry = r.xref.readSection(static_cast<int64_t>(theAt), theTrailer) ? r.xref.findEntry(1, 0) : nullptr;
    if (theEntry && r.xref.load(*theEntry, theStream) == PSError::noerror && getStreamDict(theStream, theDict, theData) == 2) {
        theRead.loaded = true;
        uint8_t theBytes[64];
        theRead.bytes.assign(reinterpret_cast<char*>(theBytes), theData.mValue.stream->readBytes(theBytes, sizeof theBytes));
    }
    theRead.message = r.context.lastMessage();
    return theRead;
}

TEST(PDFObjects, StreamLengthIsBoundedByTheData) {
    const std::string theData = "0123456789";
    const struct {
        std::string length;
        const char* why;
    } kCases[] = {
        {"/Length 10", "a true Length"},
        {"/Length 2147483647", "a Length past the end of the file"},
        {"/Length 4", "a Length that does not end at endstream"},
        {"/Length 1 0 R", "a Length referring to its own stream"},
        {"/Length 9 0 R", "a Length referring to a missing object"},
        {"/Length ()", "a Length that is no number"},
        {"", "no Length"},
    };
    for (const auto& c : kCases) EXPECT_EQ(readStream("<< " + c.length + " >>\nstream\n" + theData + "\nendstream").bytes, theData) << c.why;
}

// A stream whose data lies in another file (/F) never opens it: the stream reads as empty, its own bytes
// and filters passed over, and the reader warns.
TEST(PDFObjects, AStreamInAnExternalFileReadsAsEmpty) {
    for (const std::string theEntries : {"/Length 4 /F (/etc/passwd)", "/Length 4 /F << /F (/etc/passwd) >> /FFilter /AHx /Filter /AHx"}) {
        SCOPED_TRACE(theEntries);
        const StreamRead theRead = readStream("<< " + theEntries + " >>\nstream\nabcd\nendstream");
        EXPECT_TRUE(theRead.loaded);
        EXPECT_EQ(theRead.bytes, "");
        EXPECT_EQ(theRead.message, "PDF stream data in an external file is not read\n");
    }
}

TEST(PDFObjects, HostileObjectsEndInAnError) {
    const struct {
        const char* body;
        const char* why;
    } kCases[] = {
        {"(/etc/passwd) (r) file", "file"},
        {"(/tmp/x) deletefile", "deletefile"},
        {"{} loop", "an endless loop (the deadline ends it)"},
    };
    for (const auto& c : kCases) {
        PDFBytes theFile;
        theFile.object(1, c.body);
        const size_t theAt = theFile.table(1, "<< /Size 2 >>");
        PDFReader r(theFile.text, std::chrono::milliseconds(500));
        PSObject theTrailer;
        ASSERT_TRUE(r.xref.readSection(static_cast<int64_t>(theAt), theTrailer));
        const std::string theResult = r.object(1);
        EXPECT_EQ(theResult.rfind("error", 0), 0u) << c.why << ": " << theResult;
    }
}

// Pages: a root of Count 3 over a page and a node of two pages, the MediaBox on the root.
PDFBytes pageTree(const std::string& inExtraKids = "", const std::string& inExtraObjects = "") {
    PDFBytes theFile;
    theFile.object(1, "<< /Type /Pages /Count 3 /Kids [2 0 R 3 0 R" + inExtraKids + "] /MediaBox [0 0 10 20] >>")
        .object(2, "<< /Type /Page /Parent 1 0 R /Tag (p1) >>")
        .object(3, "<< /Type /Pages /Parent 1 0 R /Count 2 /Kids [4 0 R 5 0 R] /Rotate 90 >>")
        .object(4, "<< /Type /Page /Parent 3 0 R /Tag (p2) /MediaBox [0 0 5 5] >>")
        .object(5, "<< /Type /Page /Parent 3 0 R /Tag (p3) >>");
    theFile.raw(inExtraObjects);
    return theFile;
}

TEST(PDFPageTree, PagesAndInheritedKeys) {
    PDFBytes theFile = pageTree();
    const size_t theAt = theFile.table(5, "<< /Size 6 >>");
    PDFReader r(theFile.text);
    PSObject theTrailer, theRoot;
    ASSERT_TRUE(r.xref.readSection(static_cast<int64_t>(theAt), theTrailer));
    theRoot = makeIndirectRef(r.context, 1, 0);
    ASSERT_EQ(resolvePDF(r.context, theRoot), PSError::noerror);
    ASSERT_EQ(r.tree.open(theRoot), PSError::noerror);
    EXPECT_EQ(r.tree.count(), 3);
    const struct {
        int32_t page;
        const char* tag;
        const char* mediaBox;
        const char* rotate;
    } kCases[] = {
        {1, "(p1)", "[0 0 10 20]", "none"},
        {2, "(p2)", "[0 0 5 5]", "90"},
        {3, "(p3)", "[0 0 10 20]", "90"},
    };
    for (const auto& c : kCases) {
        PSObject thePage, theValue;
        ASSERT_TRUE(r.tree.findPage(c.page, thePage)) << c.page;
        EXPECT_TRUE(r.tree.inheritedByKey(c.page, "Tag", theValue));
        EXPECT_EQ(r.printed(theValue), c.tag);
        EXPECT_TRUE(r.tree.inheritedByKey(c.page, "MediaBox", theValue));
        EXPECT_EQ(r.printed(theValue), c.mediaBox) << c.page;
        EXPECT_EQ(r.tree.inheritedByKey(c.page, "Rotate", theValue) ? r.printed(theValue) : "none", c.rotate) << c.page;
    }
    PSObject thePage;
    EXPECT_FALSE(r.tree.findPage(0, thePage));
    EXPECT_FALSE(r.tree.findPage(4, thePage));
}

TEST(PDFPageTree, CyclesAndDepthEndTheDescent) {
    // A kid that is the root itself (a cycle), and a chain of 101 nodes.
    std::string theChain;
    for (int n = 10; n < 111; ++n) {
        theChain += std::to_string(n) + " 0 obj\n<< /Type /Pages /Count 1 /Kids [" + std::to_string(n + 1) + " 0 R] >>\nendobj\n";
    }
    theChain += "111 0 obj\n<< /Type /Page >>\nendobj\n";
    PDFBytes theFile;
    theFile.object(1, "<< /Type /Pages /Count 3 /Kids [1 0 R 2 0 R 10 0 R] >>").object(2, "<< /Type /Page >>");
    // A table over the chain's offsets.
    const size_t theChainAt = theFile.text.size();
    theFile.raw(theChain);
    const size_t theAt = theFile.text.size();
    std::string theTable = "xref\n1 2\n";
    char theLine[32];
    for (int n : {1, 2}) {
        std::snprintf(theLine, sizeof theLine, "%010zu 00000 n \n", theFile.offsetOf(n));
        theTable += theLine;
    }
    theTable += "10 102\n";
    for (size_t theOffset = theChainAt; theOffset < theAt; theOffset = theFile.text.find("endobj\n", theOffset) + 7) {
        std::snprintf(theLine, sizeof theLine, "%010zu 00000 n \n", theOffset);
        theTable += theLine;
    }
    theFile.raw(theTable + "trailer\n<< >>\n");
    PDFReader r(theFile.text);
    PSObject theTrailer;
    ASSERT_TRUE(r.xref.readSection(static_cast<int64_t>(theAt), theTrailer));
    PSObject theRoot = makeIndirectRef(r.context, 1, 0);
    ASSERT_EQ(resolvePDF(r.context, theRoot), PSError::noerror);
    ASSERT_EQ(r.tree.open(theRoot), PSError::noerror);
    PSObject thePage;
    // The root as its own kid holds no pages: page 1 is object 2.
    ASSERT_TRUE(r.tree.findPage(1, thePage));
    EXPECT_EQ(r.printed(thePage), "<<\n/Type /Page>>\n");
    EXPECT_FALSE(r.tree.findPage(2, thePage)) << "the page 102 levels down is not reached";
}

TEST(PDFState, InnermostResourcesWin) {
    PDFBytes theFile = pageTree();
    theFile.object(6, "<< /Font << /F1 (page font) /F2 (page F2) >> >>");
    theFile.text.replace(theFile.text.find("/MediaBox [0 0 10 20]"), 0, "/Resources 6 0 R ");
    // The offsets after the insertion moved: write the table from the final offsets.
    PDFBytes theFixed;
    theFixed.text = theFile.text;
    for (auto& [n, o] : theFile.offsets) theFixed.offsets.emplace_back(n, theFile.text.find(std::to_string(n) + " 0 obj\n"));
    const size_t theAt = theFixed.table(6, "<< >>");
    PDFReader r(theFixed.text);
    PSObject theTrailer;
    ASSERT_TRUE(r.xref.readSection(static_cast<int64_t>(theAt), theTrailer));
    PSObject theRoot = makeIndirectRef(r.context, 1, 0);
    ASSERT_EQ(resolvePDF(r.context, theRoot), PSError::noerror);
    ASSERT_EQ(r.tree.open(theRoot), PSError::noerror);
    r.state.setPage(&r.tree, 3);
    ASSERT_EQ(r.run("/formres << /Font << /F1 (form font) >> >> def"), "");
    PSObject theForm, theFont;
    ASSERT_EQ(r.context.interpreter().lookup(PSObject::nameFromString(r.context, PSObject::newStringFrom(r.context, "formres", 7)),
                                             theForm),
              PSError::noerror);
    Interpreter& theInterp = r.context.interpreter();
    PSObject theF1 = PSObject::nameFromString(r.context, PSObject::newStringFrom(r.context, "F1", 2));
    PSObject theF2 = PSObject::nameFromString(r.context, PSObject::newStringFrom(r.context, "F2", 2));
    EXPECT_EQ(r.state.pushResources(theForm), 1);
    ASSERT_EQ(theInterp.findPdfResource("Font", theF1, theFont), PSError::noerror);
    EXPECT_EQ(r.printed(theFont), "(form font)");
    ASSERT_EQ(theInterp.findPdfResource("Font", theF2, theFont), PSError::noerror);
    EXPECT_EQ(r.printed(theFont), "(page F2)") << "a name the form lacks comes from the page";
    EXPECT_EQ(r.state.popResources(), 1);
    ASSERT_EQ(theInterp.findPdfResource("Font", theF1, theFont), PSError::noerror);
    EXPECT_EQ(r.printed(theFont), "(page font)");
    EXPECT_EQ(r.state.popResources(), 0) << "popping an empty stack";
    EXPECT_EQ(theInterp.findPdfResource("XObject", theF1, theFont), PSError::undefined);
}

TEST(PDFText, TdAfterTmAndTheTextParameters) {
    PDFReader r("%PDF-1.4\n");
    ASSERT_EQ(r.run("BT 2 0 0 2 0 0 Tm 10 20 Td"), "");
    const FontState::TextObject* theText = FontState::of(r.context).currentTextObject();
    ASSERT_NE(theText, nullptr);
    EXPECT_DOUBLE_EQ(theText->lineMatrix.e, 20);
    EXPECT_DOUBLE_EQ(theText->lineMatrix.f, 40);
    DevGState& theState = currentGState(r.context).uniqueDev();
    theState.fontSize = 0;
    theState.horizScaling = 0.5;
    theState.textRise = 3;
    const QPSMatrix theMatrix = textParamsMatrix(theState);
    EXPECT_DOUBLE_EQ(theMatrix.a, 0.5) << "size 0 is taken as 1";
    EXPECT_DOUBLE_EQ(theMatrix.d, 1);
    EXPECT_DOUBLE_EQ(theMatrix.f, 3);
}

}  // namespace

namespace {

TEST(PDFOperators, DoDrawsFormsAndImagesOnly) {
    const std::string theForm = "0 0 10 10 re f /Fm1 Do";
    PDFBytes theFile;
    theFile.object(1, "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Matrix [2 0 0 2 0 0] /Resources "
                      "<< /XObject << /Fm1 1 0 R >> >> /Length " + std::to_string(theForm.size()) + " >>\nstream\n" + theForm +
                          "\nendstream")
        .object(2, "<< /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Length 1 >>\nstream\n"
                   "\x80\nendstream")
        .object(3, "<< /Subtype /PS /Length 0 >>\nstream\n\nendstream");
    const size_t theAt = theFile.table(3, "<< /Size 4 >>");
    PDFReader r(theFile.text);
    const auto theDevice = makeRef<RecordingDevice>(&r.context);
    r.context.setDevice(theDevice.get());
    ASSERT_EQ(r.run("[1 0 0 1 0 0] setmatrix"), "");
    ASSERT_TRUE(r.pushResources(theAt, "<< /XObject << /Fm1 1 0 R /Im1 2 0 R /P 3 0 R >> >>"));
    theDevice->calls.clear();
    // The form draws itself once more inside: passed over. A PostScript XObject and a missing name draw nothing.
    EXPECT_EQ(r.run("/Fm1 Do /Im1 Do /P Do /Missing Do"), "");
    EXPECT_EQ(theDevice->callsOf(RecordingDevice::Kind::Fill).size(), 1u);
    EXPECT_EQ(theDevice->callsOf(RecordingDevice::Kind::PaintImage).size(), 1u);
    ASSERT_FALSE(theDevice->calls.empty());
    const std::string theCalls = theDevice->describe();
    // The form clips to its BBox first, then fills under its matrix.
    const size_t theFill = theCalls.find("fill ");
    ASSERT_NE(theFill, std::string::npos);
    EXPECT_EQ(theCalls.substr(theFill, theCalls.find('\n', theFill) - theFill), "fill 5 [0] 0 0 20 20")
        << "under the form matrix";
    r.context.setDevice(nullptr);
}

// An image whose filters, or whose mask's, cannot be made (parameters a filter refuses, a Filter that
// is no name) is passed over with a message; the content goes on and draws.
TEST(PDFOperators, ImagesWhoseFiltersCannotBeMadeAreSkipped) {
    const std::string theImage = "<< /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Length 1";
    const std::string theData = " >>\nstream\n\x80\nendstream";
    PDFBytes theFile;
    theFile.object(1, theImage + " /Filter /FlateDecode /DecodeParms << /Predictor 12 /BitsPerComponent 3 >>" + theData)
        .object(2, theImage + " /Filter /CCITTFaxDecode /DecodeParms << /K /Bad >>" + theData)
        .object(3, theImage + " /Filter 5" + theData)
        .object(4, theImage + " /SMask 5 0 R" + theData)
        .object(5, theImage + " /Filter [/AHx 7]" + theData)
        .object(6, theImage + theData);
    const size_t theAt = theFile.table(6, "<< /Size 7 >>");
    PDFReader r(theFile.text);
    const auto theDevice = makeRef<RecordingDevice>(&r.context);
    r.context.setDevice(theDevice.get());
    std::vector<std::string> theMessages;
    r.context.setNotify([&theMessages](const std::string& inMessage) { theMessages.push_back(inMessage); });
    ASSERT_TRUE(r.pushResources(theAt, "<< /XObject << /Im1 1 0 R /Im2 2 0 R /Im3 3 0 R /Im4 4 0 R /Im6 6 0 R >> >>"));
    theDevice->calls.clear();
    EXPECT_EQ(r.run("/Im1 Do /Im2 Do /Im3 Do /Im4 Do /Im6 Do 0 0 1 1 re f"), "");
    EXPECT_EQ(theDevice->callsOf(RecordingDevice::Kind::PaintImage).size(), 1u) << "the good image alone";
    EXPECT_TRUE(theDevice->callsOf(RecordingDevice::Kind::PaintMaskedImage).empty());
    EXPECT_EQ(theDevice->callsOf(RecordingDevice::Kind::Fill).size(), 1u);
    const std::vector<std::string> kWanted = {
        "An image's filters cannot be made (/unregistered): the image is skipped",
        "An image's filters cannot be made (/unregistered): the image is skipped",
        "An image's filters cannot be made (/typecheck): the image is skipped",
        "An image's filters cannot be made (/typecheck): the image is skipped",
    };
    EXPECT_EQ(theMessages, kWanted);
    r.context.setNotify(nullptr);
    r.context.setDevice(nullptr);
}

}  // namespace

namespace {

// Strings and streams of an encrypted file (the security handler's qpdf-made fixtures) read decrypted.
TEST(PDFObjects, EncryptedStringsAndStreamsReadDecrypted) {
    for (const char* theName : {"rc4-40", "rc4-128", "aes-128", "aes-256", "aes-256-r5"}) {
        std::ifstream theIn(std::string(MV_SOURCE_DIR) + "/tests/pssrc/pdf/encrypted/" + theName + ".pdf", std::ios::binary);
        const std::string theBytes((std::istreambuf_iterator<char>(theIn)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(theBytes.empty()) << theName;
        PDFReader r(theBytes);
        PSObject theTrailer;
        const size_t theStart = theBytes.rfind("startxref");
        ASSERT_TRUE(r.xref.readSection(std::stoll(theBytes.substr(theStart + 9, 20)), theTrailer)) << theName;
        PSObject theEncrypt, theID;
        ASSERT_EQ(theTrailer.dictGetByName(r.context, "Encrypt", theEncrypt), PSError::noerror);
        ASSERT_EQ(resolvePDF(r.context, theEncrypt), PSError::noerror);
        ASSERT_EQ(theTrailer.dictGetByName(r.context, "ID", theID), PSError::noerror);
        PDFSecurityHandler theSecurity(r.context, theEncrypt, theID);
        ASSERT_EQ(theSecurity.setUserPassword("user", 4), 1) << theName;
        r.state.security = &theSecurity;
        EXPECT_EQ(r.object(2), "<<\n/Title (Secret title)>>\n") << theName;
        PSObject theContents = makeIndirectRef(r.context, 5, 0), theDict, theFile;
        ASSERT_EQ(resolvePDF(r.context, theContents), PSError::noerror);
        ASSERT_EQ(getStreamDict(theContents, theDict, theFile), 2);
        uint8_t theData[128];
        const size_t theCount = theFile.mValue.stream->readBytes(theData, sizeof theData);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(theData), theCount),
                  "BT /F1 24 Tf 72 700 Td (Hello, encrypted world) Tj ET\n") << theName;
        r.state.security = nullptr;
    }
}

// AES strings come out shorter than they went in (no IV, no padding), in every entry of a dictionary
// (one large enough to be indexed) and in arrays; strings too short for a block come out empty, and a
// last byte that is no padding leaves the block whole.
TEST(PDFObjects, AESStringsShrinkInPlace) {
    // The handler's context is one of its own: it keeps copies of what it reads.
    PDFBytes theFile;
    PDFReader r(theFile.text);
    ASSERT_EQ(r.run("<< /Filter /Standard /V 4 /R 4 /P -4 /O <00> /U <00> /CF << /StdCF << /CFM /AESV2 >> >> "
                    "/StmF /StdCF /StrF /StdCF >> [<0123456789abcdef0123456789abcdef>]"),
              "");
    ObjStack& theOperands = r.context.operands();
    ASSERT_GE(theOperands.depth(), 2);
    PDFSecurityHandler theSecurity(r.context, theOperands.top(1), theOperands.top(0));
    theOperands.pop(2);
    ASSERT_TRUE(theSecurity.supported());
    uint8_t theKey[PDFSecurityHandler::kMaxKeyBytes];
    ASSERT_EQ(theSecurity.objectKey(theKey, 1, 0, PDFSecurityHandler::Method::kAES128), 16);
    AESCipher theCipher;
    ASSERT_TRUE(theCipher.setKey(theKey, 16));
    // The IV, then the text (padded unless asked not to) encrypted, in hexadecimal.
    const auto encrypted = [&](const std::string& inText, bool inPad = true) {
        std::string theBytes = inText;
        if (inPad) theBytes.append(16 - inText.size() % 16, static_cast<char>(16 - inText.size() % 16));
        uint8_t theIV[16];
        for (uint8_t i = 0; i < 16; ++i) theIV[i] = static_cast<uint8_t>(i * 17);
        std::string theData(reinterpret_cast<const char*>(theIV), 16);
        theCipher.encrypt(theIV, reinterpret_cast<uint8_t*>(theBytes.data()), theBytes.size());
        theData += theBytes;
        std::string theHex = "<";
        for (const unsigned char c : theData) {
            char theDigits[3];
            std::snprintf(theDigits, sizeof theDigits, "%02x", c);
            theHex += theDigits;
        }
        return theHex + ">";
    };
    constexpr int kEntries = 12;
    std::string theDict = "<< /Array [" + encrypted("in an array") + " " + encrypted("").substr(0, 33) + "> <0102030405> " +
                          encrypted("0123456789abcdez", false) + "]";
    for (int i = 0; i < kEntries; ++i) theDict += " /K" + std::to_string(i) + " " + encrypted("value " + std::to_string(i));
    theFile.object(1, theDict + " >>");
    const size_t theTable = theFile.table(1, "<< /Size 2 >>");
    PDFReader theReader(theFile.text);
    PSObject theTrailer;
    ASSERT_TRUE(theReader.xref.readSection(static_cast<int64_t>(theTable), theTrailer));
    theReader.state.security = &theSecurity;
    XRefEntry* theEntry = theReader.xref.findEntry(1, 0);
    ASSERT_TRUE(theEntry);
    PSObject theObject;
    ASSERT_EQ(theReader.xref.load(*theEntry, theObject), PSError::noerror);
    theReader.state.security = nullptr;
    ASSERT_EQ(theObject.type(), OT_DICT);
    const auto text = [](const PSObject& inString) {
        return inString.type() == OT_STRING ? std::string(reinterpret_cast<const char*>(inString.mValue.bytes), inString.mLen)
                                            : std::string("no string");
    };
    for (int i = 0; i < kEntries; ++i) {
        PSObject theValue;
        const std::string theName = "K" + std::to_string(i);
        ASSERT_EQ(theObject.dictGetByName(theReader.context, theName.c_str(), theValue), PSError::noerror) << theName;
        EXPECT_EQ(text(theValue), "value " + std::to_string(i)) << theName;
    }
    PSObject theArray;
    ASSERT_EQ(theObject.dictGetByName(theReader.context, "Array", theArray), PSError::noerror);
    ASSERT_EQ(theArray.type(), OT_ARRAY);
    // The last string has no padding: its only block is no data, and the document's data is damaged.
    const std::string kExpected[] = {"in an array", "", "", ""};
    ASSERT_EQ(theArray.mLen, 4);
    for (int32_t i = 0; i < 4; ++i) {
        PSObject theElement;
        ASSERT_EQ(theArray.get(i, theElement), PSError::noerror);
        EXPECT_EQ(text(theElement), kExpected[i]) << i;
    }
    EXPECT_EQ(theReader.context.dataDamage(), "Damaged AES data: padding out of range");
}

}  // namespace
