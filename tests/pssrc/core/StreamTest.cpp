// Streams, the ASCII85 filter and the small containers.
#include <gtest/gtest.h>

#include "pssrc/core/ASCII85Filter.h"
#include "pssrc/stream/OSFileStream.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/StrHashTable.h"
#include "pssrc/core/StringDataSource.h"
#include "tests/support/TestSupport.h"

namespace {

// For streams linked to the context, which owns them; the tests never delete the result.
StringDataSource* source(PSContext& ioContext, const std::string& inText) {
    return new StringDataSource(ioContext, reinterpret_cast<const uint8_t*>(inText.data()), inText.size(),
                                StreamMode::Read, ExtLink::Yes);
}

// Both streams live on the C++ stack, so they are made with ExtLink::No to keep the context from
// freeing them as well. The filter is declared after its source and so goes first. getChar is
// negative at the end of the data and after an error alike, hence the separate question to
// hasError once the loop is done.
std::string decoded(PSContext& ioContext, const std::string& inText, bool& outError) {
    StringDataSource theSource(ioContext, reinterpret_cast<const uint8_t*>(inText.data()), inText.size(), StreamMode::Read,
                               ExtLink::No);
    ASCII85Filter theFilter(theSource, StreamMode::Read, ExtLink::No);
    std::string theOut;
    for (int theByte; (theByte = theFilter.getChar()) >= 0;) theOut.push_back(static_cast<char>(theByte));
    outError = theFilter.hasError();
    return theOut;
}

// readLine returns the length without the line end and takes \r\n as a single one. The last line
// counts although nothing ends it; only the call after it gives -1.
TEST(Streams, LinesAndSearch) {
    PSContext theContext;
    const std::string theText = "ab\r\ncd";
    CPSStream* theStream = source(theContext, theText);
    char theLine[16];
    EXPECT_EQ(theStream->readLine(theLine, sizeof theLine), 2);
    EXPECT_STREQ(theLine, "ab");
    EXPECT_EQ(theStream->readLine(theLine, sizeof theLine), 2);
    EXPECT_STREQ(theLine, "cd");
    EXPECT_EQ(theStream->readLine(theLine, sizeof theLine), -1);

    // The second a breaks the match begun at the first, yet it starts the real one, so the search
    // must try it again instead of skipping it. The position is 0 afterwards: find only looks
    // ahead.
    const std::string theAab = "aab";
    CPSStream* theSearch = source(theContext, theAab);
    EXPECT_EQ(theSearch->find("ab", -1), 1);
    EXPECT_EQ(theSearch->position(), 0);

    const std::string theHundred(100, 'x');
    auto* theSub = source(theContext, theHundred);
    // Both bounds are included, so 10 to 19 makes ten bytes, although the buffer has room for 32
    // and the source holds 100.
    theSub->setSubfile(10, 19);
    uint8_t theBytes[32];
    EXPECT_EQ(theSub->readBytes(theBytes, sizeof theBytes), 10u);
    // Linked streams go with the save level: the context's destruction frees them.
}

TEST(Streams, EscapesAndStandardStreams) {
    // Room for the longest escape: a backslash, three octal digits and the terminating null. 200
    // is 3 * 64 + 1 * 8 + 0, so it reads \310.
    char theText[5];
    EXPECT_STREQ(escapeChar(200, theText), "\\310");
    EXPECT_STREQ(escapeChar('\t', theText), "\\t");
    EXPECT_STREQ(escapeChar('a', theText), "a");
    PSContext theContext;
    // The null stream drops the text but still reports its three bytes as written.
    EXPECT_EQ(theContext.nullStream().writeString("abc"), 3u);
    theContext.stdoutStream().printf("%d-%s", 5, "x");
    EXPECT_EQ(theContext.takeOutput(), "5-x");
}

TEST(Streams, OSFileStreamReadsThroughItsBuffer) {
    mvtest::TempDir theFolder;
    std::string theBytes;
    // As 7 is odd, the pattern runs through all 256 byte values before it repeats, so a block lost
    // or shifted by anything but a multiple of 256 bytes shows up in the comparison.
    for (int i = 0; i < 200000; ++i) theBytes.push_back(static_cast<char>(i * 7));
    mvtest::WriteFileBytes(theFolder / "data.bin", theBytes);
    PSContext theContext;
    OSFileStream* theFile = OSFileStream::openHostFile(theContext, (theFolder / "data.bin").string(), ExtLink::Yes);
    ASSERT_NE(theFile, nullptr);
    // Ten bytes more than the file holds, so that the read runs into the end of the file and must
    // return the true count.
    std::string theRead(theBytes.size() + 10, '\0');
    EXPECT_EQ(theFile->readBytes(reinterpret_cast<uint8_t*>(theRead.data()), theRead.size()), theBytes.size());
    theRead.resize(theBytes.size());
    EXPECT_EQ(theRead, theBytes);
    // Reading past the end closes the file.
    EXPECT_EQ(theFile->status(), StreamStatus::Closed);
    theFile = OSFileStream::openHostFile(theContext, (theFolder / "data.bin").string(), ExtLink::Yes);
    ASSERT_NE(theFile, nullptr);
    ASSERT_TRUE(theFile->setPosition(70000));
    // Position 70000 holds 490000 modulo 256, which is 16. The cast is needed because getChar
    // returns bytes as 0 to 255 while char may be signed.
    EXPECT_EQ(theFile->getChar(), static_cast<uint8_t>(theBytes[70000]));
    // A missing file and a folder both give null instead of a stream.
    EXPECT_EQ(OSFileStream::openHostFile(theContext, (theFolder / "missing").string(), ExtLink::Yes), nullptr);
    EXPECT_EQ(OSFileStream::openHostFile(theContext, theFolder.path().string(), ExtLink::Yes), nullptr);
}

// A short final group is filled up with the digit u (84) before it is converted. For "5l" the
// digits are 20 and 75, the filled group is 1090685999, and its top byte is 65, the letter A. The
// group s8W-" comes to 4294967296, just one more than 32 bits hold, and s8W filled up comes to
// 4294973499.
TEST(ASCII85, DecodingCases) {
    PSContext theContext;
    struct Case {
        const char* text;
        std::string bytes;
        bool error;
    } const kCases[] = {
        {"z~>", std::string(4, '\0'), false},
        {"87cURD]i,\"Ebo80~>", "Hello World!", false},
        {"87cU RD]i\n,\"Ebo80", "Hello World!", false},  // white space skipped, the end of data ends it
        {"5l~>", "A", false},                              // a final group of two digits gives one byte
        {"!!z~>", "", true},                               // z inside a group
        {"!~>", "", true},                                 // a final group of one digit
        {"s8W-\"~>", "", true},                            // a group beyond 32 bits
        {"s8N~>", "\xFF\xFF", false},                       // the largest final group of three digits
        {"s8W~>", "", true},                               // and a final group beyond 32 bits
        {"!!~x", "", true},                                // ~ not followed by >
    };
    for (const Case& theCase : kCases) {
        bool theError = false;
        const std::string theOut = decoded(theContext, theCase.text, theError);
        EXPECT_EQ(theError, theCase.error) << theCase.text;
        // After an error the bytes decoded so far are not compared, so the empty strings in those
        // rows promise nothing about them.
        if (!theCase.error) {
            EXPECT_EQ(theOut, theCase.bytes) << theCase.text;
        }
    }
}

TEST(ASCII85, EncodingRoundTripsAndBreaksLines) {
    PSContext theContext;
    // The inputs cover a group of zeros, a length that is a multiple of four, a text long enough
    // to need several lines (1000 bytes make 1250 digits) and one with a single byte left over.
    for (const std::string& theInput : {std::string(4, '\0'), std::string("Hello, World"), std::string(1000, '\x55'),
                                        std::string("abcde")}) {
        TextSink theSink(theContext, "out");
        {
            ASCII85Filter theEncoder(theSink, StreamMode::Write, ExtLink::No);
            theEncoder.write(theInput.data(), theInput.size());
            // close writes the last, possibly short group and the end mark, so the sink's text is
            // complete only after it.
            theEncoder.close();
        }
        const std::string theText = theSink.text();
        EXPECT_EQ(theText.substr(theText.size() - 3), "~>\n");
        size_t theLongest = 0, theRun = 0;
        // At a line end the length so far goes into theLongest and the count restarts at 0.
        // Nothing is missed at the end, as the text was just seen to finish with a line end.
        for (char c : theText) theRun = c == '\n' ? (theLongest = std::max(theLongest, theRun), 0) : theRun + 1;
        EXPECT_LE(theLongest, 75u);
        bool theError = false;
        EXPECT_EQ(decoded(theContext, theText, theError), theInput);
        EXPECT_FALSE(theError);
    }
    TextSink theZeros(theContext, "out");
    ASCII85Filter theEncoder(theZeros, StreamMode::Write, ExtLink::No);
    // The length is passed explicitly because the data consists of null bytes. The four of them
    // shrink to the single letter z.
    theEncoder.write("\0\0\0\0", 4);
    theEncoder.close();
    EXPECT_EQ(theZeros.text(), "z~>\n");
}

TEST(StrHashTable, BucketsAndFileRoundTrip) {
    // The bucket of a one-character text is its byte value, here 65 for A, and the empty text
    // falls into bucket 0. Saved tables rely on kFileBuckets, so these values have to stay stable.
    EXPECT_EQ(StrHashTable::bucketOf("A", 1, StrHashTable::kFileBuckets), 65u);
    EXPECT_EQ(StrHashTable::bucketOf("", 0, StrHashTable::kFileBuckets), 0u);

    // Three texts of one bucket keep their chain order through a file.
    StrHashTable theTable(6);
    // Tries k0, k1, k2 and so on, and keeps those that share the bucket of k0, which is itself the
    // first hit.
    std::vector<std::string> theSame;
    for (int i = 0; theSame.size() < 3; ++i) {
        const std::string theText = std::string("k").append(std::to_string(i));
        if (StrHashTable::bucketOf(theText.data(), theText.size(), StrHashTable::kFileBuckets) ==
            StrHashTable::bucketOf("k0", 2, StrHashTable::kFileBuckets)) {
            theSame.push_back(theText);
        }
    }
    for (const std::string& theText : theSame) {
        bool theCreated = false;
        StrHashEntry* theEntry = theTable.lookupOrInsert(theText.data(), -1, TextStorage::Copy, theCreated);
        ASSERT_TRUE(theCreated);
        std::memcpy(theEntry->value(), theText.data(), std::min<size_t>(theText.size(), 8));
    }
    mvtest::TempDir theFolder;
    const std::string thePath = (theFolder / "table.dat").string();
    ASSERT_TRUE(theTable.saveToFile(thePath));
    // Lists the texts in the order of the walk, so comparing two lists checks the order within the
    // bucket as well as the contents.
    auto chain = [](const StrHashTable& inTable) {
        std::vector<std::string> theTexts;
        inTable.forEach([&](StrHashEntry& inEntry) {
            theTexts.emplace_back(inEntry.text, static_cast<size_t>(inEntry.length));
            return false;
        });
        return theTexts;
    };
    StrHashTable theLoaded(6);
    ASSERT_TRUE(theLoaded.loadFromFile(thePath));
    EXPECT_EQ(chain(theLoaded), chain(theTable));
    EXPECT_NE(theLoaded.find(theSame[1].data(), -1), nullptr);

    // A table made with another size must refuse the file and keep the entry it already had.
    StrHashTable theOtherSize(12);
    bool theCreated = false;
    theOtherSize.lookupOrInsert("keep", -1, TextStorage::Copy, theCreated);
    EXPECT_FALSE(theOtherSize.loadFromFile(thePath));
    EXPECT_EQ(theOtherSize.size(), 1u);
    // A truncated image is refused whole.
    std::string theImage = mvtest::ReadFileBytes(thePath);
    theImage.resize(theImage.size() - 3);
    EXPECT_FALSE(theLoaded.loadFromMemory(reinterpret_cast<const uint8_t*>(theImage.data()), theImage.size()));
    // The refused load leaves the three entries from the earlier one in place.
    EXPECT_EQ(theLoaded.size(), 3u);
}

TEST(ObjStack, GrowthMarksAndRotation) {
    PSContext theContext;
    ObjStack& theStack = theContext.operands();
    // The inline block holds 500 objects, so the 501st push moves the stack to a larger one of 500
    // + 250 places. The object at the bottom must survive the move.
    for (int i = 0; i < 600; ++i) ASSERT_TRUE(theStack.pushInt(i));  // leaves the inline block
    EXPECT_EQ(theStack.capacity(), 750);  // half again the inline 500
    EXPECT_EQ(theStack.at(0).mValue.i, 0);
    // With 600 objects the valid positions are 0 to 599. index(0) then copies the top, so 599 is
    // on top again.
    EXPECT_EQ(theStack.index(600), PSError::stackunderflow);
    EXPECT_EQ(theStack.index(0), PSError::noerror);
    EXPECT_EQ(theStack.top().mValue.i, 599);
    theStack.clear();

    for (int i = 1; i <= 4; ++i) theStack.pushInt(i);
    EXPECT_EQ(theStack.roll(3, 1), PSError::noerror);  // 1 4 2 3
    EXPECT_EQ(theStack.top(0).mValue.i, 3);
    EXPECT_EQ(theStack.top(2).mValue.i, 4);
    // The amount is taken modulo the count: 1000001 leaves 2 when divided by 3, and two steps back
    // equal one forward, so this turns 1 4 2 3 into 1 3 4 2.
    EXPECT_EQ(theStack.roll(3, -1000001), PSError::noerror);
    // Only four objects are there to roll.
    EXPECT_EQ(theStack.roll(5, 1), PSError::stackunderflow);

    theStack.pushMark(1);
    theStack.pushInt(9);
    int32_t theCount = 0;
    EXPECT_EQ(theStack.countToMark(theCount, 0), PSError::unmatchedmark);  // a stop mark is no plain mark
    // Removes the 9 and the mark itself, which leaves the four integers from before.
    EXPECT_EQ(theStack.clearToMark(1), PSError::noerror);
    EXPECT_EQ(theStack.depth(), 4);

    double theReals[2];
    theStack.push(PSObject::makeBool(true));
    // The boolean on top is no number. The call fails without popping anything, so the depth stays
    // at four integers and the boolean.
    EXPECT_EQ(theStack.popReals(theReals, 2), PSError::typecheck);
    EXPECT_EQ(theStack.depth(), 5);

    // A fixed stack does not grow. The five objects already there stay, five more fill it up, and
    // the eleventh push is refused and leaves the depth at 10.
    ASSERT_TRUE(theStack.resize(10, StackSize::Fixed));
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(theStack.pushInt(i));
    EXPECT_FALSE(theStack.pushInt(0));
    EXPECT_EQ(theStack.depth(), 10);
}

}  // namespace
