/*
 * Turns readable charstring text into bytes, lays such bytes out as a small CFF table, and runs
 * one glyph through an interpreter the caller supplies. The glyphs and subroutines of a TableSpec
 * reach buildTable already assembled; it wraps each group in an INDEX and measures the parts
 * before it can write the Top DICT, whose offsets depend on them. Calls share nothing but the
 * constant command map.
 */
#include "tests/pssrc/font/CFFTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>

#include "tests/pssrc/font/Type1TestSupport.h"

namespace cfftest {

namespace {

// Keeps the low inBytes bytes and drops the rest: 0x1234 in 2 bytes gives 12 34. inBytes must not
// exceed 4, or the shift reaches the width of uint32_t.
std::string bigEndian(uint32_t inValue, int inBytes) {
    std::string theBytes;
    for (int i = inBytes - 1; i >= 0; --i) theBytes += static_cast<char>((inValue >> (8 * i)) & 0xff);
    return theBytes;
}

// A DICT operand in the fixed five-byte form, so that a DICT's size does not depend on its values.
std::string dictNumber(int32_t inValue) {
    std::string theBytes(1, '\x1d');
    theBytes += bigEndian(static_cast<uint32_t>(inValue), 4);
    return theBytes;
}

}  // namespace

std::string assemble(std::string_view inText) {
    // A two-byte command is 0x0c and a second code. In dotsection that code is zero, so its string
    // needs an explicit length; a plain literal would end there.
    static const std::map<std::string, std::string, std::less<>> kCommands = {
        {"hstem", "\x01"}, {"vstem", "\x03"}, {"vmoveto", "\x04"}, {"rlineto", "\x05"}, {"hlineto", "\x06"},
        {"vlineto", "\x07"}, {"rrcurveto", "\x08"}, {"callsubr", "\x0a"}, {"return", "\x0b"},
        {"endchar", "\x0e"}, {"hstemhm", "\x12"}, {"hintmask", "\x13"}, {"cntrmask", "\x14"},
        {"rmoveto", "\x15"}, {"hmoveto", "\x16"}, {"vstemhm", "\x17"}, {"rcurveline", "\x18"},
        {"rlinecurve", "\x19"}, {"vvcurveto", "\x1a"}, {"hhcurveto", "\x1b"}, {"callgsubr", "\x1d"},
        {"vhcurveto", "\x1e"}, {"hvcurveto", "\x1f"}, {"dotsection", std::string("\x0c\x00", 2)},
        {"and", "\x0c\x03"}, {"or", "\x0c\x04"}, {"not", "\x0c\x05"}, {"abs", "\x0c\x09"}, {"add", "\x0c\x0a"},
        {"sub", "\x0c\x0b"}, {"div", "\x0c\x0c"}, {"neg", "\x0c\x0e"}, {"eq", "\x0c\x0f"}, {"drop", "\x0c\x12"},
        {"put", "\x0c\x14"}, {"get", "\x0c\x15"}, {"ifelse", "\x0c\x16"}, {"random", "\x0c\x17"},
        {"mul", "\x0c\x18"}, {"sqrt", "\x0c\x1a"}, {"dup", "\x0c\x1b"}, {"exch", "\x0c\x1c"},
        {"index", "\x0c\x1d"}, {"roll", "\x0c\x1e"}, {"hflex", "\x0c\x22"}, {"flex", "\x0c\x23"},
        {"hflex1", "\x0c\x24"}, {"flex1", "\x0c\x25"},
    };
    std::string theBytes;
    std::istringstream theWords{std::string(inText)};
    std::string theWord;
    while (theWords >> theWord) {
        if (const auto theCommand = kCommands.find(theWord); theCommand != kCommands.end()) {
            theBytes += theCommand->second;
        } else if (theWord[0] == '#') {
            theBytes += static_cast<char>(std::stoi(theWord.substr(1), nullptr, 16));
        } else if (theWord.find('.') != std::string::npos) {
            // 0.5 becomes 32768, written ff 00 00 80 00. The point alone selects this form, so
            // 100.0 is not shortened to an integer.
            const auto theFixed = static_cast<int32_t>(std::lround(std::stod(theWord) * 65536));
            theBytes += '\xff';
            theBytes += bigEndian(static_cast<uint32_t>(theFixed), 4);
        } else {
            // A word that is no command, raw byte or real must be an integer; stoi throws on a
            // misspelt command.
            const int theValue = std::stoi(theWord);
            if (theValue >= -107 && theValue <= 107) {
                theBytes += static_cast<char>(theValue + 139);
            } else if (theValue >= 108 && theValue <= 1131) {
                // 1000 leaves 892, which is 3 * 256 + 124, so the bytes are 250 and 124.
                theBytes += static_cast<char>((theValue - 108) / 256 + 247);
                theBytes += static_cast<char>((theValue - 108) % 256);
            } else if (theValue <= -108 && theValue >= -1131) {
                theBytes += static_cast<char>((-theValue - 108) / 256 + 251);
                theBytes += static_cast<char>((-theValue - 108) % 256);
            } else {
                // Two's complement in 16 bits: 1132 gives 1c 04 6c. bigEndian cuts off higher
                // bits, so the value must lie in -32768 to 32767.
                theBytes += '\x1c';
                theBytes += bigEndian(static_cast<uint32_t>(theValue), 2);
            }
        }
    }
    return theBytes;
}

std::string index(const std::vector<std::string>& inEntries, int inOffSize) {
    if (inEntries.empty()) return std::string(2, '\0');
    std::string theBytes = bigEndian(static_cast<uint32_t>(inEntries.size()), 2) + static_cast<char>(inOffSize);
    // Offsets count from the byte before the data, so the first is 1, and one extra marks the end:
    // entries of 2 and 1 bytes give 1, 3, 4.
    uint32_t theOffset = 1;
    theBytes += bigEndian(theOffset, inOffSize);
    for (const std::string& theEntry : inEntries) {
        theOffset += static_cast<uint32_t>(theEntry.size());
        theBytes += bigEndian(theOffset, inOffSize);
    }
    for (const std::string& theEntry : inEntries) theBytes += theEntry;
    return theBytes;
}

std::string buildTable(const TableSpec& inSpec) {
    // Header, Name, Top DICT, String and Global Subr INDEXes, charset, CharStrings, Private, Subrs.
    const std::string theHead = std::string("\x01\x00\x04\x04", 4) + index({"Test"});
    const auto theTopDict = [&](int32_t inCharset, int32_t inCharStrings, int32_t inPrivateSize, int32_t inPrivate) {
        return dictNumber(inCharset) + "\x0f" + dictNumber(inCharStrings) + "\x11" + dictNumber(inPrivateSize) +
               dictNumber(inPrivate) + "\x12" + inSpec.topDictTail;
    };
    const std::string theStrings = index(inSpec.strings);
    const std::string theGlobals = index(inSpec.globalSubrs);
    std::string theCharset;
    if (!inSpec.sids.empty()) {
        // Format 0: a zero byte, then one SID a glyph. Glyph 0 is left out, so sids needs one
        // entry fewer than glyphs.
        theCharset = std::string(1, '\0');
        for (const uint16_t theSID : inSpec.sids) theCharset += bigEndian(theSID, 2);
    }
    // The Top DICT holds offsets that depend on its own size. A trial DICT of zeros is as long as
    // the real one, so it can be measured first.
    const size_t theCharsetAt = theHead.size() + index({theTopDict(0, 0, 0, 0)}).size() + theStrings.size() +
                                theGlobals.size();
    const size_t theCharStringsAt = theCharsetAt + theCharset.size();
    const std::string theCharStrings = index(inSpec.glyphs);
    const size_t thePrivateAt = theCharStringsAt + theCharStrings.size();
    const std::string thePrivateHead = dictNumber(inSpec.defaultWidthX) + "\x14" + dictNumber(inSpec.nominalWidthX) + "\x15";
    // The 6 is the five-byte Subrs operand and its operator. The Subrs offset is relative to the
    // Private DICT and equals this size, 12 + 6 = 18, so the INDEX must follow at once.
    const size_t thePrivateSize = thePrivateHead.size() + (inSpec.localSubrs.empty() ? 0 : 6);
    std::string thePrivate = thePrivateHead;
    if (!inSpec.localSubrs.empty())
        thePrivate += dictNumber(static_cast<int32_t>(thePrivateSize)) + "\x13" + index(inSpec.localSubrs);
    return theHead +
           index({theTopDict(inSpec.sids.empty() ? 0 : static_cast<int32_t>(theCharsetAt),
                             static_cast<int32_t>(theCharStringsAt), static_cast<int32_t>(thePrivateSize),
                             static_cast<int32_t>(thePrivateAt))}) +
           theStrings + theGlobals + theCharset + theCharStrings + thePrivate;
}

GlyphRun runGlyph(PSContext& ioContext, Type2Interpreter& ioInterpreter, int32_t inGid) {
    GlyphRun theRun;
    // Checked before the cast below, which would turn -1 into glyph 4294967295.
    if (inGid < 0) {
        theRun.error = PSError::undefined;
        return theRun;
    }
    t1test::PathHost theHost(ioContext, PSObject());
    theRun.error = ioInterpreter.runGlyph(static_cast<uint32_t>(inGid), theHost, theRun.info);
    theRun.path = theHost.text();
    return theRun;
}

}  // namespace cfftest
