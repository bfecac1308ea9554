// The page device: its two geometries (device corners with rotation, page size over the user page
// box), the minimum line width, installation (tolerance, open, clip, start state) and the bad
// geometries it refuses.
#include "pssrc/device/PageDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pssrc/base/JobEnvironment.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/geom/DeviceTolerance.h"
#include "tests/pssrc/support/RecordingDevice.h"

namespace {

// The expected values in PostScript order: a point (x, y) goes to (a x + c y + e, b x + d y + f).
// An aggregate, so the case tables can write a matrix as six bare numbers.
struct Matrix6 {
    double a, b, c, d, e, f;
};

// Uses EXPECT, so one bad value does not hide the other five. The tolerance is absolute, and a NaN
// fails it because a comparison with NaN is false.
void expectMatrix(const QPSMatrix& inM, const Matrix6& inWant, const char* inWhat) {
    const double theGot[6] = {inM.a, inM.b, inM.c, inM.d, inM.e, inM.f};
    const double theWant[6] = {inWant.a, inWant.b, inWant.c, inWant.d, inWant.e, inWant.f};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(theGot[i], theWant[i], 1e-12) << inWhat << " value " << i;
}

// The scale is the resolution over 72 points an inch, 144 / 72 = 2, and the rotation picks the
// corner that serves as origin and the directions of the axes. In rotation 0 the user origin lands
// on (0, 800), the LL corner, and a step up in y moves two pixels towards row 0.
TEST(PageDevice, GeometryFromTheDeviceCorners) {
    // A 600 x 800 pixel page at 144 dpi whose rows run down: LL at the bottom row.
    struct Case {
        const char* what;
        int rotation;
        Matrix6 matrix;
    };
    const Case kCases[] = {
        {"rotation 0: origin LL, x to LR, y to UL", 0, {2, 0, 0, -2, 0, 800}},
        {"rotation 1: origin UL, x to LL, y to UR", 1, {0, 2, 2, 0, 0, 0}},
        {"rotation 2: origin UR, x to UL, y to LR", 2, {-2, 0, 0, 2, 600, 0}},
        {"rotation 3: origin LR, x to UR, y to LL", 3, {0, -2, -2, 0, 600, 800}},
    };
    for (const Case& theCase : kCases) {
        PageDevice thePage(nullptr);
        thePage.pageDevLL = {0, 800};
        thePage.pageDevLR = {600, 800};
        // Three corners are enough. The fourth follows as LR + UL - LL = (600, 0), which is the
        // origin that rotation 2 expects.
        thePage.pageDevUL = {0, 0};
        thePage.hwResolution = {144, 144};
        // setRotation takes degrees, while the table counts quarter turns.
        thePage.setRotation(theCase.rotation * 90);
        ASSERT_EQ(thePage.computeFromDeviceParams(), PSError::noerror) << theCase.what;
        expectMatrix(thePage.defaultMatrix, theCase.matrix, theCase.what);
        // The page box stays in device pixels and unrotated, so the same 600 x 800 holds for the
        // four rotations.
        EXPECT_EQ(thePage.pageBox[0], 0);
        EXPECT_EQ(thePage.pageBox[1], 0);
        EXPECT_EQ(thePage.pageBox[2], 600);
        EXPECT_EQ(thePage.pageBox[3], 800);
    }
}

// The scale here is pixels over the user box in points: 850 / (8.5 x 72) = 100 / 72. Rotation
// leaves defaultMatrix alone and shows in axisMatrix only, so the first four cases share one
// default matrix.
TEST(PageDevice, GeometryFromThePageSize) {
    struct Case {
        const char* what;
        int rotation;
        int width, height;
        double userBox[4];  // llx, urx, lly, ury in inches
        Matrix6 matrix;
        Matrix6 axes;
    };
    constexpr double k = 100.0 / 72;
    // In the last case the box is 2 inches wide for 200 pixels, again 100 dpi. Its lower left
    // corner (1, 2) inches must land on pixel (0, 0), hence the offsets -1 x 100 and -2 x 100.
    const Case kCases[] = {
        {"850 x 1100 over letter: 100 dpi", 0, 850, 1100, {0, 8.5, 0, 11}, {k, 0, 0, k, 0, 0}, {1, 0, 0, 1, 0, 0}},
        {"rotation 1 turns the axes a quarter", 1, 850, 1100, {0, 8.5, 0, 11}, {k, 0, 0, k, 0, 0}, {0, 1, -1, 0, 0, 1100}},
        {"rotation 2 mirrors x and y", 2, 850, 1100, {0, 8.5, 0, 11}, {k, 0, 0, k, 0, 0}, {-1, 0, 0, -1, 850, 1100}},
        {"rotation 3", 3, 850, 1100, {0, 8.5, 0, 11}, {k, 0, 0, k, 0, 0}, {0, -1, 1, 0, 850, 0}},
        {"a user box from (1, 2) inches", 0, 200, 300, {1, 3, 2, 5}, {100.0 / 72, 0, 0, 100.0 / 72, -100, -200},
         {1, 0, 0, 1, 0, 0}},
    };
    for (const Case& theCase : kCases) {
        PageDevice thePage(nullptr);
        thePage.geometrySource = PageDevice::GeometrySource::PageSize;
        thePage.pageDevSize = {theCase.width, theCase.height};
        for (int i = 0; i < 4; ++i) thePage.userPageBox[i] = theCase.userBox[i];
        thePage.setRotation(theCase.rotation * 90);
        ASSERT_EQ(thePage.computeFromPageSize(), PSError::noerror) << theCase.what;
        expectMatrix(thePage.defaultMatrix, theCase.matrix, theCase.what);
        expectMatrix(thePage.axisMatrix, theCase.axes, theCase.what);
        // Width and height are not exchanged for the quarter turns; the box keeps the device's own
        // sides.
        EXPECT_EQ(thePage.pageBox[2], theCase.width) << theCase.what;
        EXPECT_EQ(thePage.pageBox[3], theCase.height) << theCase.what;
    }
}

// With no rotation the axes are (1, 0) and (0, 1), so the factors 2 and 3 stand alone on the
// diagonal. The user box keeps its default, which must therefore be a usable one.
TEST(PageDevice, SubsamplingScalesTheAxes) {
    PageDevice thePage(nullptr);
    thePage.geometrySource = PageDevice::GeometrySource::PageSize;
    thePage.pageDevSize = {850, 1100};
    thePage.pageDevSubsample = {2, 3};
    ASSERT_EQ(thePage.computeFromPageSize(), PSError::noerror);
    expectMatrix(thePage.subsampledAxisMatrix, {2, 0, 0, 3, 0, 0}, "subsampled");
}

TEST(PageDevice, DeviceLineWidthKeepsAMinimum) {
    struct Case {
        double in[2], factor, out[2];
    };
    // The factor applies first and the minimum after it: {0, 0} times 10 gives 0.001, not 0.01.
    // The minimum steps in only when both widths fall below it, so {0.0001, 0.5} passes unchanged.
    const Case kCases[] = {
        {{0.0001, 0.0002}, 1, {0.001, 0.001}},
        {{0.0001, 0.5}, 1, {0.0001, 0.5}},
        {{1, 2}, 3, {3, 6}},
        {{0.001, 0.001}, 1, {0.001, 0.001}},
        {{0, 0}, 10, {0.001, 0.001}},
    };
    PageDevice thePage(nullptr);
    for (const Case& theCase : kCases) {
        double theOut[2];
        thePage.deviceLineWidth(theCase.in, theCase.factor, theOut);
        EXPECT_DOUBLE_EQ(theOut[0], theCase.out[0]) << theCase.in[0] << " " << theCase.in[1];
        EXPECT_DOUBLE_EQ(theOut[1], theCase.out[1]) << theCase.in[0] << " " << theCase.in[1];
    }
}

TEST(PageDevice, BadGeometriesAreRefusedAndLeaveTheOldOne) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing. Each one spoils
        // a single aspect of a geometry that is otherwise valid.
        void (*set)(PageDevice&);
    };
    // The third case puts UL on the bottom edge, y = 842, so the corners span no area. The last
    // one leaves the geometry source as it was: a negative page size is refused even when the
    // source has not been switched to it.
    const Case kCases[] = {
        {"corners on one point", [](PageDevice& p) { p.pageDevLR = p.pageDevLL; }},
        {"no resolution", [](PageDevice& p) { p.hwResolution = {0, 72}; }},
        {"corners on one line", [](PageDevice& p) { p.pageDevUL = {1190, 842}; }},
        {"page size source, empty user box", [](PageDevice& p) {
             p.geometrySource = PageDevice::GeometrySource::PageSize;
             // Elements 0 and 1 are the left and right edges, so this makes the box zero inches
             // wide.
             p.userPageBox[1] = p.userPageBox[0];
         }},
        {"page size source, zero width", [](PageDevice& p) {
             p.geometrySource = PageDevice::GeometrySource::PageSize;
             p.pageDevSize = {0, 100};
         }},
        {"page size source, zero axis", [](PageDevice& p) {
             p.geometrySource = PageDevice::GeometrySource::PageSize;
             p.pageDevXAxis = {0, 0};
         }},
        {"page size source, infinite user box", [](PageDevice& p) {
             p.geometrySource = PageDevice::GeometrySource::PageSize;
             p.userPageBox[1] = std::numeric_limits<double>::infinity();
         }},
        {"page size source, NaN user box", [](PageDevice& p) {
             p.geometrySource = PageDevice::GeometrySource::PageSize;
             // A NaN answers false to both < and >, so a check that merely looks for a width or
             // height of zero or less would not catch it.
             p.userPageBox[2] = std::nan("");
         }},
        {"page size source, a user box too small to scale", [](PageDevice& p) {
             p.geometrySource = PageDevice::GeometrySource::PageSize;
             // A subnormal width above zero passes a plain sign check, yet a pixel count divided
             // by it overflows to infinity.
             p.userPageBox[1] = 1e-320;
         }},
        {"negative page size", [](PageDevice& p) { p.pageDevSize = {-5, 842}; }},
    };
    PSContext theContext;
    const JobEnvironment::Scope theJob(theContext.environment());
    for (const Case& theCase : kCases) {
        // A new page for each case, so the identity matrix expected below is the one from before
        // any geometry was computed.
        PageDevice thePage(&theContext);
        setDefaultPageGeometry(thePage);
        theCase.set(thePage);
        const auto theDevice = makeRef<DeviceOutput>("null", &theContext, ClrDef());
        EXPECT_EQ(thePage.installDevice(theDevice), PSError::rangecheck) << theCase.what;
        // The refusal comes before the page takes the device, so nothing is left half installed.
        EXPECT_EQ(thePage.device(), nullptr) << theCase.what;
        expectMatrix(thePage.defaultMatrix, {1, 0, 0, 1, 0, 0}, theCase.what);
    }
}

// Huge device parameters are only numbers: the geometry stays finite.
TEST(PageDevice, HugeCornersGiveAFiniteGeometry) {
    PageDevice thePage(nullptr);
    // The sides measure 4294967295 pixels, which does not fit in 32 bits. The differences have to
    // be taken in a wider type, since signed overflow is undefined.
    thePage.pageDevLL = {INT32_MIN, INT32_MAX};
    thePage.pageDevLR = {INT32_MAX, INT32_MAX};
    thePage.pageDevUL = {INT32_MIN, INT32_MIN};
    thePage.hwResolution = {INT32_MAX, 1};
    ASSERT_EQ(thePage.computeFromDeviceParams(), PSError::noerror);
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(std::isfinite(thePage.defaultMatrix[i]));
}

// A device that cannot make its raster.
class FailingDevice : public DeviceOutput {
public:
    FailingDevice() : DeviceOutput("failing", nullptr, ClrDef()) {}
    // A negative result reports failure; installDevice turns it into VMerror.
    int open(const QPSMatrix&) override { return -1; }
};

// Three installations follow one another on the same page: a recording device, the null device,
// then one that fails to open. The order matters, as the last check looks for the device left by
// the second step.
TEST(PageDevice, InstallingOpensTheDeviceUnderTheDefaultGeometry) {
    PSContext theContext;
    const JobEnvironment::Scope theJob(theContext.environment());
    PageDevice thePage(&theContext);
    setDefaultPageGeometry(thePage);
    const Ref<RecordingDevice> theDevice = RecordingDevice::install(theContext, thePage);
    ASSERT_TRUE(theDevice);
    EXPECT_EQ(theContext.device(), theDevice.get());
    EXPECT_EQ(theContext.pageDevice(), &thePage);
    EXPECT_EQ(thePage.device(), theDevice.get());
    expectMatrix(thePage.defaultMatrix, {1, 0, 0, -1, 0, 842}, "the default page");
    // The tolerance follows the page diagonal: about 1031.01 pixels x 2.5e-6, or roughly 0.00258.
    EXPECT_DOUBLE_EQ(deviceTolerance(), std::hypot(595.0, 842.0) * 2.5e-6);
    EXPECT_EQ(thePage.deviceClip.width, 595);
    EXPECT_EQ(thePage.deviceClip.height, 842);
    EXPECT_EQ(theDevice->bitsPerComponent(), 8);
    // The log is compared whole, so a stray paint or a second clip call during installation would
    // fail here.
    EXPECT_EQ(theDevice->describe(), "initclip 0 []\n");

    ASSERT_EQ(thePage.installDevice(Ref<DeviceOutput>(&thePage.nullDevice())), PSError::noerror);
    const DeviceStart& theStart = thePage.start();
    EXPECT_STREQ(thePage.device()->name, "null");
    EXPECT_FALSE(theStart.clip);
    EXPECT_EQ(theStart.clrdef.space(), CS_DeviceGray);
    EXPECT_EQ(theStart.clrdef.ncomp(), 1);
    EXPECT_EQ(theStart.clrdef.mMask, 1);
    EXPECT_EQ(theStart.flatness, 0.25);
    expectMatrix(theStart.ctm, {1, 0, 0, -1, 0, 842}, "the start CTM");

    // The failed open must leave the previous device in place, so the page still names the null
    // device.
    EXPECT_EQ(thePage.installDevice(makeRef<DeviceOutput, FailingDevice>()), PSError::VMerror);
    EXPECT_STREQ(thePage.device()->name, "null");
}

}  // namespace
