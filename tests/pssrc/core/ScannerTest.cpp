// The scanner's own rules and its behaviour on hostile text.
#include <gtest/gtest.h>

#include <thread>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/StringDataSource.h"
#include "tests/pssrc/core/ScanText.h"

namespace {

using Lines = std::vector<std::string>;

// A number must leave no entry in the name table, or data full of numbers would fill it. The
// lookup has to come before the second scan, because /123 makes a real name of the same text.
TEST(Scanner, NumberTextIsNeverInterned) {
    PSContext theContext;
    EXPECT_EQ(pstest::scanText(theContext, "123 123"), (Lines{"integertype 123", "integertype 123", "end"}));
    EXPECT_EQ(theContext.names().find("123", 3), nullptr);
    // A name with the text of a number stays a name.
    EXPECT_EQ(pstest::scanText(theContext, "/123 12a 123"), (Lines{"nametype /123", "nametype 12a", "integertype 123", "end"}));
}

// A name after // is replaced by its value while scanning, not when executed. Hence the procedure
// prints as {42} and not as {known}, and an unknown name fails at once, with a message that tells
// which one it was.
TEST(Scanner, ImmediateNamesAreLookedUpOnTheDictionaryStack) {
    PSContext theContext;
    PSObject theDict, theKey;
    ASSERT_EQ(PSObject::newDict(theContext, 4, theDict), PSError::noerror);
    theKey.makeName(theContext, "known", TextStorage::Copy);
    theDict.dictPut(theContext, theKey, PSObject::makeInt(42));
    theContext.dictionaries().push(theDict);
    EXPECT_EQ(pstest::scanText(theContext, "//known"), (Lines{"integertype 42", "end"}));
    EXPECT_EQ(pstest::scanText(theContext, "{//known}"), (Lines{"arraytype {42}", "end"}));
    EXPECT_EQ(pstest::scanText(theContext, "//unknown"), (Lines{"error undefined", "end"}));
    EXPECT_EQ(theContext.lastMessage(), "undefined immediate symbol: unknown\n");
}

// The hook gets the line without its first % and without the line end, whether that is \r\n or the
// end of the data. The %! line and the plain comment do not reach it.
TEST(Scanner, DscCommentsGoToTheHook) {
    PSContext theContext;
    std::vector<std::string> theComments;
    theContext.setDSCHook([&](std::string_view inLine) { theComments.emplace_back(inLine); });
    EXPECT_EQ(pstest::scanText(theContext, "%!PS\n%%Pages: 3\r\n% plain\n%%EOF"), (Lines{"end"}));
    EXPECT_EQ(theComments, (Lines{"%Pages: 3", "%EOF"}));
}

// Byte 0x96 lies in the range 128 to 159 that PostScript sets aside for binary tokens. Object
// format 0 turns those tokens off, and the byte is then an ordinary character of a name.
TEST(Scanner, BinaryTokenBytesDependOnTheObjectFormat) {
    PSContext theContext;
    EXPECT_EQ(pstest::scanText(theContext, "\x96"), (Lines{"error undefined", "end"}));
    theContext.interpreter().setObjectFormat(0);
    EXPECT_EQ(pstest::scanText(theContext, "a\x96"), (Lines{"nametype a\x96", "end"}));
}

// The error depends on the kind of token: rangecheck for a name, undefined for a string, which
// also leaves a message. In hexadecimal 140000 digits stand for the same 70000 bytes.
TEST(Scanner, ATokenLongerThanTheScratchBufferFails) {
    PSContext theContext;
    EXPECT_EQ(pstest::scanText(theContext, std::string(70000, 'a')), (Lines{"error rangecheck", "end"}));
    EXPECT_EQ(pstest::scanText(theContext, "(" + std::string(70000, 'a') + ")"), (Lines{"error undefined", "end"}));
    EXPECT_EQ(theContext.lastMessage(), "String buffer overload\n");
    EXPECT_EQ(pstest::scanText(theContext, "<" + std::string(140000, 'a') + ">"), (Lines{"error undefined", "end"}));
}

// Strings up to the longest the language allows (65535 bytes) read as literals and in hexadecimal;
// one byte more fails.
TEST(Scanner, StringsReadUpToTheLongestAllowed) {
    // The byte 0x66 is the letter f, so a run of sixes serves both as hexadecimal input and as the
    // expected print of a literal made of f's. The third row drops one digit: 131069 digits give
    // 65534 whole bytes and a lone 6, which is filled up with a zero to 60.
    const auto theHex = [](size_t inBytes) { return std::string(2 * inBytes, '6'); };
    struct Row {
        std::string text;
        std::string first;  // the first line the scan gives
    };
    const Row kRows[] = {
        {"(" + std::string(65535, 'f') + ")", "string " + theHex(65535)},
        {"<" + theHex(65535) + ">", "string " + theHex(65535)},
        {"<" + theHex(65535).substr(1) + ">", "string " + theHex(65534) + "60"},
        {"(" + std::string(65536, 'f') + ")", "error undefined"},
        {"<" + theHex(65536) + ">", "error undefined"},
    };
    // Compared with EXPECT_TRUE, and only the first 40 characters are shown, because a failing
    // EXPECT_EQ would print lines of over 131000 characters.
    for (const Row& theRow : kRows) {
        PSContext theContext;
        const Lines theLines = pstest::scanText(theContext, theRow.text);
        ASSERT_FALSE(theLines.empty());
        EXPECT_TRUE(theLines[0] == theRow.first) << theRow.text.size() << ": " << theLines[0].substr(0, 40);
    }
}

// A native call for each level would need 200000 frames and could exhaust the thread's stack.
// scanText prints the result too, so printing has to cope with the same depth. The 14 characters
// compared are "arraytype " and the first four braces.
TEST(Scanner, ProceduresNestDeeplyWithoutNativeRecursion) {
    PSContext theContext;
    const int kDepth = 200000;
    std::string theText(kDepth, '{');
    theText += "1";
    theText += std::string(kDepth, '}');
    const Lines theLines = pstest::scanText(theContext, theText);
    ASSERT_EQ(theLines.size(), 2u);
    EXPECT_EQ(theLines[0].substr(0, 14), "arraytype {{{{");
    EXPECT_EQ(theContext.operands().depth(), 0);
}

// The 7 was there before the scan and must survive: a failed scan removes what it pushed itself,
// down to the depth it started from, and no more.
TEST(Scanner, AnUnclosedProcedureLeavesNothingOnTheOperandStack) {
    PSContext theContext;
    theContext.operands().pushInt(7);
    EXPECT_EQ(pstest::scanText(theContext, "{ 1 { 2 { 3"), (Lines{"error syntaxerror", "end"}));
    EXPECT_EQ(theContext.operands().depth(), 1);
}

// Open procedures take room on the operand stack, so its limit also bounds the nesting: 20000
// braces against 10000 places. The overflow comes back as an ordinary error and the stack is empty
// afterwards.
TEST(Scanner, OperandStackLimitStopsRunawayNesting) {
    PSJobLimits theLimits;
    theLimits.maxOperandStack = 10000;
    PSContext theContext(theLimits);
    EXPECT_EQ(pstest::scanText(theContext, std::string(20000, '{')), (Lines{"error stackoverflow", "end"}));
    EXPECT_EQ(theContext.operands().depth(), 0);
}

// The cap is 2 MiB, and each of the 200000 names is new, so the name table keeps growing until it
// is reached. VMerror arrives here as an exception and not as an error line from scanText, and the
// memory in use must not have passed the cap.
TEST(Scanner, MemoryCapStopsAHugeStreamOfNewNames) {
    PSJobLimits theLimits;
    theLimits.memoryCap = 2 << 20;
    PSContext theContext(theLimits);
    std::string theText;
    for (int i = 0; i < 200000; ++i) theText += "/n" + std::to_string(i) + " ";
    try {
        pstest::scanText(theContext, theText);
        FAIL() << "the cap did not stop the scan";
    } catch (const PSException& inError) {
        EXPECT_EQ(inError.code, PSError::VMerror);
    }
    EXPECT_LE(theContext.memory().used(), theLimits.memoryCap);
}

// The sleep outlasts the limit of 1 ms, so the deadline has passed before the scan begins and the
// result does not depend on the speed of the machine. The text is long so that the clock need not
// be checked at the very first token.
TEST(Scanner, TheDeadlineEndsALongScanWithTimeout) {
    PSJobLimits theLimits;
    theLimits.timeLimit = std::chrono::milliseconds(1);
    PSContext theContext(theLimits);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::string theText;
    for (int i = 0; i < 10000; ++i) theText += "1 ";
    try {
        pstest::scanText(theContext, theText);
        FAIL() << "the deadline did not stop the scan";
    } catch (const PSException& inError) {
        EXPECT_EQ(inError.code, PSError::timeout);
    }
}

// Each thread has its own context and writes only its own element of theResults, which has its
// full size beforehand and so never moves. The results are read after the joins. The number t in
// the text differs by thread, so output mixed up between contexts would show.
TEST(Scanner, ContextsScanOnSeveralThreadsAtOnce) {
    std::vector<std::thread> theThreads;
    std::vector<Lines> theResults(4);
    for (int t = 0; t < 4; ++t) {
        theThreads.emplace_back([t, &theResults] {
            PSContext theContext;
            for (int i = 0; i < 200; ++i) theResults[t] = pstest::scanText(theContext, "/a 16#FF (x) {1 2.5} [" + std::to_string(t) + "]");
        });
    }
    for (std::thread& theThread : theThreads) theThread.join();
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(theResults[t], (Lines{"nametype /a", "integertype 255", "string 78", "arraytype {1 2.5}", "nametype [",
                                         "integertype " + std::to_string(t), "nametype ]", "end"}));
    }
}

}  // namespace
