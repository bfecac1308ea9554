// Hostile CFF tables through a font set's StartData: the input is the data StartData reads, and the
// font names are read from its header and Name INDEX alone as the font finder lists a file; each font
// it gives becomes a font object and shows a string (charpath and stringwidth), a CID-keyed one as the
// descendant of a Type 0 font over a two-byte identity CMap. Each must end in glyphs or an error,
// never a crash, a read past the table or a hang.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/StringDataSource.h"
#include "pssrc/font/CFFFontDict.h"
#include "pssrc/font/CFFFontSet.h"

namespace {

// Fonts tried per input.
constexpr size_t kMaxFonts = 4;

const char kShow[] =
    "(CIDInit) dup _regprocc dict begin _regproc 12 dict begin begincmap\n"
    "1 begincodespacerange <0000> <ffff> endcodespacerange 1 begincidrange <0000> <ffff> 0 endcidrange\n"
    "endcmap /M currentdict def end end\n"
    "0 1 3 { (F) 1 index 1 string cvs concatstrings cvn userdict exch 2 copy known {\n"
    "  get dup /CIDFontType known {\n"
    "    << /FontType 0 /FMapType 9 /CMap M /FDepVector 3 -1 roll 1 array astore /Encoding [0] /FontMatrix [1 0 0 1 0 0] >>\n"
    "  } if\n"
    "  { 20 scalefont setfont newpath 0 0 moveto <0000000100020003004100420100ffff> dup false charpath stringwidth pop pop }\n"
    "  stopped pop } { pop pop } ifelse pop } for\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PSJobLimits theLimits;
    theLimits.memoryCap = 64 << 20;
    theLimits.timeLimit = std::chrono::milliseconds(500);
    PSContext theContext(theLimits);
    const JobEnvironment::Scope theJob(theContext.environment());
    Interpreter& theInterp = theContext.interpreter();
    theInterp.beginJob();
    // The names alone, read as the font finder lists a file, agree with the whole table's.
    std::vector<std::string> theNames;
    const auto theRead = [&](uint64_t inOffset, uint8_t* outBytes, size_t inCount) -> size_t {
        if (inOffset >= size) return 0;
        const size_t theCount = std::min<uint64_t>(inCount, size - inOffset);
        std::memcpy(outBytes, data + inOffset, theCount);
        return theCount;
    };
    CFFFontSet theWhole;
    if (readCFFFontNames(theRead, theNames) == PSError::noerror && theWhole.parse(std::vector<uint8_t>(data, data + size)) == PSError::noerror) {
        if (theNames.size() != theWhole.fontCount()) __builtin_trap();
        for (uint32_t i = 0; i < theWhole.fontCount(); ++i) {
            if (theNames[i] != theWhole.fontName(i)) __builtin_trap();
        }
    }
    StringDataSource theSource(theContext, data, size, StreamMode::Read, ExtLink::No);
    std::vector<PSObject> theFonts;
    if (readCFFFontSet(theContext, theSource, static_cast<int64_t>(size), theFonts) != PSError::noerror) return 0;
    PSObject theUser = theInterp.wellKnown(WellKnown::UserDict);
    for (size_t i = 0; i < theFonts.size() && i < kMaxFonts; ++i) {
        const std::string theKey = "F" + std::to_string(i);
        theUser.dictPutByName(theContext, theKey.c_str(), theFonts[i]);
    }
    const std::string theProgram =
        "/concatstrings { exch dup length 2 index length add string dup dup 4 2 roll copy length 4 -1 roll putinterval } def\n" +
        std::string(kShow);
    theInterp.runString(theProgram.data(), static_cast<int64_t>(theProgram.size()));
    theContext.takeOutput();
    return 0;
}
