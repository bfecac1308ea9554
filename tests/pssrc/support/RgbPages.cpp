/*
 * Reads a P6 file into memory and parses it there, answering an empty page for a wrong header or
 * too few pixel bytes.
 */
#include "tests/pssrc/support/RgbPages.h"

#include <sstream>
#include <string>

#include "tests/support/TestSupport.h"

namespace pstest {

RgbPage readPpm(const std::filesystem::path& inPath) {
    RgbPage thePage;
    std::istringstream theIn(mvtest::ReadFileBytes(inPath));
    std::string theMagic;
    int theMax = 0;
    theIn >> theMagic;
    // Comment lines (Ghostscript names itself in one) may follow the magic number.
    while (theIn >> std::ws && theIn.peek() == '#') theIn.ignore(1 << 20, '\n');
    theIn >> thePage.width >> thePage.height >> theMax;
    // Exactly one whitespace byte ends the header; skipping more would swallow pixel bytes that
    // happen to equal a space or newline.
    theIn.get();
    if (theMagic != "P6" || theMax != 255 || thePage.width <= 0 || thePage.height <= 0) return RgbPage();
    thePage.rgb.resize(size_t(thePage.width) * thePage.height * 3);
    theIn.read(reinterpret_cast<char*>(thePage.rgb.data()), std::streamsize(thePage.rgb.size()));
    if (theIn.gcount() != std::streamsize(thePage.rgb.size())) return RgbPage();
    return thePage;
}

}  // namespace pstest
