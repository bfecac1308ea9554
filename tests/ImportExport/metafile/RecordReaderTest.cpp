// Font records of both metafile kinds: 16-bit numbers and an 8-bit name, or 32-bit numbers and a UTF-16
// name.
#include "ImportExport/metafile/RecordReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A LOGFONT record: the five numbers, the four bytes, two bytes, quality, a byte, then the name.
std::vector<uint8_t> LogFontRecord(int inNumberBytes, const std::u16string& inName, bool inEndName) {
    std::vector<uint8_t> theBytes;
    // Writes the low inCount bytes, lowest first. The height -24 becomes E8 FF in the 16-bit form
    // and E8 FF FF FF in the 32-bit form, so the reader must extend the sign of the short one to
    // get -24 back.
    const auto put = [&](uint32_t inValue, int inCount) {
        for (int i = 0; i < inCount; ++i) theBytes.push_back(uint8_t(inValue >> (8 * i)));
    };
    for (int32_t theNumber : {-24, 10, 900, 450, 700}) put(uint32_t(theNumber), inNumberBytes);
    // In order: italic, underline, strikeout, character set, two precision bytes, quality, pitch
    // and family. The non-zero values are the ones the test looks for.
    for (uint8_t theByte : {1, 1, 0, 2, 0, 0, 4, 0}) theBytes.push_back(theByte);
    // A character takes half the width of a number: one byte in the 16-bit form, two in the 32-bit
    // form.
    for (char16_t c : inName) put(c, inNumberBytes / 2);
    if (inEndName) put(0, inNumberBytes / 2);
    return theBytes;
}

TEST(ReadLogFontTest, BothMetafileFormsGiveTheSameFont) {
    // A face name has room for 31 characters and the closing zero, so forty letters come back as
    // 31. A character outside ASCII comes back as a question mark.
    const struct {
        const char* name;
        int numberBytes;
        std::u16string face;
        bool ended;
        const char* expected;
    } kCases[] = {
        {"16-bit", 2, u"Arial", true, "Arial"},
        {"32-bit", 4, u"Arial", true, "Arial"},
        {"16-bit, name cut by the record", 2, u"Tim", false, "Tim"},
        {"32-bit, name cut by the record", 4, u"Tim", false, "Tim"},
        {"32-bit, not ASCII", 4, u"Caf\u00E9", true, "Caf?"},
        {"16-bit, longer than a face name", 2, std::u16string(40, u'x'), true, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
        {"32-bit, longer than a face name", 4, std::u16string(40, u'x'), true, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
    };
    for (const auto& theCase : kCases) {
        const std::vector<uint8_t> theBytes = LogFontRecord(theCase.numberBytes, theCase.face, theCase.ended);
        RecordReader theReader(theBytes);
        const platform::gdi::LOGFONT theFont = ReadLogFont(theReader, 0, theCase.numberBytes);
        EXPECT_EQ(theFont.lfHeight, -24) << theCase.name;
        EXPECT_EQ(theFont.lfWidth, 10) << theCase.name;
        EXPECT_EQ(theFont.lfEscapement, 900) << theCase.name;
        EXPECT_EQ(theFont.lfOrientation, 450) << theCase.name;
        EXPECT_EQ(theFont.lfWeight, 700) << theCase.name;
        EXPECT_EQ(theFont.lfItalic, 1) << theCase.name;
        EXPECT_EQ(theFont.lfUnderline, 1) << theCase.name;
        EXPECT_EQ(theFont.lfStrikeOut, 0) << theCase.name;
        EXPECT_EQ(theFont.lfCharSet, 2) << theCase.name;
        EXPECT_EQ(theFont.lfQuality, 4) << theCase.name;
        EXPECT_STREQ(theFont.lfFaceName, theCase.expected) << theCase.name;
        // Holds for the cut names too: a name that stops at the record's end without a zero is
        // complete, not a read past the end.
        EXPECT_FALSE(theReader.Overrun()) << theCase.name;
    }
}

}  // namespace
