// Binary object sequences as printobject, writeobject and the binary error report write them: the
// bytes against Ghostscript's for a table of objects in the four formats, and what Ghostscript cannot
// show (writeobject's file checks).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>

#include "pssrc/core/CPSStream.h"
#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "tests/pssrc/ops/RunBoth.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

// One row is one program fragment, run under both interpreters by buildProgram and looked up again
// by its name. Names therefore have to be unique and free of '|', which ends the name in the
// output.
struct WriteCase {
    const char* name;
    int format;
    const char* object;  // program text leaving the object
    // Kept as program text, not a number, so that rows can also give tags such as 256, -1 and 1.9.
    const char* tag;
    // null: Ghostscript's bytes hold. Else our bytes in hexadecimal or ERR:name; hexadecimal ending in
    // "...": our first bytes, the rest as Ghostscript's.
    const char* ours;
    // Shown only when the comparison fails; it takes no part in the comparison.
    const char* difference;  // why ours differs
};

// Rows with this reason have 9000 entries of 8 bytes each, 72000 bytes, more than the 16-bit
// length of a normal header can hold. Their "8000..." or "8100..." pins the first two bytes;
// Ghostscript's output supplies the rest.
constexpr char kExtendedHeader[] =
    "Ghostscript writes the bytes 01 32 in place of the token byte and the 0 that start the extended header";

// The nesting limit is pinned from both sides: nested_20 has to match Ghostscript's bytes, while
// nested_21, one level more, has to end in limitcheck.
const WriteCase kWriteCases[] = {
    {"string", 1, "(xyz)", "0", nullptr, nullptr},
    {"string_empty", 1, "()", "0", nullptr, nullptr},
    {"string_exec", 2, "(ab) cvx", "9", nullptr, nullptr},
    {"integers", 1, "[0 1 -1 2147483647 -2147483648 65536]", "0", nullptr, nullptr},
    {"integers_low", 2, "[0 1 -1 2147483647 -2147483648 65536]", "0", nullptr, nullptr},
    {"reals_ieee_high", 1, "[1.5 -0.25 3.0e30 0.0]", "0", nullptr, nullptr},
    {"reals_ieee_low", 2, "[1.5 -0.25 3.0e30 0.0]", "0", nullptr, nullptr},
    {"reals_native_high", 3, "[1.5 -0.25]", "0", nullptr, nullptr},
    {"reals_native_low", 4, "[1.5 -0.25]", "0", nullptr, nullptr},
    {"booleans_null_mark", 1, "[true false null mark]", "0", nullptr, nullptr},
    {"names", 1, "[/lit /exe cvx () cvn /add]", "0", nullptr, nullptr},
    {"names_low", 4, "[/lit /exe cvx]", "3", nullptr, nullptr},
    {"procedure", 1, "{ 1 2 add (s) }", "0", nullptr, nullptr},
    {"tag", 2, "(abc) 3.5 /x [1 2] 4 array astore", "7", nullptr, nullptr},
    {"tag_255", 1, "42", "255", nullptr, nullptr},
    {"nested_order", 1, "[1 [2 (s) [3 (t)] (u)] (v) [4]]", "0", nullptr, nullptr},
    {"nested_empty", 3, "[[] [[]] ()]", "0", nullptr, nullptr},
    {"nested_20", 1, "[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]", "0", nullptr, nullptr},
    {"shared_subarray", 1, "[1 2] dup 2 array astore", "0", nullptr, nullptr},
    {"extended_header", 1, "[ 9000 { 7 } repeat ]", "0", "8000...", kExtendedHeader},
    {"extended_header_low", 2, "[ 9000 { (a) } repeat ]", "0", "8100...", kExtendedHeader},
    {"format_0", 0, "1", "0", nullptr, nullptr},
    {"tag_range_high", 1, "1", "256", nullptr, nullptr},
    {"tag_range_low", 1, "1", "-1", nullptr, nullptr},
    {"tag_real", 1, "(q)", "1.9", "8001000d050100010000000871", "a tag given as a real is truncated, as numbers are where integers are meant"},
    {"dict", 1, "1 dict", "0", nullptr, nullptr},
    {"dict_nested", 1, "[1 1 dict]", "0", nullptr, nullptr},
    {"operator", 1, "/add load", "0", "ERR:typecheck",
     "an operator has no record type: typecheck, as for any other type (Ghostscript: undefined)"},
    {"noaccess_string", 1, "(ab) noaccess", "0", nullptr, nullptr},
    {"noaccess_array", 1, "[1 2] noaccess", "0", nullptr, nullptr},
    {"nested_21", 1, "[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]", "0", "ERR:limitcheck",
     "arrays nested deeper than 20 levels are limitcheck"},
    {"self_containing", 1, "[1 2] dup dup 0 exch put", "0", "ERR:limitcheck",
     "an array that contains itself is limitcheck, as nesting beyond 20 levels"},
};

// Each case writes "name|", then the sequence or ERR:errorname, then the end mark.
constexpr char kEndMark[] = "#END#\n";

// All cases go into one program, so each interpreter starts once. Every case begins with clear and
// its own setobjectformat, so neither operands left by a failed case nor the format of the last
// one reach the next.
std::string buildProgram() {
    std::ostringstream theProgram;
    for (const WriteCase& theCase : kWriteCases) {
        theProgram << "clear (" << theCase.name << "|) print " << theCase.format << " setobjectformat\n"
                   << "{ " << theCase.object << " " << theCase.tag << " printobject } stopped "
                   << "{ (ERR:) print $error /errorname get 100 string cvs print } if (#END#\\n) print\n";
    }
    return theProgram.str();
}

std::string hex(const std::string& inBytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string theHex;
    // The byte has to be unsigned: as a negative char, 0x80 shifted right by 4 would index before
    // kDigits. Here it gives the digits 8 and 0.
    for (const unsigned char theByte : inBytes) {
        theHex += kDigits[theByte >> 4];
        theHex += kDigits[theByte & 15];
    }
    return theHex;
}

// Where two long hexadecimal texts part, with a little context.
std::string firstDifference(const std::string& inOurs, const std::string& inExpected) {
    size_t i = 0;
    while (i < inOurs.size() && i < inExpected.size() && inOurs[i] == inExpected[i]) ++i;
    // Starts up to 16 digits before the difference. As theFrom is never beyond i, and i never
    // beyond the shorter text, both substr calls stay in range even when one text is a prefix of
    // the other or empty.
    const size_t theFrom = i < 16 ? 0 : i - 16;
    return "at hex digit " + std::to_string(i) + ": ours ..." + inOurs.substr(theFrom, 48) + " (" +
           std::to_string(inOurs.size()) + " digits), expected ..." + inExpected.substr(theFrom, 48) + " (" +
           std::to_string(inExpected.size()) + " digits)";
}

// Case name -> the sequence in hexadecimal, or ERR:name.
std::map<std::string, std::string> resultsByName(const std::string& inOutput) {
    std::map<std::string, std::string> theResults;
    size_t theAt = 0;
    // Reads records until a bar or an end mark is missing. Output cut off in the middle of a case
    // thus leaves that case out of the map, and the test reports it as having no result.
    for (;;) {
        const size_t theBar = inOutput.find('|', theAt);
        // The end mark is sought only after the first bar, so further '|' bytes inside a binary
        // sequence do no harm.
        const size_t theEnd = inOutput.find(kEndMark, theBar);
        if (theBar == std::string::npos || theEnd == std::string::npos) break;
        const std::string theResult = inOutput.substr(theBar + 1, theEnd - theBar - 1);
        // Only a result that starts with ERR: stays text. Had bytes been written before the error,
        // the whole would become hexadecimal and match no ERR: expectation.
        theResults[inOutput.substr(theAt, theBar - theAt)] = theResult.rfind("ERR:", 0) == 0 ? theResult : hex(theResult);
        theAt = theEnd + std::strlen(kEndMark);
    }
    return theResults;
}

TEST(ObjectFormat, SequencesAgreeWithGhostscript) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript);
    mvtest::TempDir theDir;
    const auto [theOurs, theGs] = pstest::runBoth(buildProgram(), theDir.path());
    ASSERT_EQ(theOurs.exitCode, 0) << theOurs.out << theOurs.err;
    const auto theOurResults = resultsByName(theOurs.out);
    const auto theGsResults = resultsByName(theGs.out);
    for (const WriteCase& theCase : kWriteCases) {
        SCOPED_TRACE(theCase.name);
        const auto theOur = theOurResults.find(theCase.name);
        ASSERT_NE(theOur, theOurResults.end()) << "no result from psrun";
        const std::string theOurs = theOur->second;
        // A null ours becomes "...", an empty prefix, so that one path handles both kinds of row:
        // everything then comes from Ghostscript.
        std::string theExpected = theCase.ours ? theCase.ours : "...";
        if (theExpected.size() >= 3 && theExpected.compare(theExpected.size() - 3, 3, "...") == 0) {
            theExpected.resize(theExpected.size() - 3);
            const auto theTheirs = theGsResults.find(theCase.name);
            ASSERT_NE(theTheirs, theGsResults.end()) << "no result from gs";
            // For "8000..." the expectation is 8000 followed by Ghostscript's digits from the
            // fifth on. If Ghostscript's result is shorter than the prefix, the prefix stands
            // alone and the comparison fails.
            if (theTheirs->second.size() >= theExpected.size()) theExpected += theTheirs->second.substr(theExpected.size());
        }
        // Compares with EXPECT_TRUE and prints just the surroundings of the first difference; the
        // extended sequences run to over 144000 digits each.
        EXPECT_TRUE(theOurs == theExpected) << theCase.object << (theCase.difference ? theCase.difference : "")
                                            << "\n" << firstDifference(theOurs, theExpected);
    }
}

// The error report with $error's binary set: the program's whole output against Ghostscript's.
struct ReportCase {
    const char* name;
    const char* program;
    const char* ours;  // null: Ghostscript's output holds; else our output in hexadecimal
    const char* difference;
};

// No program here catches its error, so the report is written when the job fails. The bytes
// expected for operator_command end in the text "Errortypecheckadd". Their length field, 003d, is
// 61: a 4-byte header, 8 bytes for the outer array, four 8-byte elements and those 17 characters.
const ReportCase kReportCases[] = {
    {"undefined_name", "$error /binary true put 1 setobjectformat 1 2 nosuchname 3", nullptr, nullptr},
    {"low_order", "$error /binary true put 2 setobjectformat (abc) cvx exec", nullptr, nullptr},
    {"native_low", "$error /binary true put 4 setobjectformat { nosuchname } exec", nullptr, nullptr},
    {"operator_command", "$error /binary true put 1 setobjectformat 1 (a) add",
     "8001003d09fa0004000000080300000500000028030000090000002d030000030000003604000000000000004572726f72747970"
     "65636865636b616464",
     "an operator cannot be written: the report names it by its text form (Ghostscript writes nothing)"},
};

TEST(ObjectFormat, BinaryErrorReportAgreesWithGhostscript) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript);
    mvtest::TempDir theDir;
    for (const ReportCase& theCase : kReportCases) {
        SCOPED_TRACE(theCase.name);
        // The last argument is true just for rows without bytes of their own, the only ones for
        // which theGs is read below.
        const auto [theOurs, theGs] = pstest::runBoth(theCase.program, theDir.path(), theCase.ours == nullptr);
        EXPECT_EQ(theOurs.exitCode, 1) << "an unhandled error fails the job";
        const std::string theExpected = theCase.ours ? theCase.ours : hex(theGs.out);
        EXPECT_EQ(hex(theOurs.out), theExpected) << (theCase.difference ? theCase.difference : "");
    }
}

// Each case meets one of the two conditions and lacks the other: binary set with format 0, then
// format 1 with binary left alone.
TEST(ObjectFormat, ReportIsTextUnlessBinaryAndAFormatAreSet) {
    const struct {
        const char* program;
        const char* report;
    } kCases[] = {
        {"$error /binary true put 0 setobjectformat nosuchname", "/undefined in nosuchname\n"},
        {"1 setobjectformat nosuchname", "/undefined in nosuchname\n"},
    };
    for (const auto& theCase : kCases) {
        // A new context for each case keeps the first one's binary entry and object format out of
        // the second.
        PSContext theContext;
        theContext.interpreter().runString(theCase.program, -1);
        EXPECT_EQ(theContext.takeOutput(), theCase.report) << theCase.program;
        EXPECT_TRUE(theContext.interpreter().failed());
    }
}

// writeobject to a file object over a stream of ours: the bytes, and the checks on the file.
TEST(ObjectFormat, WriteobjectChecksTheFile) {
    struct Case {
        const char* name;
        StreamMode mode;
        Access access;
        bool closed;
        const char* result;  // the error name, or the bytes written in hexadecimal
    };
    // The two invalidaccess rows reach it by different ways: one through the access of the file
    // object over a writable stream, the other through a stream opened for reading under unlimited
    // access.
    const Case kCases[] = {
        {"writable", StreamMode::Write, Access::Unlimited, false, "80010010050500040000000874657374"},
        {"read_only_file", StreamMode::Write, Access::ReadOnly, false, "invalidaccess"},
        {"read_stream", StreamMode::Read, Access::Unlimited, false, "invalidaccess"},
        {"closed", StreamMode::Write, Access::Unlimited, true, "ioerror"},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.name);
        PSContext theContext;
        TextSink theSink(theContext, "test");
        CPSStream theReader(theContext, StreamMode::Read, ExtLink::No, "test");
        CPSStream& theStream = theCase.mode == StreamMode::Write ? static_cast<CPSStream&>(theSink) : theReader;
        if (theCase.closed) theStream.close();
        PSObject theFile = PSObject::makeOfType(OT_FILE);
        theFile.mValue.stream = &theStream;
        theFile.setAccess(theCase.access);
        // Pushed before the program runs, the file lies beneath the string and the tag, giving
        // writeobject its operands in the order file, object, tag.
        ASSERT_TRUE(theContext.operands().push(theFile));
        theContext.interpreter().runString(
            "1 setobjectformat (test) 5 { writeobject } stopped { $error /errorname get 20 string cvs print } if", -1);
        // Output of the context means an error name was printed, since the sequence itself goes to
        // theSink. With no output the sink's bytes are compared: for (test) 16 of them, a 4-byte
        // header, one 8-byte object and 4 characters.
        const std::string theReport = theContext.takeOutput();
        EXPECT_EQ(theReport.empty() ? hex(theSink.text()) : theReport, theCase.result);
    }
}

}  // namespace
