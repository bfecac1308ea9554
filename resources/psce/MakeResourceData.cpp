// mvmakepsdata: writes the embedded resource files that come from the interpreter's own tables. A file
// whose content would not change is left untouched, so the steps after it do not run again when the tool
// is only relinked.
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
#include <iterator>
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

std::string ReadFile(const std::string& inPath) {
    std::ifstream theFile(inPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(theFile), std::istreambuf_iterator<char>());
}

// Moves the new file into place unless the old one holds the same bytes.
void ReplaceIfChanged(const std::string& inNew, const std::string& inPath) {
    if (ReadFile(inNew) == ReadFile(inPath)) {
        std::remove(inNew.c_str());
    } else if (std::rename(inNew.c_str(), inPath.c_str()) != 0) {
        Fail("cannot move " + inNew + " into place");
    }
}

void WriteSymbolEncoding(const std::string& inPath) {
    const std::vector<std::string> theNames = SymbolNames();
    const std::string theTemp = inPath + ".part";
    std::ofstream theOut(theTemp, std::ios::binary | std::ios::trunc);
    theOut << "%!PS-Adobe-3.0 Resource-Encoding\n"
              "% The encoding of the Symbol font, in global VM.\n"
              "currentglobal true setglobal\n"
              "/SymbolEncoding [\n";
    for (size_t i = 0; i < theNames.size(); ++i) theOut << '/' << theNames[i] << (i % 8 == 7 ? "\n" : " ");
    theOut << "] readonly /Encoding defineresource pop\n"
              "setglobal\n";
    theOut.close();
    if (!theOut) Fail("cannot write " + theTemp);
    ReplaceIfChanged(theTemp, inPath);
}

void Put32(uint8_t* outBytes, uint32_t inValue) {
    for (int i = 0; i < 4; ++i) outBytes[i] = static_cast<uint8_t>(inValue >> (8 * i));
}

void WriteGlyphTable(const char* inList, const std::string& inPath) {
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
    const std::string theTemp = inPath + ".part";
    if (!theTable.saveToFile(theTemp)) Fail("cannot write " + theTemp);
    ReplaceIfChanged(theTemp, inPath);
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
