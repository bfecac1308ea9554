// mvmakepsdata: writes the embedded resource files that come from the interpreter's own tables.
//   mvmakepsdata symenc <symenc.ps>
//       the SymbolEncoding resource, from the built-in SymbolEncoding vector;
//   mvmakepsdata unisym <glyph list> <unisym.dat>
//       the glyph-name table, from the rows MakeGlyphList.py writes (name, count, two Unicode values,
//       Macintosh index), saved as a string-hash table of 12-byte values: a 32-bit count, the two
//       16-bit values (the first in the lower half) and the 32-bit Macintosh index, little-endian.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pssrc/core/StandardEncodings.h"
#include "pssrc/core/StrHashTable.h"

namespace {

[[noreturn]] void Fail(const std::string& inText) {
    std::fprintf(stderr, "mvmakepsdata: %s\n", inText.c_str());
    std::exit(1);
}

std::vector<std::string> SymbolNames() {
    std::vector<std::string> theNames(256, ".notdef");
    for (const EncodingData& theEncoding : kStandardEncodings) {
        if (std::strcmp(theEncoding.name, "SymbolEncoding") != 0) continue;
        for (size_t r = 0; r < theEncoding.runCount; ++r) {
            std::istringstream theRun(theEncoding.runs[r].names);
            std::string theName;
            for (unsigned theCode = theEncoding.runs[r].first; theRun >> theName && theCode < 256; ++theCode)
                theNames[theCode] = theName;
        }
        return theNames;
    }
    Fail("no built-in SymbolEncoding");
}

void WriteSymbolEncoding(const char* inPath) {
    const std::vector<std::string> theNames = SymbolNames();
    std::ofstream theOut(inPath, std::ios::binary | std::ios::trunc);
    theOut << "%!PS-Adobe-3.0 Resource-Encoding\n"
              "% The encoding of the Symbol font, in global VM.\n"
              "currentglobal true setglobal\n"
              "/SymbolEncoding [\n";
    for (size_t i = 0; i < theNames.size(); ++i) theOut << '/' << theNames[i] << (i % 8 == 7 ? "\n" : " ");
    theOut << "] readonly /Encoding defineresource pop\n"
              "setglobal\n";
    if (!theOut) Fail(std::string("cannot write ") + inPath);
}

void Put32(uint8_t* outBytes, uint32_t inValue) {
    for (int i = 0; i < 4; ++i) outBytes[i] = static_cast<uint8_t>(inValue >> (8 * i));
}

void WriteGlyphTable(const char* inList, const char* inPath) {
    std::ifstream theList(inList);
    if (!theList) Fail(std::string("cannot read ") + inList);
    StrHashTable theTable(12);
    std::string theName;
    uint32_t theCount, theFirst, theSecond, theMac;
    while (theList >> theName >> theCount >> theFirst >> theSecond >> theMac) {
        if (theCount > 2 || theFirst > 0xFFFF || theSecond > 0xFFFF) Fail("bad row for " + theName);
        bool theCreated = false;
        StrHashEntry* theEntry =
            theTable.lookupOrInsert(theName.data(), static_cast<int32_t>(theName.size()), TextStorage::Copy, theCreated);
        if (!theCreated) Fail("glyph listed twice: " + theName);
        Put32(theEntry->value(), theCount);
        Put32(theEntry->value() + 4, theFirst | (theSecond << 16));
        Put32(theEntry->value() + 8, theMac);
    }
    if (!theList.eof()) Fail(std::string("bad line in ") + inList);
    if (theTable.size() == 0) Fail("no glyphs");
    if (!theTable.saveToFile(inPath)) Fail(std::string("cannot write ") + inPath);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "symenc") == 0) {
        WriteSymbolEncoding(argv[2]);
    } else if (argc == 4 && std::strcmp(argv[1], "unisym") == 0) {
        WriteGlyphTable(argv[2], argv[3]);
    } else {
        Fail("usage: mvmakepsdata symenc <symenc.ps> | unisym <glyph list> <unisym.dat>");
    }
    return 0;
}
