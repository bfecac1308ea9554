// PDF forms and transparency groups on a recording device: the group flags from the Group entry, the
// content clipped to the BBox under the form matrix, a plain group composited with the opacity, blend
// mode and soft mask in force before it (its content painting at full opacity, unmasked), and the
// form's own graphics states and operands gone when it ends.
#include "pssrc/ops/FormDict.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/Operator.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/StringDataSource.h"
#include "pssrc/gstate/GStateStack.h"
#include "tests/pssrc/support/RecordingDevice.h"

namespace {

// Keeps the soft mask a group is composited through (the state lives no longer than the call).
class MaskRecordingDevice : public RecordingDevice {
public:
    using RecordingDevice::RecordingDevice;
    void popTrStack(const ClrComp* inBackdrop, DevGState* inGState, ClrChain* inChain, PSFunction* inTransfer,
                    int inSMaskId) override {
        compositeMask = inGState ? inGState->softMaskId : -2;
        RecordingDevice::popTrStack(inBackdrop, inGState, inChain, inTransfer, inSMaskId);
    }
    int compositeMask = -3;
};

class FormContext {
public:
    PSContext context;
    Ref<MaskRecordingDevice> device = makeRef<MaskRecordingDevice>(&context, ClrDef(CS_DeviceRGB));
    std::unique_ptr<StringDataSource> content;
    std::string contentText;

    FormContext() {
        context.setDevice(device.get());
        PSObject theOps;
        EXPECT_EQ(PSObject::newDict(context, 200, theOps), PSError::noerror);
        EXPECT_EQ(context.interpreter().defineOperators(theOps, kOpPDFDict), PSError::noerror);
        EXPECT_EQ(context.interpreter().begin(theOps), PSError::noerror);
    }
    ~FormContext() { context.setDevice(nullptr); }

    std::string run(const std::string& inProgram) {
        Interpreter& theInterp = context.interpreter();
        theInterp.beginJob();
        theInterp.runString(inProgram.c_str(), -1);
        context.takeOutput();
        return theInterp.failed() ? theInterp.errorText() : std::string();
    }
    PSObject object(const std::string& inText) {
        EXPECT_EQ(run(inText), "");
        const PSObject theObject = context.operands().top();
        context.operands().pop();
        return theObject;
    }
    // Runs a form of the dictionary text whose content is inContent.
    PSError runForm(const std::string& inDict, const std::string& inContent) {
        contentText = inContent;
        content = std::make_unique<StringDataSource>(context, reinterpret_cast<const uint8_t*>(contentText.data()),
                                                     contentText.size(), StreamMode::Read, ExtLink::No);
        PSObject theFile = PSObject::makeOfType(OT_FILE);
        theFile.mValue.stream = content.get();
        GroupFormDict theForm(context, theFile, object(inDict));
        if (theForm.error() != PSError::noerror) return theForm.error();
        device->calls.clear();
        return theForm.run(context.interpreter());
    }
    std::vector<const RecordingDevice::Call*> calls(RecordingDevice::Kind inKind) const { return device->callsOf(inKind); }
};

TEST(GroupForm, GroupEntryGivesTheFlags) {
    const struct {
        const char* group;
        int flags;  // -1: no group pushed
    } kCases[] = {
        {"", -1},
        {"/Group << /S /Transparency >>", 1},
        {"/Group << /S /Transparency /I true >>", 5},
        {"/Group << /S /Transparency /I true /K true >>", 7},
        {"/Group << /S /Transparency /K true /CS /DeviceGray >>", 7},  // a colour space isolates
        {"/Group << /S /Transparency /CS /None >>", 1},
        {"/Group << /S /Other >>", -1},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.group);
        FormContext c;
        ASSERT_EQ(c.runForm(std::string("<< /BBox [0 0 10 10] ") + k.group + " >>", "0 0 5 5 re f"), PSError::noerror);
        const auto thePushes = c.calls(RecordingDevice::Kind::PushGroup);
        EXPECT_EQ(c.calls(RecordingDevice::Kind::Fill).size(), 1u);
        if (k.flags < 0) {
            EXPECT_TRUE(thePushes.empty());
            continue;
        }
        ASSERT_EQ(thePushes.size(), 1u);
        EXPECT_EQ(thePushes[0]->flags, k.flags);
        EXPECT_EQ(c.calls(RecordingDevice::Kind::PopGroup).size(), 1u);
    }
}

TEST(GroupForm, PlainGroupCompositesWithTheAlphaAndMaskBeforeIt) {
    FormContext c;
    ASSERT_EQ(c.run("<< /ca 0.5 /BM /Multiply >> gs 1 0 0 rg"), "");
    GStateStack::of(c.context).setSoftMask(2);
    ASSERT_EQ(c.runForm("<< /BBox [0 0 10 10] /Group << /S /Transparency >> >>", "0 0 5 5 re f"), PSError::noerror);
    const auto theFills = c.calls(RecordingDevice::Kind::Fill);
    ASSERT_EQ(theFills.size(), 1u);
    // Inside: opaque, Normal.
    EXPECT_FALSE(theFills[0]->colour.mBlend.hasAlpha());
    EXPECT_EQ(theFills[0]->colour.mBlend.blendMode(), BM_Normal);
    // Composited with what was in force: half opacity, Multiply, mask 2.
    const auto thePops = c.calls(RecordingDevice::Kind::PopGroup);
    ASSERT_EQ(thePops.size(), 1u);
    EXPECT_TRUE(thePops[0]->colour.mBlend.hasAlpha());
    EXPECT_EQ(thePops[0]->colour.mBlend.blendMode(), BM_Multiply);
    EXPECT_EQ(c.device->compositeMask, 2);
    // The caller's state is as it was.
    EXPECT_EQ(currentGState(c.context).softMaskId, 2);
    EXPECT_TRUE(currentGState(c.context).dev->paint[DevGState::kFill].chain.converted.mBlend.hasAlpha());
}

TEST(GroupForm, ContentIsClippedToTheBBoxAndCannotEscapeItsState) {
    FormContext c;
    const int theDepth = GStateStack::of(c.context).depth();
    ASSERT_EQ(c.runForm("<< /BBox [0 0 10 20] /Matrix [2 0 0 2 5 5] >>", "Q Q 0.5 g 1 2 3 0 0 1 1 re f"), PSError::noerror);
    const auto theClips = c.calls(RecordingDevice::Kind::Clip);
    ASSERT_EQ(theClips.size(), 1u);
    // The pixels 5..24 and 5..44 the box covers: the path a quarter pixel inside their boundaries, so
    // that the pixels beyond the upper edges stay out.
    EXPECT_DOUBLE_EQ(theClips[0]->box.x0, 5.25);
    EXPECT_DOUBLE_EQ(theClips[0]->box.y0, 5.25);
    EXPECT_DOUBLE_EQ(theClips[0]->box.x1, 24.75);
    EXPECT_DOUBLE_EQ(theClips[0]->box.y1, 44.75);
    EXPECT_EQ(GStateStack::of(c.context).depth(), theDepth);
    EXPECT_EQ(c.context.operands().depth(), 0);
    EXPECT_FLOAT_EQ(currentGState(c.context).dev->paint[DevGState::kFill].chain.colour[0], 0.0f);
}

// What the content allocates and defines in local VM goes with the form: it runs in a save level of
// its own, plain or as a group; global VM keeps what the content put there.
TEST(GroupForm, ContentRunsInASaveLevelOfItsOwn) {
    for (const char* theDict : {"<< /BBox [0 0 10 10] >>", "<< /BBox [0 0 10 10] /Group << /S /Transparency >> >>"}) {
        FormContext c;
        const std::string theContent = "globaldict /formlevel vmstatus pop pop put /made 1000 array def 0 0 5 5 re f";
        ASSERT_EQ(c.runForm(theDict, theContent), PSError::noerror) << theDict;
        EXPECT_EQ(c.run("globaldict /formlevel get vmstatus pop pop currentdict /made known"), "") << theDict;
        ASSERT_EQ(c.context.operands().depth(), 3) << theDict;
        EXPECT_EQ(c.context.operands().top(2).intValue(), 1) << theDict;  // the form's level
        EXPECT_EQ(c.context.operands().top(1).intValue(), 0) << theDict;  // back to the caller's
        EXPECT_TRUE(c.context.operands().top(0).isBool() && c.context.operands().top(0).mValue.i == 0) << theDict;
        EXPECT_EQ(GStateStack::of(c.context).depth(), 1) << theDict;
    }
}

TEST(GroupForm, BadFormsAreRefused) {
    FormContext c;
    EXPECT_EQ(c.runForm("<< >>", "0 0 5 5 re f"), PSError::undefined);
    EXPECT_EQ(c.runForm("<< /BBox [0 0 10] >>", "0 0 5 5 re f"), PSError::rangecheck);
    PSObject theNotAFile = PSObject::makeInt(1);
    GroupFormDict theForm(c.context, theNotAFile, c.object("<< /BBox [0 0 1 1] /Group << /S /Transparency >> >>"));
    c.device->calls.clear();
    EXPECT_EQ(theForm.run(c.context.interpreter()), PSError::typecheck);
    // The group is closed all the same.
    EXPECT_EQ(c.calls(RecordingDevice::Kind::PushGroup).size(), c.calls(RecordingDevice::Kind::PopGroup).size());
}

}  // namespace

namespace {

TEST(GroupForm, TargetBoxTakesTheMatrixTranslationIntoAccount) {
    FormContext c;
    const double theTarget[4] = {0, 0, 20, 20};
    FormDict theForm(c.context, c.object("<< /BBox [0 0 10 10] /Matrix [1 0 0 1 5 5] >>"), theTarget);
    ASSERT_EQ(theForm.error(), PSError::noerror);
    const double theCorners[2][2] = {{0, 0}, {10, 10}};
    const double theExpected[2][2] = {{0, 0}, {20, 20}};
    for (int i = 0; i < 2; ++i) {
        double q[2];
        theForm.matrix().mul(theCorners[i], q);
        EXPECT_DOUBLE_EQ(q[0], theExpected[i][0]);
        EXPECT_DOUBLE_EQ(q[1], theExpected[i][1]);
    }
}

}  // namespace
