// ExtGState dictionaries applied by gs: every key it reads, the alpha-is-shape swap, blend-mode names
// and arrays, the soft mask removed, halftones, and values of the wrong type or range refused with an
// error.
#include "pssrc/gstate/ExtGState.h"

#include <gtest/gtest.h>

#include <string>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/Operator.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/gstate/GStateStack.h"
#include "tests/pssrc/support/RecordingDevice.h"

namespace {

// One interpreter with its own device and PDF dictionary. The tests make a new one for each table
// row because what gs sets stays in the graphics state, so a shared one would let one row's values
// show in the next.
class GStateContext {
public:
    PSContext context;
    Ref<RecordingDevice> device;

    // Builds what apply looks up: a dictionary filled from kOpPDFDict and bound to the name PDF.
    // The context is declared before the device, so it exists by the time the device is given its
    // address.
    GStateContext() : device(new RecordingDevice(&context)) {
        context.setDevice(device.get());
        PSObject thePdf;
        EXPECT_EQ(PSObject::newDict(context, 100, thePdf), PSError::noerror);
        context.interpreter().defineOperators(thePdf, kOpPDFDict);
        PSObject theName;
        theName.makeName(context, "PDF", TextStorage::Static);
        context.interpreter().def(theName, thePdf);
    }
    // Detaches the device while both still exist: members are destroyed in reverse order, so the
    // device reference goes before the context.
    ~GStateContext() { context.setDevice(nullptr); }

    // Applies the dictionary through gs; the error report, empty when it ran through.
    std::string apply(const std::string& inDict) {
        Interpreter& theInterp = context.interpreter();
        theInterp.beginJob();
        // The dictionary stays on the operand stack while PDF /gs get fetches the operator, and
        // exec then runs it on that operand.
        theInterp.runString((inDict + " PDF /gs get exec").c_str(), -1);
        context.takeOutput();
        return theInterp.failed() ? theInterp.errorText() : std::string();
    }
    // Call it again after each apply: a setter that finds the state shared replaces it with a
    // copy, and an older reference would then miss the change.
    const DevGState& dev() { return *GStateStack::of(context).current().dev; }
};

TEST(ExtGState, BlendModeNames) {
    EXPECT_EQ(blendModeFromName("Normal"), 0);
    EXPECT_EQ(blendModeFromName("Compatible"), 0);
    EXPECT_EQ(blendModeFromName("Multiply"), 1);
    EXPECT_EQ(blendModeFromName("Luminosity"), 15);
    // The lookup is case-sensitive: 16, one past Luminosity, is the answer for a name it does not
    // know.
    EXPECT_EQ(blendModeFromName("luminosity"), 16);
    EXPECT_EQ(blendModeFromName(""), 16);
}

TEST(ExtGState, KeysSetTheGraphicsState) {
    GStateContext c;
    // One gs call takes all the keys. /D packs the dash array and its phase into one array, /Tz is
    // a percentage (50 becomes 0.5), and a null font in /Font raises no error.
    ASSERT_EQ(c.apply("<< /LW 3 /LC 1 /LJ 2 /ML 4 /D [[2 1] 1] /SA true /OPM 1 /FL 0 /SM 0.2 /TK false /Tc 1 /Tw 2 "
                      "/TL 12 /Ts 3 /Tz 50 /Tr 9 /Font [null 5] >>"),
              "");
    const DevGState& d = c.dev();
    EXPECT_EQ(d.lineWidth, 3);
    EXPECT_EQ(d.lineCap, 1);
    EXPECT_EQ(d.lineJoin, 2);
    EXPECT_EQ(d.miterLimit, 4);
    EXPECT_TRUE(d.flags & DevGState::kStrokeAdjust);
    EXPECT_TRUE(d.flags & DevGState::kOverprintMode);
    EXPECT_EQ(d.flatness, 0.01) << "flatness below 0.01 is 0.01";
    // 0.2 has no exact binary form, so it is compared at single precision; values such as 0.5 are
    // exact and can use EXPECT_EQ.
    EXPECT_FLOAT_EQ(d.smoothness, 0.2);
    EXPECT_EQ(d.textKnockout, 0);
    EXPECT_EQ(d.horizScaling, 0.5);
    EXPECT_EQ(d.renderMode, 0) << "Tr 9 is ignored";
    EXPECT_EQ(d.leading, 12);
}

TEST(ExtGState, OpacityShapeAndBlendModes) {
    // With /AIS true the alpha goes to shape: /CA 0.5 gives stroke shape 0.5 and leaves stroke
    // opacity 1. In a /BM array the first known name wins, so Foo is skipped, Screen (2) is taken
    // and Multiply is not reached. With no known name the mode is 0.
    const struct {
        const char* dict;
        double fillShape, fillOpacity, strokeShape, strokeOpacity;
        int mode;
    } kCases[] = {
        {"<< /ca 0.5 /CA 0.25 >>", 1, 0.5, 1, 0.25, 0},
        {"<< /AIS true /CA 0.5 >>", 1, 1, 0.5, 1, 0},
        {"<< /BM /Multiply >>", 1, 1, 1, 1, 1},
        {"<< /BM [/Foo /Screen /Multiply] >>", 1, 1, 1, 1, 2},
        {"<< /BM [/Foo] >>", 1, 1, 1, 1, 0},
        {"<< /BM /Foo >>", 1, 1, 1, 1, 0},
    };
    for (const auto& k : kCases) {
        GStateContext c;
        ASSERT_EQ(c.apply(k.dict), "") << k.dict;
        const DevGState& d = c.dev();
        EXPECT_EQ(d.paint[DevGState::kFill].shape, k.fillShape) << k.dict;
        EXPECT_EQ(d.paint[DevGState::kFill].opacity, k.fillOpacity) << k.dict;
        EXPECT_EQ(d.paint[DevGState::kStroke].shape, k.strokeShape) << k.dict;
        EXPECT_EQ(d.paint[DevGState::kStroke].opacity, k.strokeOpacity) << k.dict;
        EXPECT_EQ(d.paint[DevGState::kFill].blendMode, k.mode) << k.dict;
        EXPECT_EQ(d.paint[DevGState::kStroke].blendMode, k.mode) << k.dict;
        // The mode is kept both in the paint and in its converted colour, and the two must agree.
        EXPECT_EQ(d.paint[DevGState::kFill].chain.converted.mBlend.blendMode(), k.mode) << "the paint colour carries it";
    }
}

TEST(ExtGState, SMaskNoneRemovesTheMaskAndLaterStatesKeepIt) {
    GStateContext c;
    GStateStack::of(c.context).setSoftMask(3);
    ASSERT_EQ(c.apply("<< /LW 2 >>"), "");
    EXPECT_EQ(c.dev().softMaskId, 3) << "a state without SMask keeps the mask";
    ASSERT_EQ(c.apply("<< /SMask /None >>"), "");
    EXPECT_EQ(c.dev().softMaskId, -1);
    // The id is readable from the device state and from the graphics state itself; removing the
    // mask must reset both to -1.
    EXPECT_EQ(GStateStack::of(c.context).current().softMaskId, -1);
    ASSERT_EQ(c.apply("<< /LW 1 >>"), "");
    EXPECT_EQ(c.dev().softMaskId, -1);
}

TEST(ExtGState, HalftonesInstallAndDefaultReturns) {
    GStateContext c;
    // The spot function computes 1 - (x*x + y*y), so 0.5 at (0.5, 0.5).
    ASSERT_EQ(c.apply("<< /HT << /HalftoneType 1 /Frequency 30 /Angle 45 "
                      "/SpotFunction {dup mul exch dup mul add 1 exch sub} >> >>"),
              "");
    EXPECT_EQ(GStateStack::of(c.context).current().screen.kind, ScreenOperands::Kind::Dictionary);
    EXPECT_TRUE(c.dev().halftone);
    // A halftone that cannot be built is no error of gs and changes nothing.
    ASSERT_EQ(c.apply("<< /HT << /HalftoneType 77 >> >>"), "");
    EXPECT_EQ(GStateStack::of(c.context).current().screen.kind, ScreenOperands::Kind::Dictionary);
    ASSERT_EQ(c.apply("<< /HT /Default >>"), "");
    EXPECT_EQ(GStateStack::of(c.context).current().screen.kind, ScreenOperands::Kind::Default);
    EXPECT_FALSE(c.dev().halftone);
}

TEST(ExtGState, BadValuesAreRefused) {
    // A real is accepted as a number but must be whole where an integer is needed, so /LJ 1.5 is a
    // rangecheck. A /D without its phase is a typecheck, and an all-zero dash array a rangecheck.
    const struct {
        const char* dict;
        const char* error;
    } kCases[] = {
        {"<< /LW -1 >>", "/rangecheck"},
        {"<< /LW (a) >>", "/typecheck"},
        {"<< /LC 7 >>", "/rangecheck"},
        {"<< /LJ 1.5 >>", "/rangecheck"},
        {"<< /ML 0.5 >>", "/rangecheck"},
        {"<< /D 5 >>", "/typecheck"},
        {"<< /D [[1 2]] >>", "/typecheck"},
        {"<< /D [[-1 2] 0] >>", "/rangecheck"},
        {"<< /D [[0 0] 0] >>", "/rangecheck"},
        {"<< /D [[1 /a] 0] >>", "/typecheck"},
        {"<< /BM 99 >>", "/typecheck"},
        {"<< /BM [99] >>", "/typecheck"},
        {"<< /SMask 5 >>", "/typecheck"},
        {"<< /ca 2 >>", "/rangecheck"},
        {"<< /CA -0.5 >>", "/rangecheck"},
        {"<< /SA 1 >>", "/typecheck"},
        {"<< /BG 5 >>", "/typecheck"},
        {"<< /UCR2 /Other >>", "/typecheck"},
        {"5", "/typecheck"},
        {"/GS0", "/undefined"},
    };
    for (const auto& k : kCases) {
        GStateContext c;
        // rfind from position 0 can match only at the start, so this is a prefix test. The apply
        // in the message runs only when the check fails.
        EXPECT_EQ(c.apply(k.dict).rfind(k.error, 0), 0u) << k.dict << ": " << c.apply(k.dict);
    }
}

}  // namespace
