// Hostile Type 1 font programs: the bytes run as a font file (eexec sections and all), the font it
// defines is set and shown, its outlines taken with charpath and its widths with stringwidth, at a
// small and a large size; every run ends in a PostScript error or normally, within a short deadline and
// the job's memory cap.
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PSJobLimits theLimits;
    theLimits.memoryCap = 64 << 20;
    theLimits.maxOperandStack = 100000;
    theLimits.timeLimit = std::chrono::milliseconds(300);
    PSContext theContext(theLimits);
    Interpreter& theInterp = theContext.interpreter();
    theInterp.beginJob();
    // definefont keeps the font (the Font resource category is not set up in this bare context).
    theInterp.runString("/definefont { exch pop dup userdict exch /FuzzFont exch put } bind def", -1);
    theInterp.runString(reinterpret_cast<const char*>(data), static_cast<int64_t>(size));
    theContext.takeOutput();
    theInterp.beginJob();
    theInterp.runString(
        "clear cleardictstack userdict /FuzzFont known {"
        " { FuzzFont 12 scalefont setfont 10 10 moveto (AaBg&8 \\(fi\\)) show } stopped pop clear"
        " { FuzzFont [300 0 80 300 0 0] makefont setfont 0 0 moveto (AgOz) true charpath flattenpath pathbbox } stopped pop clear"
        " { FuzzFont 1000 scalefont setfont (Hello, World) stringwidth } stopped pop clear"
        " { FuzzFont 1e6 scalefont setfont 0 0 moveto /A glyphshow } stopped pop clear"
        " } if",
        -1);
    return 0;
}
