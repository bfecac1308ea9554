/*
 * Compiles walks into CPoly point buffers and checks both what is stored and what is replayed. A
 * WalkSource feeds calls into the constructor, then traverse sends the stored points to a
 * recorder, whose call list is compared in order. Flags given to the replay can change what comes
 * out without another compilation.
 */
#include "pssrc/geom/CPoly.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "pssrc/geom/QPSPolyCB.h"
#include "tests/pssrc/support/RecordingTraverse.h"

namespace {

using ::testing::ElementsAre;

// A path source that replays a fixed walk (a test double for the subpaths of the current path).
class WalkSource : public QPSPolyCB {
public:
    explicit WalkSource(std::function<void(QPSPolyTraverse&)> inWalk) : mWalk(std::move(inWalk)) {}
    // The walk supplies just the moves, lines and curves; start and finish are added around it,
    // with the flags stored on the receiver before the first call.
    void traverse(QPSPolyTraverse* inOut, int inFlags) const override {
        inOut->travFlags = inFlags;
        inOut->start(0);
        mWalk(*inOut);
        inOut->finish();
    }

private:
    std::function<void(QPSPolyTraverse&)> mWalk;
};

void triangle(QPSPolyTraverse& ioOut) {
    // The 1 marks the subpath closed, so no line back to (0, 0) is walked.
    ioOut.mto(QPSPnt(0, 0), 1);
    ioOut.lto(QPSPnt(4, 0));
    ioOut.lto(QPSPnt(4, 3));
}

TEST(CPoly, ATriangleCompilesToThreePointsAndReplaysClosed) {
    const CPoly thePoly(WalkSource(triangle), nullptr, 0);
    ASSERT_EQ(thePoly.count, 3);
    EXPECT_EQ(thePoly.subpaths, 1u);
    EXPECT_EQ(thePoly.flags[0], CPoly::kClosed);
    EXPECT_EQ(thePoly.flags[1], 0);
    // An entry in ends is the index of a subpath's last point, not a count: three points end at 2.
    // The closing line seen in the replay is not among them.
    EXPECT_EQ(thePoly.ends[0], 2u);
    RecordingTraverse theOut;
    thePoly.traverse(&theOut, 0);
    EXPECT_THAT(theOut.calls, ElementsAre("start 0", "mto 0 0 4", "lto 4 0", "lto 4 3", "lto 0 0", "finish"));
}

TEST(CPoly, WalkFlagsChooseRuleClosingAndQuadratics) {
    const CPoly theOpen(WalkSource([](QPSPolyTraverse& o) {
                            o.mto(QPSPnt(0, 0), 0);
                            o.lto(QPSPnt(4, 0));
                            o.mto(QPSPnt(10, 10), 0);
                            const double c1[] = {10, 20}, c2[] = {20, 20}, p[] = {20, 10};
                            o.b3to(c1, c2, p);
                        }),
                        nullptr, 0);
    // Two points for the line subpath, then a move, two controls and an end point for the curve: 2
    // + 4 = 6. Index 3 is thus the first control.
    ASSERT_EQ(theOpen.count, 6);
    EXPECT_EQ(theOpen.subpaths, 2u);
    EXPECT_EQ(theOpen.ends[0], 1u);
    EXPECT_EQ(theOpen.flags[3], CPoly::kCubicControl);
    RecordingTraverse thePlain;
    theOpen.traverse(&thePlain, 0);
    EXPECT_THAT(thePlain.calls,
                ElementsAre("start 0", "mto 0 0 0", "lto 4 0", "mto 10 10 0", "b3to 10 20 20 20 20 10", "finish"));
    RecordingTraverse theClosed;
    theOpen.traverse(&theClosed, 1 | 2);
    EXPECT_EQ(theClosed.calls.front(), "start 1");
    EXPECT_EQ(theClosed.calls[3], "lto 0 0");  // every subpath closed
    RecordingTraverse theQuadratic;
    theOpen.traverse(&theQuadratic, 8);
    // Nine calls in all: start, finish, two moves and one line account for five, so the single
    // cubic is replayed as four.
    EXPECT_EQ(theQuadratic.calls.size(), 2u + 2u + 4u + 1u);
}

TEST(CPoly, MatrixCopyTranslateAndBox) {
    QPSMatrix theM(MATINIT_Ident);
    theM.scale(2);
    // The shift takes effect before the scaling: x = 0 becomes (0 + 0.5) * 2 = 1 and x = 4 becomes
    // 9, while y = 3 becomes 6.
    theM.translate(0.5, 0);
    theM.setFlags();
    CPoly thePoly(WalkSource(triangle), &theM, CPoly::kSourceGlyph);
    EXPECT_EQ(thePoly.pflags & CPoly::kGlyph, CPoly::kGlyph);
    double theBox[2][2];
    thePoly.bbox(theBox);
    EXPECT_EQ(theBox[0][0], 1);
    EXPECT_EQ(theBox[1][0], 9);
    EXPECT_EQ(theBox[1][1], 6);
    CPoly theCopy(thePoly);
    // Moves the points already transformed, so the shift is not doubled: 1 becomes 1.5.
    theCopy.translate(0.5, -0.5);
    theCopy.bbox(theBox);
    EXPECT_EQ(theBox[0][0], 1.5);
    EXPECT_EQ(theBox[0][1], -0.5);
    thePoly.bbox(theBox);
    EXPECT_EQ(theBox[0][0], 1);  // the copy owns its own buffer
}

TEST(CPoly, MorePointsThanSixteenBitsIndexReplayWhole) {
    const CPoly thePoly(WalkSource([](QPSPolyTraverse& o) {
                            o.mto(QPSPnt(0, 0), 0);
                            // Together with the move this makes 70000 points, beyond the 65535
                            // that 16 bits can index, so the second subpath starts past that
                            // limit.
                            for (int i = 1; i < 70000; ++i) o.lto(QPSPnt(i, i % 2));
                            o.mto(QPSPnt(5, 5), 0);
                            o.lto(QPSPnt(6, 6));
                        }),
                        nullptr, 0);
    EXPECT_EQ(thePoly.ends[0], 69999u);
    struct Counter : QPSPolyTraverse {
        int moves = 0, lines = 0;
        void mto(const double*, int) override { ++moves; }
        void lto(const double*) override { ++lines; }
    } theCounter;
    thePoly.traverse(&theCounter, 0);
    EXPECT_EQ(theCounter.moves, 2);
    // Both subpaths are open; a closing line added to either would raise this count.
    EXPECT_EQ(theCounter.lines, 69999 + 1);
}

}  // namespace
