/*
 * Reads a PostScript file's size, resolution and EPSF version from its leading comments. The
 * constructor splits the file by the renderer's rule, checks the signature and only then runs the
 * parser over the PostScript section. The parser goes line by line and carries the corners from
 * one comment to the next, so the last complete, well-ordered box decides the size.
 */
#include "ImportExport/eps/PSFileInfo.h"

#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <string>
#include <string_view>

namespace {

constexpr size_t kMaxLine = 255;
constexpr double kMaxPoints = 2147483647.0;

// sscanf in the C locale.
template <class... Outputs>
int ScanCLocale(const std::string& inLine, const char* inFormat, Outputs*... outValues) {
    static const locale_t sCLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    // uselocale switches the calling thread alone. A locale with a decimal comma would stop
    // reading "612.5" at the point. If the C locale cannot be made, the scan runs in the current
    // one.
    const locale_t thePrevious = sCLocale ? uselocale(sCLocale) : locale_t(0);
    const int theCount = std::sscanf(inLine.c_str(), inFormat, outValues...);
    if (sCLocale) uselocale(thePrevious);
    return theCount;
}

// Rounds to the nearest point, 612.5 to 613, for values that are not negative. A value at or over
// the cap, or NaN, gives the cap, since converting it to an integer directly would be undefined.
uint32_t WholePoints(double inPoints) { return inPoints < kMaxPoints ? uint32_t(inPoints + 0.5) : uint32_t(kMaxPoints); }

}  // namespace

DSCHeader ParseDSCHeader(std::span<const uint8_t> inPostScript) {
    DSCHeader theHeader;
    double urx = 0, ury = 0;
    double theHiRes[4] = {0, 0, 0, 0};
    size_t thePosition = 0;
    while (thePosition < inPostScript.size()) {
        std::string theLine;
        // A longer line is cut, and its remainder is handled as a line of its own.
        while (thePosition < inPostScript.size() && theLine.size() < kMaxLine) {
            const char c = char(inPostScript[thePosition++]);
            if (c == '\0') continue;  // a NUL would end the text the scans see
            theLine += c;
            if (c == '\n' || c == '\r') break;
        }
        // A CR already ends a line, so the LF of a CR LF pair arrives alone and is skipped.
        // Otherwise it would count as a line without "%%" in the test that ends the scan.
        if (theLine == "\n") continue;
        int theCount = 0;
        const std::string_view theText = theLine;
        if (theText.starts_with("%!PS-")) {
            int theNumbers[4] = {0, 0, 0, 0};
            // The third number is the EPSF major version, so three matches are enough:
            // "%!PS-Adobe-3.0 EPSF-3.0" gives 3, while a plain "%!PS-Adobe-3.0" matches two and
            // changes nothing.
            if (ScanCLocale(theLine, "%%!PS-Adobe-%d.%d EPSF-%d.%d", &theNumbers[0], &theNumbers[1], &theNumbers[2],
                            &theNumbers[3]) >= 3)
                theHeader.epsfVersion = theNumbers[2];
        }
        if (theText.starts_with("%%BoundingBox:"))
            theCount = ScanCLocale(theLine, "%%%%BoundingBox: %lf %lf %lf %lf", &theHeader.llx, &theHeader.lly, &urx, &ury);
        if (theText.starts_with("%%HiResBoundingBox:")) {
            theCount = ScanCLocale(theLine, "%%%%HiResBoundingBox: %lf %lf %lf %lf", &theHiRes[0], &theHiRes[1],
                                   &theHiRes[2], &theHiRes[3]);
            // Scanned into an array of its own, so an incomplete line leaves the corners found
            // earlier untouched.
            if (theCount == 4) theHeader.llx = theHiRes[0], theHeader.lly = theHiRes[1], urx = theHiRes[2], ury = theHiRes[3];
        }
        if (theText.starts_with("%%DocumentMedia:")) {
            const int theRead = ScanCLocale(theLine, "%%%%DocumentMedia: %*s %lf %lf", &urx, &ury);
            // This comment gives only a width and a height, and the lower left corner stays as it
            // was. Adding 2 lets two numbers read pass the test for four below; the maximum turns
            // sscanf's -1 into 0.
            theCount = std::max(theRead, 0) + 2;
        }
        if (theText.starts_with("%%PageBoundingBox:"))
            theCount =
                ScanCLocale(theLine, "%%%%PageBoundingBox: %lf %lf %lf %lf", &theHeader.llx, &theHeader.lly, &urx, &ury);
        if (theText.starts_with("%ImageData:")) {
            double w = 0, h = 0;
            const double theBoxWidth = theHiRes[2] - theHiRes[0], theBoxHeight = theHiRes[3] - theHiRes[1];
            if (ScanCLocale(theLine, "%%ImageData: %lf %lf", &w, &h) == 2 && w > 0 && h > 0 && theBoxWidth > 0 &&
                theBoxHeight > 0) {
                // Pixels per point times 72: 1000 pixels across a box of 240 points are 300 dpi.
                // The high-resolution box must therefore come earlier in the file.
                theHeader.xRes = w / theBoxWidth * 72.0;
                theHeader.yRes = h / theBoxHeight * 72.0;
            }
        }
        // The first line outside the "%%" comments ends the scan once both sizes are known; until
        // then the search goes on through the file. The test stands after the "%ImageData:" branch
        // because that line has a single percent sign and would otherwise end the scan unread.
        if (!theText.starts_with("%%") && theHeader.width && theHeader.height) break;
        if (theCount == 4 && theHeader.llx <= urx && theHeader.lly <= ury) {
            theHeader.width = WholePoints(urx - theHeader.llx);
            theHeader.height = WholePoints(ury - theHeader.lly);
        }
    }
    return theHeader;
}

PSFileInfo::PSFileInfo(std::span<const uint8_t> inData)
    : mSections(SplitEPSSections(inData, EPSSplitRule::kRenderer)) {
    const std::span<const uint8_t> thePostScript = mSections.postScript;
    // The size is tested first, so the five signature bytes are there to be compared.
    mIsPostScript = thePostScript.size() > 9 &&
                    std::string_view(reinterpret_cast<const char*>(thePostScript.data()), 5) == "%!PS-";
    if (!mIsPostScript) return;
    mHeader = ParseDSCHeader(thePostScript);
    // The default page applies only when both sizes are 0; a box with one side of 0 keeps its
    // numbers.
    if (mHeader.width == 0 && mHeader.height == 0) mHeader.width = kDefaultWidth, mHeader.height = kDefaultHeight;
}
