// Embedded files: found by name and category, packed ones unpacked once for the whole process.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <zlib.h>

#include "pssrc/base/InflateBuffer.h"
#include "pssrc/core/PSContext.h"

namespace {

// Checks lookup in a table of embedded files and the unpacking behind it. Two threads, each with
// its own PSContext over one shared table, ask for the same packed entry and must get the same
// pointer back. Entries whose stream is cut or whose stated size is off must count as not found.
// The last test drives inflateBuffer directly with output sizes around the right one. Packed input
// is made here with zlib's compress, sized by compressBound and then trimmed to the length really
// written.
std::string packed(const std::string& inText) {
    uLongf theSize = compressBound(inText.size());
    std::string theBytes(theSize, '\0');
    compress(reinterpret_cast<Bytef*>(theBytes.data()), &theSize, reinterpret_cast<const Bytef*>(inText.data()), inText.size());
    theBytes.resize(theSize);
    return theBytes;
}

const uint8_t* bytes(const std::string& inText) { return reinterpret_cast<const uint8_t*>(inText.data()); }

TEST(EmbeddedFiles, FoundByNameAndCategoryAndUnpackedOncePerProcess) {
    // Static because the table entries hold bare pointers into these strings and do not own the
    // bytes.
    static const std::string kText = "/proc { 1 2 add } def\n";
    static const std::string kPacked = packed(kText);
    static const std::string kBroken = kPacked.substr(0, kPacked.size() / 2);
    // The first size is that of the stored bytes, the second that of the unpacked text. short.ps
    // shares prolog.ps's block but states 21 bytes where the text has 22.
    const EmbeddedFile kTable[] = {
        {"plain.ps", bytes(kText), static_cast<uint32_t>(kText.size()), static_cast<uint32_t>(kText.size()), 0, nullptr},
        {"prolog.ps", bytes(kPacked), static_cast<uint32_t>(kPacked.size()), static_cast<uint32_t>(kText.size()), kEmbeddedPacked,
         "ProcSet"},
        {"short.ps", bytes(kPacked), static_cast<uint32_t>(kPacked.size()), static_cast<uint32_t>(kText.size()) - 1, kEmbeddedPacked,
         nullptr},
        {"broken.ps", bytes(kBroken), static_cast<uint32_t>(kBroken.size()), static_cast<uint32_t>(kText.size()), kEmbeddedPacked,
         nullptr},
    };
    // One slot per thread, read only after both joins, so no lock is needed.
    const uint8_t* theUnpacked[2] = {};
    auto theLookUp = [&kTable, &theUnpacked](int inWhich) {
        PSContext theContext;
        for (const EmbeddedFile& theFile : kTable) theContext.embeddedFiles().add(theFile);
        EmbeddedFile theFound{};
        ASSERT_TRUE(theContext.findEmbeddedFile("prolog.ps", "ProcSet", theFound));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(theFound.data), theFound.size), kText);
        EXPECT_EQ(theFound.flags & kEmbeddedPacked, 0);
        theUnpacked[inWhich] = theFound.data;
        // A null category matches an entry of whatever category; a given one must match, and names
        // are case-sensitive.
        EXPECT_TRUE(theContext.findEmbeddedFile("prolog.ps", nullptr, theFound));
        EXPECT_EQ(theFound.data, theUnpacked[inWhich]);
        EXPECT_FALSE(theContext.findEmbeddedFile("prolog.ps", "Font", theFound));
        EXPECT_FALSE(theContext.findEmbeddedFile("Prolog.ps", nullptr, theFound));
        EXPECT_TRUE(theContext.findEmbeddedFile("plain.ps", nullptr, theFound));
        // An entry that is not packed is handed out in place, without a copy.
        EXPECT_EQ(theFound.data, bytes(kText));
        EXPECT_FALSE(theContext.findEmbeddedFile("plain.ps", "ProcSet", theFound));
    };
    std::thread theFirst(theLookUp, 0), theSecond(theLookUp, 1);
    theFirst.join();
    theSecond.join();
    EXPECT_EQ(theUnpacked[0], theUnpacked[1]);
    // A stream that does not unpack to its entry's size is missing, and spoils no other entry over the
    // same block.
    PSContext theContext;
    for (const EmbeddedFile& theFile : kTable) theContext.embeddedFiles().add(theFile);
    EmbeddedFile theFound{};
    EXPECT_FALSE(theContext.findEmbeddedFile("broken.ps", nullptr, theFound));
    EXPECT_FALSE(theContext.findEmbeddedFile("short.ps", nullptr, theFound));
    // Asked last on purpose: short.ps has just failed over the very same block.
    EXPECT_TRUE(theContext.findEmbeddedFile("prolog.ps", nullptr, theFound));
}

TEST(EmbeddedFiles, InflateBufferNeedsTheWholeStreamToFit) {
    const std::string theText(1000, 'q');
    const std::string thePacked = packed(theText);
    std::string theOut(theText.size(), '\0');
    EXPECT_TRUE(inflateBuffer(bytes(thePacked), thePacked.size(), reinterpret_cast<uint8_t*>(theOut.data()), theOut.size()));
    EXPECT_EQ(theOut, theText);
    EXPECT_FALSE(inflateBuffer(bytes(thePacked), thePacked.size(), reinterpret_cast<uint8_t*>(theOut.data()), theOut.size() - 1));
    // zlib ends a stream with a four-byte checksum, so this cut leaves the compressed text whole
    // and only the check incomplete.
    EXPECT_FALSE(inflateBuffer(bytes(thePacked), thePacked.size() - 3, reinterpret_cast<uint8_t*>(theOut.data()), theOut.size()));
    std::string theLonger(theText.size() + 1, '\0');
    // Room to spare is refused as well: 1000 bytes of text do not fill 1001.
    EXPECT_FALSE(inflateBuffer(bytes(thePacked), thePacked.size(), reinterpret_cast<uint8_t*>(theLonger.data()), theLonger.size()));
}

}  // namespace
