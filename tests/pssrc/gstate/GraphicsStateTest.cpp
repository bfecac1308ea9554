// The graphics state beyond what operands show: what copy on write shares and copies, the clip
// stack's depth, the soft-mask ids handed back to the device, what painting asks of the device, the
// EndPage answer, and the states save and restore push and pop. A recording device stands in for the
// page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pssrc/base/JobEnvironment.h"
#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/device/PageDevice.h"
#include "pssrc/gstate/GStateStack.h"
#include "tests/pssrc/support/RecordingDevice.h"

namespace {

using Kind = RecordingDevice::Kind;

// A context on the default page (gs -dNODISPLAY's) with a recording device, current for the test's
// calls as a host's call makes it.
struct RecordedPage {
    // Declaration order matters: the job scope is built from the context and the page points to
    // it, so the context must be created first and destroyed last.
    PSContext context;
    const JobEnvironment::Scope job{context.environment()};
    PageDevice page{&context};
    Ref<RecordingDevice> device;

    RecordedPage() {
        setDefaultPageGeometry(page);
        device = RecordingDevice::install(context, page);
    }
    // Runs the program; what it printed.
    std::string run(const char* inProgram) {
        // Successive runs work on the same context: definitions, operands and graphics states left
        // by one are there for the next, which made and many of the tests rely on.
        Interpreter& theInterp = context.interpreter();
        theInterp.beginJob();
        theInterp.runString(inProgram, -1);
        return context.takeOutput();
    }
    GStateStack& stack() { return GStateStack::of(context); }
    // The object a program leaves on top of the stack, popped.
    PSObject made(const char* inProgram) {
        run(inProgram);
        // Copied before the pop, since the pop takes the stack's own entry away.
        const PSObject theObject = context.operands().top(0);
        context.operands().pop();
        return theObject;
    }
    std::vector<Kind> kinds() const {
        std::vector<Kind> theKinds;
        for (const auto& theCall : device->calls) theKinds.push_back(theCall.kind);
        return theKinds;
    }
};

// A bare clip node that the tests recognise by its address. Its clone is a new node, so a clip
// that was cloned instead of shared shows up as a different pointer.
class TestClip : public ClipNode {
public:
    TestClip() : ClipNode(nullptr, kPathList) {}
    std::unique_ptr<ClipNode> clone() const override { return std::make_unique<TestClip>(); }
};

// A square in device space as the current path.
void squarePath(GraphicsState& ioState) {
    // A gsave leaves the path shared with the state below, so the points go into a path of this
    // state's own. Three lines join the four corners and nothing closes the square; its box runs
    // from 100 to 150 both ways.
    PSPath& thePath = ioState.uniquePath();
    const double thePoints[4][2] = {{100, 100}, {150, 100}, {150, 150}, {100, 150}};
    thePath.moveto(thePoints[0]);
    for (int i = 1; i < 4; ++i) thePath.lineto(thePoints[i]);
}

TEST(GraphicsState, ASetterCopiesTheSharedDeviceStateOnceAndKeepsTheClipShared) {
    RecordedPage thePage;
    GStateStack& theStack = thePage.stack();
    theStack.current().uniqueDev().clips.setCurrent(new TestClip());
    thePage.run("3 setlinewidth gsave");
    // A plain pointer on purpose: a Ref would count as a holder itself and turn the 2 expected
    // below into 3.
    DevGState* theShared = theStack.current().dev.get();
    ASSERT_EQ(theShared, theStack.below(1).dev.get());
    EXPECT_EQ(theShared->holders(), 2);
    EXPECT_EQ(theStack.current().path->holders(), 2) << "the path is shared too";

    thePage.run("currentlinewidth pop currentdash pop pop");
    EXPECT_EQ(theStack.current().dev.get(), theShared) << "queries never copy";
    thePage.run("5 setlinewidth");
    DevGState* theCopy = theStack.current().dev.get();
    EXPECT_NE(theCopy, theShared);
    // The first write found two holders, so the current state moved to a copy and only the state
    // below still holds the original, with its width of 3.
    EXPECT_EQ(theShared->holders(), 1);
    EXPECT_EQ(theCopy->clips.current(), theShared->clips.current()) << "the clip stays shared";
    // Copying the device state copies the reference to the clip and not the node, so the node now
    // has one holder in each device state.
    EXPECT_EQ(theCopy->clips.current()->holders(), 2);
    thePage.run("6 setlinewidth 6 setlinewidth");
    EXPECT_EQ(theStack.current().dev.get(), theCopy) << "a state of its own is not copied again";
    EXPECT_EQ(thePage.run("grestore currentlinewidth 3 eq ="), "true\n");
}

TEST(GraphicsState, TheClipStackHolds38ClipsavesAndCliprestoreFallsBackToTheStateBelow) {
    RecordedPage thePage;
    GStateStack& theStack = thePage.stack();
    // The loop pops its counter and saves 38 times. With the clip it starts from that makes a
    // depth of 39, and the next clipsave must fail and leave the depth as it was.
    EXPECT_EQ(thePage.run("1 1 38 { pop clipsave } for { clipsave } stopped ="), "true\n");
    EXPECT_EQ(theStack.current().dev->clips.depth(), 39);
    // Prints the name of the error caught above, then undoes the 38 saves, which brings the depth
    // back to 1.
    EXPECT_EQ(thePage.run("$error /errorname get = 1 1 38 { pop cliprestore } for"), "stackoverflow\n");
    EXPECT_EQ(theStack.current().dev->clips.depth(), 1);

    ClipNode* theBelow = new TestClip();
    theStack.current().uniqueDev().clips.setCurrent(theBelow);
    thePage.run("gsave");
    // After the gsave the device state is shared, so uniqueDev copies it first and theBelow stays
    // in the state underneath. With no clipsave left to undo, cliprestore has to take the clip
    // from there.
    theStack.current().uniqueDev().clips.setCurrent(new TestClip());
    thePage.run("cliprestore");
    EXPECT_EQ(theStack.current().dev->clips.current(), theBelow) << "the clip current at the last gsave";
    // Drops the pushed state, so the next cliprestore has neither a saved clip nor a state below
    // to use.
    thePage.run("grestoreall");
    thePage.device->calls.clear();
    thePage.run("cliprestore");
    EXPECT_EQ(thePage.kinds(), std::vector<Kind>{Kind::InitClip}) << "with no state below, the page's clip";
    EXPECT_EQ(theStack.current().dev->clips.current(), nullptr);
}

TEST(GraphicsState, ASoftMaskIdGoesBackToTheDeviceWithItsLastHolder) {
    RecordedPage thePage;
    GStateStack& theStack = thePage.stack();
    // Reads the device's whole record, which this test does not clear, so the expected lists grow:
    // {7}, then {7, 5}.
    const auto theRecycled = [&thePage]() {
        std::vector<int> theIds;
        for (const auto* theCall : thePage.device->callsOf(Kind::RecycleSMask)) theIds.push_back(theCall->smaskId);
        return theIds;
    };
    theStack.setSoftMask(5);
    thePage.run("gsave gsave grestore grestore");
    EXPECT_EQ(theRecycled(), std::vector<int>{}) << "copies share the id";
    thePage.run("gsave");
    // Setting 7 gives the top state a device state of its own, while the one below goes on holding
    // 5.
    theStack.setSoftMask(7);
    EXPECT_EQ(theRecycled(), std::vector<int>{}) << "5 is still held below";
    thePage.run("grestore");
    EXPECT_EQ(theRecycled(), std::vector<int>{7});
    EXPECT_EQ(theStack.current().dev->softMaskId, 5);
    // The bottom state was the last holder of 5, and initgraphics takes the mask out of it.
    thePage.run("initgraphics");
    EXPECT_EQ(theRecycled(), (std::vector<int>{7, 5}));
}

TEST(GraphicsState, PaintingFillsThenStrokesAndGroupsForTheColourExaminedLast) {
    struct Case {
        const char* what;
        int flags;
        double fillOpacity, strokeOpacity;
        std::vector<Kind> calls;
    };
    // The stroke is examined last when there is one, so it alone decides on the group. Fill 0.5
    // with stroke 1 makes no group and the fill carries its own 0.5; fill 1 with stroke 0.5 wraps
    // both in a group.
    const Case kCases[] = {
        {"an opaque fill", GraphicsState::kPaintFill, 1, 1, {Kind::Fill}},
        {"a blending fill", GraphicsState::kPaintFill, 0.5, 1, {Kind::PushGroup, Kind::Fill, Kind::PopGroup}},
        {"fill and stroke where only the fill blends: the stroke is examined",
         GraphicsState::kPaintFill | GraphicsState::kPaintStroke, 0.5, 1, {Kind::Fill, Kind::Stroke}},
        {"fill and a blending stroke", GraphicsState::kPaintEoFill | GraphicsState::kPaintStroke, 1, 0.5,
         {Kind::PushGroup, Kind::Fill, Kind::Stroke, Kind::PopGroup}},
        {"fill, then clip", GraphicsState::kPaintFill | GraphicsState::kPaintClip, 1, 1, {Kind::Fill, Kind::Clip}},
        {"clip alone", GraphicsState::kPaintEoClip, 1, 1, {Kind::Clip}},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.what);
        RecordedPage thePage;
        GraphicsState& theState = thePage.stack().current();
        squarePath(theState);
        theState.uniqueDev().paint[DevGState::kFill].setOpacity(theCase.fillOpacity);
        theState.uniqueDev().paint[DevGState::kStroke].setOpacity(theCase.strokeOpacity);
        // Forgets the calls made during setup, so the kinds compared are those of paintPath alone.
        thePage.device->calls.clear();
        theState.paintPath(theCase.flags, true);
        EXPECT_EQ(thePage.kinds(), theCase.calls);
        for (const auto& theCall : thePage.device->calls) {
            if (theCall.kind == Kind::Fill || theCall.kind == Kind::Stroke) {
                // Fill and stroke calls each receive the complete flags of the paintPath call, not
                // just their own bit.
                EXPECT_EQ(theCall.flags, theCase.flags);
                EXPECT_EQ(theCall.box.x0, 100);
                EXPECT_EQ(theCall.box.y1, 150);
                // grouped paint is opaque: the group carries the blending
                const double theOwn = theCall.kind == Kind::Fill ? theCase.fillOpacity : theCase.strokeOpacity;
                EXPECT_EQ(theCall.colour.mBlend.opacity(), theCase.calls.front() == Kind::PushGroup ? 1 : theOwn);
            }
            if (theCall.kind == Kind::Clip) {
                // The clip call carries only the rule: 1 for even-odd, 0 otherwise. So "clip
                // alone" expects 1 and "fill, then clip" expects 0.
                EXPECT_EQ(theCall.flags, theCase.flags & GraphicsState::kPaintEoClip ? 1 : 0);
            }
        }
        EXPECT_FALSE(theState.path->hasCurrentPoint()) << "a new path after painting";
    }
}

TEST(GraphicsState, PaintingWithoutACurrentPointPaintsNothing) {
    // A new page starts without a path, so even a request for both fill and stroke must not reach
    // the device.
    RecordedPage thePage;
    GStateStack& theStack = thePage.stack();
    thePage.device->calls.clear();
    theStack.current().paintPath(GraphicsState::kPaintFill | GraphicsState::kPaintStroke, true);
    EXPECT_TRUE(thePage.device->calls.empty());
}

TEST(GraphicsState, AnEndPageAnswerOfZeroKeepsThePageFromDelivery) {
    struct Case {
        const char* answer;
        bool delivered;
    };
    // Numbers count by their whole part: 0.7 and -0.7 truncate to 0 and hold the page back, while
    // 2.5 becomes 2 and delivers it. An answer that is neither number nor boolean, such as /other,
    // delivers too.
    const Case kCases[] = {{"false", false}, {"0", false}, {"0.7", false}, {"-0.7", false},
                           {"true", true},   {"1", true},  {"2.5", true},  {"/other", true}};
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.answer);
        RecordedPage thePage;
        GStateStack& theStack = thePage.stack();
        // EndPage finds the reason on top of the stack with the page count under it. It must take
        // both and leave its answer, which is the last thing this procedure pushes.
        const std::string theProcedure = std::string("{ /reason exch def /count exch def ") + theCase.answer + " }";
        theStack.current().endPage = thePage.made(theProcedure.c_str());
        thePage.run("gsave");  // the page procedures go with the copy
        squarePath(theStack.current());
        theStack.current().paintPath(GraphicsState::kPaintFill, true);
        theStack.showpage(thePage.context.interpreter());
        const auto theShown = thePage.device->callsOf(Kind::ShowPage);
        // The device gets its showpage call whatever the answer; the answer only shows in that
        // call's marked value.
        ASSERT_EQ(theShown.size(), 1u);
        EXPECT_EQ(theShown[0]->marked, theCase.delivered);
        EXPECT_EQ(thePage.run("count = reason = count ="), "0\n0\n0\n") << "page count and reason, nothing left";
    }
}

// BeginPage paints on the next page: it runs when the job goes on after the page was delivered.
TEST(GraphicsState, BeginPageRunsAfterTheDevicesShowpageWithThePageCount) {
    RecordedPage thePage;
    GStateStack& theStack = thePage.stack();
    theStack.current().beginPage = thePage.made("{ /pages exch def 7 setlinewidth }");
    // A width other than 7, so that the 7 read at the end can only come from BeginPage.
    thePage.run("3 setlinewidth");
    Interpreter& theInterp = thePage.context.interpreter();
    theStack.showpage(theInterp);
    // showpage has only scheduled the procedure: pages is not defined yet, and running this
    // separate program does not set it off.
    EXPECT_EQ(thePage.run("/pages where { pop (ran) } { (waits) } ifelse ="), "waits\n");
    // Lets the interpreter go on with what showpage left to run. BeginPage then finds a page count
    // of 1, since one page has been shown.
    theInterp.execLoop(0);
    EXPECT_EQ(thePage.run("pages = currentlinewidth 7 eq ="), "1\ntrue\n");
}

TEST(GraphicsState, RestorePopsTheStatesPushedSinceItsSave) {
    struct Case {
        const char* what;
        const char* program;
        const char* printed;
        int depth;
    };
    // The depth counts the bottom state, so 1 means nothing is left pushed. In the first row save
    // and two gsaves take it to 4 and restore brings it back to 1. In the fourth two gsaves make
    // 3, and restore removes only what came after its save. The save object waits on the operand
    // stack until restore takes it.
    const Case kCases[] = {
        {"gsaves since the save", "1 setlinewidth save gsave 4 setlinewidth gsave restore currentlinewidth cvi =", "1\n",
         1},
        {"a grestore at the save brings back the state under it",
         "1 setlinewidth save 2 setlinewidth grestore currentlinewidth cvi = restore", "1\n", 1},
        {"nested saves", "1 setlinewidth save 2 setlinewidth save 3 setlinewidth gsave restore "
         "currentlinewidth cvi = restore currentlinewidth cvi =", "2\n1\n", 1},
        {"states under the save stay", "gsave gsave save gsave restore", "", 3},
        {"saves made before the first graphics operator", "save save gsave 5 setlinewidth restore "
         "currentlinewidth cvi = restore", "1\n", 1},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.what);
        RecordedPage thePage;
        EXPECT_EQ(thePage.run(theCase.program), theCase.printed);
        EXPECT_EQ(thePage.stack().depth(), theCase.depth);
    }
}

// A gstate object holds one share of the state it copied; reclaim, restore or the end of its last
// reference lets go of it, a self-referring one (through its transfer procedure) too.
TEST(GraphicsState, AGstateObjectLetsGoOfItsStateWhenReclaimedOrRestored) {
    RecordedPage thePage;
    GStateStack& theStack = thePage.stack();
    thePage.run("2 setlinewidth");
    // This reference is itself a holder and is included in each count below. It keeps the state
    // alive to be counted after the others have let go.
    const Ref<DevGState> theDev = theStack.current().dev;
    EXPECT_EQ(thePage.run("/kept gstate def gstate pop kept == kept ="), "-gstate-\n--nostringval--\n");
    EXPECT_EQ(theDev->holders(), 4) << "the current state, the test, two gstate objects";
    // Popping a gstate object does not free it at once, as the 4 above shows; its share is
    // released when reclaim finds it unreachable.
    thePage.context.reclaim();
    EXPECT_EQ(theDev->holders(), 3) << "the dropped one is freed, the one in userdict stays";
    EXPECT_EQ(thePage.run("save gstate pop restore save /g gstate def restore"), "");
    thePage.context.reclaim();
    EXPECT_EQ(theDev->holders(), 3) << "a restore frees what was made after its save";
    // The new width first moves the current state to a copy, leaving theDev with the test and
    // kept. setgstate then makes the current state a holder again, which gives 3.
    EXPECT_EQ(thePage.run("5 setlinewidth kept setgstate currentlinewidth cvi ="), "2\n");
    EXPECT_EQ(theDev->holders(), 3) << "setgstate shares the state it assigns from";

    // A cycle: the gstate's transfer procedure holds the gstate.
    EXPECT_EQ(thePage.run("/kept null def /p [ null ] cvx def /p load settransfer /cyc gstate def /p load 0 cyc put"), "");
    const Ref<DevGState> theCycleDev = theStack.current().dev;
    // Setting another transfer procedure gives the current state a copy of its own, so it no
    // longer holds theCycleDev.
    EXPECT_EQ(thePage.run("{} settransfer"), "");
    thePage.context.reclaim();
    EXPECT_EQ(theDev->holders(), 1) << "the test's alone";
    EXPECT_EQ(theCycleDev->holders(), 2) << "the test and the gstate in userdict";
    // With both names gone, the procedure and the gstate are reachable only from each other. Their
    // reference counts would never reach zero, so only reclaim can free them.
    EXPECT_EQ(thePage.run("userdict /p undef userdict /cyc undef"), "");
    thePage.context.reclaim();
    EXPECT_EQ(theCycleDev->holders(), 1);
}

TEST(GraphicsState, AFreshStateTakesTheDefaultMatrixOfThePage) {
    RecordedPage thePage;
    // The default matrix turns the page upside down for the device: y becomes 842 - y, while x is
    // unchanged. Each of the six elements is printed on its own line.
    const char* const kDefault = "1\n0\n0\n-1\n0\n842\n";
    EXPECT_EQ(thePage.run("matrix currentmatrix { cvi = } forall"), kDefault);
    // The scale changes the current matrix only; defaultmatrix still answers with the page's, and
    // initmatrix brings that back below.
    EXPECT_EQ(thePage.run("2 2 scale matrix defaultmatrix { cvi = } forall"), kDefault);
    EXPECT_EQ(thePage.run("initmatrix matrix currentmatrix { cvi = } forall"), kDefault);
    EXPECT_EQ(thePage.run("0.5 setgray currentcolorspace 0 get =="), "/DeviceGray\n");
}

// Operands that are bad for the matrix operators end in a PostScript error, never a stored infinity.
TEST(MatrixOps, BadMatricesAreErrors) {
    struct Case {
        const char* program;
        const char* error;
    };
    // Results must fit a single-precision real, at most about 3.4e38. Scaling by 1e30 twice asks
    // for 1e60, and two factors of 1e-20 leave 1e-40, whose inverse of 1e40 is too large. [1 2 2 4
    // 0 0] has no inverse because 1*4 - 2*2 is 0. A matrix of five elements is a rangecheck, one
    // with a string in it a typecheck.
    const Case kCases[] = {
        {"[0 0 0 0 0 0] setmatrix 1 1 itransform", "undefinedresult"},
        {"[1 2 2 4 0 0] setmatrix 1 1 idtransform", "undefinedresult"},
        {"initmatrix 1e30 1e30 scale 1e30 1e30 scale", "undefinedresult"},
        {"initmatrix 1e36 1e36 scale 1e36 1e36 dtransform", "undefinedresult"},
        {"[1e36 0 0 1e36 0 0] [1e36 0 0 1e36 0 0] 6 array concatmatrix", "undefinedresult"},
        {"initmatrix [1e-20 0 0 1e-20 0 0] concat [1e-20 0 0 1e-20 0 0] concat 1 1 itransform", "undefinedresult"},
        {"[1e-20 0 0 1e-20 0 0] [1e-20 0 0 1e-20 0 0] 6 array concatmatrix 6 array invertmatrix", "undefinedresult"},
        {"1 2 [1 0 0 1 0 (a)] transform", "typecheck"},
        {"1 2 [1 0 0 1 0] dtransform", "rangecheck"},
        {"[1 0 0 1 0 0] readonly currentmatrix", "invalidaccess"},
        {"1 2 [1 0 0 1 0 0] noaccess transform", "invalidaccess"},
        {"[1 0 0 1 0 0] 0 6 array concatmatrix", "typecheck"},
        {"(a) [1 0 0 1 0 0] rotate", "typecheck"},
        {"1 [1 0 0 1 0 0] scale", "stackunderflow"},
    };
    // One page serves all rows, so each starts with the matrix the row before left; rows that
    // depend on the default call initmatrix first.
    RecordedPage thePage;
    for (const Case& theCase : kCases) {
        // stopped catches the error so that its name can be printed, with none standing for
        // success. The final clear removes operands a failed operator left behind, which would
        // otherwise keep the last row from underflowing.
        const std::string theProgram =
            std::string("{ ") + theCase.program + " } stopped { $error /errorname get = } { (none) = } ifelse clear";
        EXPECT_EQ(thePage.run(theProgram.c_str()), std::string(theCase.error) + "\n") << theCase.program;
    }
    // transform leaves y on top, so it prints first: (1, 1) gives y = 842 - 1 = 841, then x = 1.
    EXPECT_EQ(thePage.run("initmatrix 1 1 transform cvi = cvi ="), "841\n1\n") << "the CTM is as the errors left it";
}

}  // namespace
