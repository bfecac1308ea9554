// A host device fills a path in a Pattern colour through the renderer it is handed: the rows it gets
// back are the engine's own device rows, for a coloured and an uncoloured tiling pattern and a shading
// pattern; the empty pattern calls no host painting.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pssrc/api/QuennPSContext.h"
#include "pssrc/geom/QPSPolyCB.h"
#include "pssrc/host/QPSDeviceCB.h"
#include "pssrc/host/QPSRenderScan.h"
#include "pssrc/pixel/ScanAl8.h"
#include "tests/pssrc/support/EmbeddedResources.h"

namespace {

constexpr int kSize = 100;

// Fills each path's bounding box (the pages paint rectangles) row by row at full coverage, over a
// page of zeros; without a renderer in the host's colour.
class RectHost : public QPSDeviceCB {
public:
    RectHost() : page(size_t(kSize) * kSize, 0) {}
    mutable std::vector<uint8_t> page;  // first row at the bottom of the page
    mutable int calls = 0;

    void paintpoly(const QPSPolyCB& inPath) const override {
        ++calls;
        double theBox[2][2];
        inPath.bbox(theBox);
        const int x0 = std::max(0, int(std::floor(theBox[0][0]))), x1 = std::min(kSize - 1, int(std::ceil(theBox[1][0])) - 1);
        const int y0 = std::max(0, int(std::floor(theBox[0][1]))), y1 = std::min(kSize - 1, int(std::ceil(theBox[1][1])) - 1);
        ScanAlClr8 theRow(ClrDef(CS_DeviceGray, 1), kSize);
        theRow.manageMem();
        for (int y = y0; y <= y1; ++y) {
            theRow.setcover(x0, x1, y);
            for (int x = x0; x <= x1; ++x) {
                theRow.mData[x] = 128;
                theRow.mPlane[0][x] = static_cast<uint8_t>(std::lround(colour[0] * 255));
            }
            if (renderer) renderer->renderalpha(&theRow);
            for (int x = x0; x <= x1; ++x) {
                const double a = theRow.mData[x] / 128.0;
                uint8_t& thePixel = page[size_t(y) * kSize + x];
                thePixel = static_cast<uint8_t>(std::lround(a * theRow.mPlane[0][x] + (1 - a) * thePixel));
            }
        }
    }
};

const char kPage[] =
    "/tile { /pt exch def << /PatternType 1 /PaintType pt /TilingType 1 /BBox [0 0 12 12] /XStep 12 /YStep 12 /PaintProc "
    "{ pop 1.2 1.2 4.7 4.7 rectfill 0.6 setgray 6.2 6.2 5.1 4.1 rectfill } >> matrix makepattern } def "
    "0 setgray 0 0 100 100 rectfill "
    "1 tile setpattern 10 10 35 80 rectfill "
    "/DeviceGray setcolorspace 0.8 2 tile setpattern 55 10 35 40 rectfill "
    "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceGray /Coords [55 0 90 0] /Function "
    "<< /FunctionType 2 /Domain [0 1] /C0 [0.2] /C1 [1] /N 1 >> >> >> matrix makepattern setpattern 55 60 35 30 rectfill "
    "/Pattern setcolorspace 0 0 100 100 rectfill showpage";

TEST(PatternHost, GetsTheDeviceRows) {
    const std::string theText = kPage;
    std::vector<uint8_t> theDevice(size_t(kSize) * kSize);
    QuennPSPageDevSetup theSetup;
    theSetup.width = theSetup.height = kSize;
    theSetup.box[2] = theSetup.box[3] = kSize / 72.0;
    {
        QuennPSContext theContext(nullptr, reinterpret_cast<const unsigned char*>(theText.data()), theText.size(),
                                  QPS_BC_None, nullptr, 0);
        addEmbeddedResources(theContext);
        theContext.setDelivery(QPS_PT_Gray, 0, 8);
        ASSERT_TRUE(theContext.setPageDeviceInfo(theSetup));
        ASSERT_EQ(theContext.getPage(0), QPS_PageDone);
        for (int y = 0; y < kSize; ++y) theContext.getScanLine(y, 0, kSize - 1, theDevice.data() + size_t(y) * kSize);
    }
    RectHost theHost;
    {
        QuennPSContext theContext(nullptr, reinterpret_cast<const unsigned char*>(theText.data()), theText.size(),
                                  QPS_BC_None, nullptr, 0);
        addEmbeddedResources(theContext);
        theContext.setDelivery(QPS_PT_Gray, 0, 8);
        ASSERT_TRUE(theContext.setPageDeviceInfo(theSetup));
        theContext.setCBdev(&theHost);
        theContext.getPage(0);
    }
    EXPECT_EQ(theHost.calls, 4);  // the ground and three patterns; the empty pattern calls nothing
    // The host's rows and the delivered scan lines are both device rows here. Edges of the rectangles
    // are left out (the host fills whole pixels).
    int theOff = 0, thePatterned = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const int theOurs = theDevice[size_t(y) * kSize + x], theHosts = theHost.page[size_t(y) * kSize + x];
            const bool theEdge = x == 10 || x == 44 || x == 45 || x == 55 || x == 89 || x == 90 || y == 10 || y == 49 ||
                                 y == 50 || y == 60 || y == 89 || y == 90;
            if (theEdge) continue;
            theOff += std::abs(theOurs - theHosts) > 2;
            thePatterned += theOurs != 0;
        }
    }
    EXPECT_EQ(theOff, 0);
    EXPECT_GT(thePatterned, 1500);  // the patterns painted something
}

}  // namespace
