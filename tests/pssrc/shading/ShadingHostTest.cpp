// A host device fills a shading's rectangle through the renderer it is handed: the rows it gets back
// are the engine's own device rows.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pssrc/api/QuennPSContext.h"
#include "pssrc/host/QPSDeviceCB.h"
#include "pssrc/host/QPSRenderScan.h"
#include "pssrc/pixel/ScanAl8.h"

namespace {

constexpr int kSize = 100;

// Paints shadings alone, over a page of zeros (what the device delivers where nothing was painted), one row of the rectangle at a time at full coverage.
class ShadingHost : public QPSDeviceCB {
public:
    ShadingHost() : page(size_t(kSize) * kSize, 0) {}
    mutable std::vector<uint8_t> page;  // first row at the bottom of the page
    mutable int calls = 0;

    void paintext(const int inBox[2][2]) const override {
        ++calls;
        if (!renderer) return;
        ScanAlClr8 theRow(ClrDef(CS_DeviceGray, 1), kSize);
        theRow.manageMem();
        for (int y = inBox[0][1]; y <= inBox[1][1]; ++y) {
            theRow.setcover(inBox[0][0], inBox[1][0], y);
            for (int x = inBox[0][0]; x <= inBox[1][0]; ++x) theRow.mData[x] = 128;
            renderer->renderalpha(&theRow);
            for (int x = inBox[0][0]; x <= inBox[1][0]; ++x) {
                const double a = theRow.mData[x] / 128.0;
                uint8_t& thePixel = page[size_t(y) * kSize + x];
                thePixel = static_cast<uint8_t>(std::lround(a * theRow.mPlane[0][x] + (1 - a) * thePixel));
            }
        }
    }
};

void pageSetup(QuennPSPageDevSetup& outSetup) {
    outSetup.width = outSetup.height = kSize;
    outSetup.box[2] = outSetup.box[3] = kSize / 72.0;
}

const char kPage[] =
    "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [20 0 80 0] /Function << /FunctionType 2 /Domain [0 1] "
    "/C0 [0] /C1 [1] /N 1 >> >> shfill "
    "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [50 50 0 50 50 15] /Function << /FunctionType 2 /Domain [0 1] "
    "/C0 [1] /C1 [0] /N 1 >> >> shfill showpage";

TEST(ShadingHost, GetsTheDeviceRows) {
    const std::string theText = kPage;
    std::vector<uint8_t> theDevice(size_t(kSize) * kSize);
    {
        QuennPSContext theContext(nullptr, reinterpret_cast<const unsigned char*>(theText.data()), theText.size(),
                                  QPS_BC_None, nullptr, 0);
        theContext.setDelivery(QPS_PT_Gray, 0, 8);
        QuennPSPageDevSetup theSetup;
        pageSetup(theSetup);
        ASSERT_TRUE(theContext.setPageDeviceInfo(theSetup));
        ASSERT_EQ(theContext.getPage(0), QPS_PageDone);
        for (int y = 0; y < kSize; ++y) theContext.getScanLine(y, 0, kSize - 1, theDevice.data() + size_t(y) * kSize);
    }
    ShadingHost theHost;
    {
        QuennPSContext theContext(nullptr, reinterpret_cast<const unsigned char*>(theText.data()), theText.size(),
                                  QPS_BC_None, nullptr, 0);
        theContext.setDelivery(QPS_PT_Gray, 0, 8);
        QuennPSPageDevSetup theSetup;
        pageSetup(theSetup);
        ASSERT_TRUE(theContext.setPageDeviceInfo(theSetup));
        theContext.setCBdev(&theHost);
        theContext.getPage(0);
    }
    EXPECT_EQ(theHost.calls, 2);
    // Scan lines run from the top of the page; the host's rows are device rows (y up).
    int theOff = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const int theOurs = theDevice[size_t(y) * kSize + x], theHosts = theHost.page[size_t(kSize - 1 - y) * kSize + x];
            theOff += std::abs(theOurs - theHosts) > 2;
        }
    }
    EXPECT_EQ(theOff, 0);
    // The axis runs from black at x 20 to white at x 80: half way is mid gray.
    EXPECT_NEAR(theDevice[size_t(10) * kSize + 50], 128, 4);
    EXPECT_EQ(theDevice[size_t(10) * kSize + 5], 0);  // before the axis, not extended: nothing painted
}

}  // namespace
