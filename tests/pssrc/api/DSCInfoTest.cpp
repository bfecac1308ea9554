// An EPSI header's bounding box, and its one-bit preview: hexadecimal rows, most significant bit first,
// each row starting on a byte, into three bytes per pixel (black for set bits).
#include "pssrc/api/DSCInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pssrc/base/TextLines.h"

namespace {

// The pixels as one character each: '#' black, '.' white, rows separated by '|'; "refused" when the
// reader gives none.
std::string readPreview(const std::string& inPreview, size_t inCapacity) {
    const std::string theText = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 2\n%%EndComments\n" + inPreview +
                                "\n%%EndPreview\n1 showpage\n";
    TextLines theLines(reinterpret_cast<const uint8_t*>(theText.data()), theText.size());
    DSCInfo theInfo(26, kDSCGray);
    theInfo.scanHeader(theLines);
    std::vector<uint8_t> thePixels(inCapacity, 7);
    if (!theInfo.readPreview(theLines, thePixels.data(), inCapacity)) return "refused";
    std::string theRows;
    for (int32_t y = 0; y < theInfo.previewHeight(); ++y) {
        if (y) theRows += '|';
        for (int32_t x = 0; x < theInfo.previewWidth(); ++x) {
            const uint8_t* thePixel = &thePixels[3 * (size_t(y) * theInfo.previewWidth() + x)];
            theRows += thePixel[0] == 0 && thePixel[1] == 0 && thePixel[2] == 0       ? '#'
                       : thePixel[0] == 255 && thePixel[1] == 255 && thePixel[2] == 255 ? '.'
                                                                                         : '?';
        }
    }
    return theRows;
}

// A bounding box whose numbers are infinite or not numbers is no box.
TEST(DSCInfo, ReadsOnlyFiniteBoundingBoxes) {
    const struct {
        const char* box;
        bool read;
    } kCases[] = {{"0 0 10 2", true}, {"0 0 inf 2", false}, {"0 0 10 1e999", false}, {"nan 0 10 2", false}};
    for (const auto& theCase : kCases) {
        const std::string theText = std::string("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: ") + theCase.box + "\n%%EndComments\n";
        TextLines theLines(reinterpret_cast<const uint8_t*>(theText.data()), theText.size());
        DSCInfo theInfo(26, kDSCGray);
        EXPECT_EQ(theInfo.scanHeader(theLines), theCase.read) << theCase.box;
        if (theCase.read) {
            EXPECT_EQ(theInfo.urx(), 10) << theCase.box;
        }
    }
}

TEST(DSCInfo, ReadsTheOneBitPreview) {
    const std::string theLong(2 * 213, 'F');  // one row of 1700 pixels on a line past the 400-byte cut
    struct Case {
        const char* what;
        std::string preview;
        size_t capacity;
        std::string pixels;
    };
    const Case kCases[] = {
        {"10 x 2: 60 bytes, the bits after the tenth of a row skipped", "%%BeginPreview: 10 2 1 2\n%FF7F\n%00C0",
         60, "########.#|........##"},
        {"rows broken anywhere, spaces and lower case", "%%BeginPreview: 10 2 1 3\n% f\nf 7f0\n%0c0", 60,
         "########.#|........##"},
        {"a line cut at the length limit goes on", "%%BeginPreview: 1700 1 1 1\n%" + theLong, 5100,
         std::string(1700, '#')},
        {"a buffer one pixel short", "%%BeginPreview: 10 2 1 2\n%FF7F\n%00C0", 59, "refused"},
        {"too few samples", "%%BeginPreview: 10 2 1 2\n%FF7F", 60, "refused"},
        {"a depth other than 1", "%%BeginPreview: 10 2 8 2\n%FF7F\n%00C0", 60, "refused"},
        {"no size", "%%BeginPreview: 0 2 1 2\n%FF7F", 60, "refused"},
        {"a size beyond 64 bits of bytes", "%%BeginPreview: 2147483647 2147483647 1 1\n%FF", 60, "refused"},
    };
    for (const Case& theCase : kCases) EXPECT_EQ(readPreview(theCase.preview, theCase.capacity), theCase.pixels) << theCase.what;
}

}  // namespace
