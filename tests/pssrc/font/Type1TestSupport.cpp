/*
 * Carries test glyphs both ways: assemble, encrypt and hexString turn readable charstrings into
 * data a PostScript font can hold, while runPS and userValue load a font and fetch it back.
 * runGlyph then looks a glyph up in the loaded program, interprets it into a PathHost and returns
 * the outline as text that tests can compare.
 */
#include "tests/pssrc/font/Type1TestSupport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "pssrc/core/Interpreter.h"
#include "pssrc/geom/UserPath.h"

namespace t1test {

std::string assemble(std::string_view inText) {
    static const std::map<std::string, int> kCommands = {
        {"hstem", 1}, {"vstem", 3}, {"vmoveto", 4}, {"rlineto", 5}, {"hlineto", 6}, {"vlineto", 7},
        {"rrcurveto", 8}, {"closepath", 9}, {"callsubr", 10}, {"return", 11}, {"hsbw", 13}, {"endchar", 14},
        {"rmoveto", 21}, {"hmoveto", 22}, {"vhcurveto", 30}, {"hvcurveto", 31}, {"dotsection", 32},
        {"vstem3", 33}, {"hstem3", 34}, {"seac", 38}, {"sbw", 39}, {"div", 44}, {"callothersubr", 48},
        {"pop", 49}, {"setcurrentpoint", 65},
    };
    std::string theBytes;
    std::istringstream theWords{std::string(inText)};
    std::string theWord;
    while (theWords >> theWord) {
        if (theWord[0] == '#') {
            theBytes += static_cast<char>(std::strtol(theWord.c_str() + 1, nullptr, 16));
        } else if (auto theCommand = kCommands.find(theWord); theCommand != kCommands.end()) {
            // Table values from 32 up stand for two-byte commands: an escape byte 12, then the
            // value less 32. So div, 44, becomes 12 12.
            if (theCommand->second >= 32) theBytes += '\x0c';
            theBytes += static_cast<char>(theCommand->second >= 32 ? theCommand->second - 32 : theCommand->second);
        } else {
            const long theValue = std::strtol(theWord.c_str(), nullptr, 10);
            if (theValue >= -107 && theValue <= 107) {
                theBytes += static_cast<char>(theValue + 139);
            } else if (theValue >= 108 && theValue <= 1131) {
                // Two bytes reach 1131: 1000 gives 892, so 250 and 124, which reads back as 3 *
                // 256 + 124 + 108.
                theBytes += static_cast<char>((theValue - 108) / 256 + 247);
                theBytes += static_cast<char>((theValue - 108) % 256);
            } else if (theValue >= -1131 && theValue <= -108) {
                // The same with the sign turned: -1000 gives 254 and 124. The first byte stops at
                // 254, as 255 marks the long form.
                theBytes += static_cast<char>((-theValue - 108) / 256 + 251);
                theBytes += static_cast<char>((-theValue - 108) % 256);
            } else {
                // Four bytes follow, highest first: 2000 becomes ff 00 00 07 d0. Unsigned shifts
                // keep a negative number's two's complement bits.
                const auto theWordValue = static_cast<uint32_t>(static_cast<int32_t>(theValue));
                theBytes += '\xff';
                for (int i = 3; i >= 0; --i) theBytes += static_cast<char>(theWordValue >> (8 * i));
            }
        }
    }
    return theBytes;
}

std::string encrypt(const std::string& inPlain, int inLenIV) {
    uint16_t theKey = 4330;
    std::string theCipher;
    // The reader drops this many bytes after decrypting, so inLenIV must equal the font's lenIV
    // and not be negative.
    const std::string thePlain = std::string(static_cast<size_t>(inLenIV), '\0') + inPlain;
    for (const char theChar : thePlain) {
        const auto theByte = static_cast<uint8_t>(static_cast<uint8_t>(theChar) ^ (theKey >> 8));
        // The key moves on by the cipher byte, not the plain one, because the reader has only the
        // cipher to follow.
        theKey = static_cast<uint16_t>((theByte + theKey) * 52845 + 22719);
        theCipher += static_cast<char>(theByte);
    }
    return theCipher;
}

std::string hexString(const std::string& inBytes) {
    std::string theText = "<";
    char theHex[3];
    for (const char theChar : inBytes) {
        // Without the cast a signed char such as 80 hex would print as ffffff80 and be cut to ff
        // by the buffer.
        std::snprintf(theHex, sizeof theHex, "%02x", static_cast<uint8_t>(theChar));
        theText += theHex;
    }
    return theText + ">";
}

std::string runPS(PSContext& ioContext, const std::string& inProgram) {
    Interpreter& theInterp = ioContext.interpreter();
    theInterp.beginJob();
    // The length is passed because a font file's bytes may include zeros.
    theInterp.runString(inProgram.c_str(), static_cast<int64_t>(inProgram.size()));
    ioContext.takeOutput();
    return theInterp.failed() ? theInterp.errorText() : std::string();
}

PSObject userValue(PSContext& ioContext, const char* inKey) {
    PSObject theValue;
    ioContext.interpreter().wellKnown(WellKnown::UserDict).dictGetByName(ioContext, inKey, theValue);
    return theValue;
}

std::string PathHost::text() {
    PathEnumeration theSteps;
    enumeratePath(mPath, QPSMatrix(MATINIT_Ident), theSteps);
    std::string theText;
    // One cursor runs through the flat coordinate list, so each step must take exactly its own
    // count: 2, 2, 6 or none.
    size_t theCoord = 0;
    const auto theNumbers = [&](int inCount) {
        for (int i = 0; i < inCount; ++i) {
            char theNumber[32];
            const double theValue = std::round(theSteps.coords[theCoord++] * 100) / 100;
            // A value such as -0.001 rounds to negative zero, which would print as "-0" and differ
            // from "0".
            std::snprintf(theNumber, sizeof theNumber, " %g", theValue == 0 ? 0.0 : theValue);
            theText += theNumber;
        }
    };
    for (const UserPathOp theKind : theSteps.kinds) {
        if (!theText.empty()) theText += ' ';
        switch (theKind) {
        case UserPathOp::moveto: theText += 'M'; theNumbers(2); break;
        case UserPathOp::lineto: theText += 'L'; theNumbers(2); break;
        case UserPathOp::curveto: theText += 'C'; theNumbers(6); break;
        case UserPathOp::closepath: theText += 'Z'; break;
        default: theText += '?'; break;
        }
    }
    return theText;
}

GlyphRun runGlyph(PSContext& ioContext, const PSObject& inFont, Type1Program& ioProgram, const char* inGlyph,
                  const Type1ShowSetup& inSetup, const Type1MetricsOverride* inMetrics) {
    GlyphRun theRun;
    PathHost theHost(ioContext, inFont);
    Type1Interpreter theInterpreter(ioContext, ioProgram);
    theInterpreter.setShow(inSetup);
    PSObject theName;
    theName.makeName(ioContext, inGlyph, TextStorage::Copy);
    CharstringBytes theBytes;
    // The glyph is looked up only once mapCID succeeds; a failure of either is reported as
    // undefined, with an empty path.
    if (ioProgram.mapCID(theName) != PSError::noerror || !ioProgram.getCharstring(theName, theBytes)) {
        theRun.error = PSError::undefined;
        return theRun;
    }
    theRun.error = theInterpreter.runGlyph(theBytes, theHost, inMetrics, theRun.info);
    // Taken even after an error, so a test can see how far the outline got.
    theRun.path = theHost.text();
    return theRun;
}

}  // namespace t1test
