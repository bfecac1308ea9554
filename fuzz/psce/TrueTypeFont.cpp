// Hostile TrueType programs as Type 42 fonts: the bytes become the font's sfnts (split into strings at
// a length the first byte chooses, so boundaries fall anywhere), the font is defined, shown, its
// outlines taken with charpath, its widths with stringwidth, and a glyph shown by a high index; every
// run ends in a PostScript error or normally, within a short deadline and the job's memory cap.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    PSJobLimits theLimits;
    theLimits.memoryCap = 64 << 20;
    theLimits.maxOperandStack = 100000;
    theLimits.timeLimit = std::chrono::milliseconds(300);
    PSContext theContext(theLimits);
    const JobEnvironment::Scope theScope(theContext.environment());
    Interpreter& theInterp = theContext.interpreter();
    const int32_t thePiece = 2 * (1 + data[0]) * 64;
    PSObject theStrings;
    std::vector<PSObject> thePieces;
    for (size_t theStart = 1; theStart < size; theStart += thePiece) {
        const size_t theLength = std::min<size_t>(thePiece + 1, size - theStart);
        thePieces.push_back(PSObject::newStringFrom(theContext, data + theStart, static_cast<int32_t>(theLength)));
    }
    if (thePieces.empty() || PSObject::newArrayFrom(theContext, thePieces.data(), int32_t(thePieces.size()), theStrings) != PSError::noerror)
        return 0;
    PSObject theUser = theInterp.wellKnown(WellKnown::UserDict);
    theUser.dictPutByName(theContext, "FuzzSfnts", theStrings);
    theInterp.beginJob();
    theInterp.runString(
        "/F << /FontType 42 /FontName /Fuzz /FontMatrix [1 0 0 1 0 0] /FontBBox [0 0 1 1] /Encoding StandardEncoding"
        " /CharStrings << /.notdef 0 /A 1 /B 2 /g 3 /H 36 /e 72 /l 79 /o 82 /x 65534 >> /sfnts FuzzSfnts >> def"
        " { F 12 scalefont setfont 10 10 moveto (ABgHello) show } stopped pop clear"
        " { F [300 0 80 300 0 0] makefont setfont 0 0 moveto (AgHo) true charpath flattenpath pathbbox } stopped pop clear"
        " { F 1000 scalefont setfont (Hello, World) stringwidth } stopped pop clear"
        " { F 1e6 scalefont setfont 0 0 moveto /x glyphshow } stopped pop clear"
        " { F dup length dict copy dup /WMode 1 put dup /Metrics << /A [0.1 0.5] >> put /G exch definefont"
        " 30 scalefont setfont 0 0 moveto (AB) show } stopped pop clear",
        -1);
    return 0;
}
