// Colour-space operands, the chain's stage places and what a chain hands a device: the colour and rows
// converted through its stages in place order, with transfers and black generation kept apart between
// chain copies.
#include "pssrc/colour/ClrChain.h"

#include <gtest/gtest.h>

#include <vector>

#include "pssrc/colour/ClrSpaces.h"
#include "pssrc/colour/ClrXFer.h"
#include "pssrc/colour/DevClrConvert.h"
#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/gstate/DevGStateOperands.h"
#include "pssrc/pixel/ScanAl16.h"
#include "pssrc/pixel/ScanAlD.h"

namespace {

// The object a program leaves on the operand stack, popped.
PSObject made(PSContext& ioContext, const char* inProgram) {
    // The program must leave at least one object. Whatever it defines stays in the context for
    // later calls, and the object is copied out before the pop takes its place on the stack away.
    ioContext.interpreter().runString(inProgram, -1);
    const PSObject theObject = ioContext.operands().top(0);
    ioContext.operands().pop();
    return theObject;
}

// A one-component stage at a chosen place: x * scale + offset, so that the order of two shows.
class AffineStage : public ClrStage {
public:
    // Both ends are DeviceGray, so several of these can follow one another without a change of
    // component count. The place is what stageIndex() reports, and so which slot of the chain the
    // stage takes.
    AffineStage(int inPlace, double inScale, double inOffset)
        : ClrStage(nullptr, ClrDef(CS_DeviceGray), ClrDef(CS_DeviceGray)), mPlace(inPlace), mScale(inScale),
          mOffset(inOffset) {}
    void convert(const ClrComp& inColour, ClrComp& outColour) const override {
        // Copying the whole colour first carries along what the stage does not compute; then
        // component 0 is replaced. The result is not clamped, so values above 1 can show up in the
        // tests.
        outColour = inColour;
        outColour.mComp[0] = inColour.mComp[0] * mScale + mOffset;
    }
    int stageIndex() const override { return mPlace; }

private:
    int mPlace;
    double mScale, mOffset;
};

// Reads each operand by two routes, the space alone and the full definition, and expects them to
// agree on the space.
TEST(ClrChain, OperandsNameTheirSpaces) {
    struct Case {
        const char* operand;
        ClrSpace space;
        // Zero stands for a count that the operand does not give, even where the space itself is
        // recognised.
        int count;
    };
    // A space may be a bare name, a short name or an array that starts with a name. DeviceN counts
    // its array of names, so three names give 3 and a single name outside an array gives 0.
    // ICCBased takes its count from an integer /N: 4 is accepted, while 3.0, 5 and a missing /N
    // give 0. Names must match in full, so /DeviceRGBK is no space, and neither is a string, a
    // number, null or an array that is empty or starts with something else.
    const Case kCases[] = {
        {"/DeviceGray", CS_DeviceGray, 1}, {"/G", CS_DeviceGray, 1},        {"/RGB", CS_DeviceRGB, 3},
        {"[/DeviceCMYK]", CS_DeviceCMYK, 4}, {"/CMYK", CS_DeviceCMYK, 4},   {"[/Indexed /DeviceRGB 1 <>]", CS_Indexed, 1},
        {"/Pattern", CS_Pattern, 1},      {"[/Separation /a /DeviceGray {}]", CS_Separation, 1},
        {"[/DeviceN [/a /b /c] /DeviceGray {}]", CS_DeviceN, 3}, {"[/DeviceN /a /DeviceGray {}]", CS_DeviceN, 0},
        {"/CalRGB", CS_CalRGB, 3},        {"/Lab", CS_Lab, 3},               {"[/ICCBased 1]", CS_ICCBased, 0},
        {"[/ICCBased << /N 4 >>]", CS_ICCBased, 4}, {"[/ICCBased << /N 3.0 >>]", CS_ICCBased, 0},
        {"[/ICCBased << /N 5 >>]", CS_ICCBased, 0}, {"[/ICCBased << >>]", CS_ICCBased, 0},
        {"/DeviceRGBK", CS_None, 0},      {"[]", CS_None, 0},                {"[1 /DeviceRGB]", CS_None, 0},
        {"(DeviceRGB)", CS_None, 0},      {"null", CS_None, 0},              {"7", CS_None, 0},
    };
    PSContext theContext;
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.operand);
        const PSObject theOperand = made(theContext, theCase.operand);
        EXPECT_EQ(clrSpaceOfObj(theOperand), theCase.space);
        const ClrDef theDef = clrDefOfObj(theContext, theOperand);
        EXPECT_EQ(theDef.space(), theCase.space);
        EXPECT_EQ(theDef.ncomp(), theCase.count);
    }
}

TEST(ClrChain, TheConvertedColourCarriesTheOverprintFlagAndTheBlend) {
    ClrChain theChain;
    // The chain has no stages, so converting copies the source colour and leaves just the flag and
    // the blend to look at.
    theChain.colour.init(ClrDef(CS_DeviceRGB), ClrBlend());
    const double theComps[3] = {0.25, 0.5, 1};
    theChain.setOverprint(true);
    theChain.convert(theComps);
    EXPECT_EQ(theChain.converted[2], 1);
    EXPECT_TRUE(theChain.converted.mDef.getOVP());
    // No convert() follows these setters: opacity, blend mode and overprint must reach an already
    // converted colour at once.
    theChain.setOpacity(0.5);
    theChain.setBlendMode(BM_Multiply);
    EXPECT_EQ(theChain.converted.mBlend.opacity(), 0.5);
    EXPECT_EQ(theChain.converted.mBlend.blendMode(), BM_Multiply);
    theChain.setOverprint(false);
    EXPECT_FALSE(theChain.converted.mDef.getOVP());
    // With no stage in place, the first active index is one past the last slot.
    EXPECT_EQ(theChain.firstActive, ClrChain::kStageSlots);
}

TEST(ClrChain, StagesRunInPlaceOrderFromTheFirstActive) {
    ClrChain theChain;
    theChain.colour.init(ClrDef(CS_DeviceGray), ClrBlend());
    const double theGray = 0.25;
    // setStage() returns the first active index as it was before the call, hence kStageSlots for
    // an empty chain, then 4, then 2. The stages are added out of order on purpose, so that
    // running them in order of insertion would fail.
    EXPECT_EQ(theChain.setStage(new AffineStage(4, 1, 0.125)), ClrChain::kStageSlots);
    EXPECT_EQ(theChain.setStage(new AffineStage(2, 2, 0)), 4);
    EXPECT_EQ(theChain.firstActive, 2);
    theChain.convert(&theGray);
    // 0.25 * 2 + 0.125 = 0.625; the other order would give (0.25 + 0.125) * 2 = 0.75.
    EXPECT_DOUBLE_EQ(theChain.converted[0], 0.625) << "place 2 (x 2) before place 4 (+ 0.125)";
    EXPECT_EQ(theChain.setStage(new AffineStage(0, 1, 0.25)), 2);
    EXPECT_EQ(theChain.firstActive, 0);
    // Without an argument the chain converts the source colour it kept from the last call, not its
    // last result: (0.25 + 0.25) * 2 + 0.125 = 1.125.
    theChain.convert();
    EXPECT_DOUBLE_EQ(theChain.converted[0], 1.125);
    // A null stage changes nothing: the call just reports the current first index, and the stages
    // are still there for the removals that follow.
    EXPECT_EQ(theChain.setStage(nullptr), 0);

    theChain.removeStage(0);
    EXPECT_EQ(theChain.firstActive, 2) << "the lowest occupied place";
    theChain.removeStage(2);
    theChain.removeStage(4);
    EXPECT_EQ(theChain.firstActive, 4) << "left where it was when the last stage goes";
    theChain.convert();
    EXPECT_DOUBLE_EQ(theChain.converted[0], 0.25) << "without stages the colour is copied";
    // Unlike removing the last stage, clear() also resets the first active index.
    theChain.clear();
    EXPECT_EQ(theChain.firstActive, ClrChain::kStageSlots);
}

TEST(ClrChain, CopiesShareStagesAndAssignmentLetsGoOfTheReplacedOnes) {
    // This reference is the first holder, so the stage outlives the chains and its count can be
    // read to the end.
    Ref<ClrStage> theStage(new AffineStage(3, 1, 0));
    ClrChain theChain;
    theChain.setStage(theStage.get());
    {
        ClrChain theCopy = theChain;
        EXPECT_EQ(theCopy.stage(3), theStage.get());
        // The holders are this reference, the chain and its copy; copying a chain does not clone
        // its stages.
        EXPECT_EQ(theStage->holders(), 3);
        // Assigning an empty chain must drop the copy's hold at once, without waiting for the end
        // of the block.
        theCopy = ClrChain();
        EXPECT_EQ(theStage->holders(), 2);
    }
    theChain.release();
    EXPECT_EQ(theStage->holders(), 1);
    EXPECT_EQ(theChain.firstActive, 3) << "release keeps the first active index";
}

TEST(ClrChain, RowsConvertThroughTheStagesIntoTheDevicesColours) {
    PSContext theContext;
    ClrChain theChain;
    PSError theError = PSError::noerror;
    // The converter returned here is a temporary reference, so the chain has to take its own hold
    // before the statement ends.
    theChain.setStage(getClrConverter(theContext, ClrDef(CS_DeviceGray), ClrDef(CS_DeviceCMYK), theError).get());
    theChain.setOverprint(true);
    // The widest colour on the way, here the four inks of the output, which tells how many planes
    // a row needs.
    EXPECT_EQ(theChain.maxComp(), 4);

    ScanAlClr16 theRow(ClrDef(CS_DeviceGray), 3);
    // Rows are converted in place, so a gray row already needs planes for all four inks. The
    // filler 7 makes a plane that was never written show up in the checks below.
    std::vector<uint16_t> thePlanes(4 * 3, 7);
    for (int c = 0; c < 4; ++c) theRow.mPlane[c] = &thePlanes[3 * c];
    theRow.mPlane[0][0] = 0, theRow.mPlane[0][1] = 0x4000, theRow.mPlane[0][2] = 0xFFFF;
    theChain.convertLine16(theRow);
    EXPECT_EQ(theRow.mDef.space(), CS_DeviceCMYK);
    EXPECT_TRUE(theRow.mDef.getOVP());
    for (int x = 0; x < 3; ++x) {
        for (int c = 0; c < 3; ++c) EXPECT_EQ(theRow.mPlane[c][x], 0) << "black ink alone";
    }
    EXPECT_EQ(theRow.mPlane[3][0], 0xFFFF);
    // Black is the complement of gray: 0xFFFF - 0x4000 = 0xBFFF.
    EXPECT_EQ(theRow.mPlane[3][1], 0xBFFF);
    EXPECT_EQ(theRow.mPlane[3][2], 0);

    // Just the gray plane is supplied. Conversion would have nowhere to put the other inks, so
    // neither the samples nor the row's space may change.
    ScanAlClrD theShort(ClrDef(CS_DeviceGray), 2);
    double theGray[2] = {0.5, 0.5};
    theShort.mPlane[0] = theGray;
    theChain.convertLineD(theShort);
    EXPECT_EQ(theShort.mDef.space(), CS_DeviceGray) << "a row without planes for CMYK is left as it is";
    EXPECT_EQ(theGray[0], 0.5);

    // An inverting transfer on every ink: gray rows keep black ink alone, its complement inverted.
    theContext.interpreter().runString("{1 exch sub}", -1);
    // The same procedure stays on top of the stack for the four calls and is popped after them.
    for (int c = 0; c < 4; ++c) setChainTransfer(theChain, theContext, c, theContext.operands().top(0));
    theContext.operands().pop();
    ScanAlClrD theRowD(ClrDef(CS_DeviceGray), 2);
    std::vector<double> thePlanesD(4 * 2, 0.5);
    for (int c = 0; c < 4; ++c) theRowD.mPlane[c] = &thePlanesD[2 * c];
    // Gray 0.25 becomes black 0.75, which the transfer turns into 0.25. The other inks are 0 and
    // would come out as 1 if the transfer were applied to them too.
    theRowD.mPlane[0][0] = 0.25;
    theChain.convertLineD(theRowD);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(theRowD.mPlane[c][0], 0);
    EXPECT_NEAR(theRowD.mPlane[3][0], 0.25, 1.0 / 4095);
}

TEST(ClrChain, TransfersFollowTheDeviceConversion) {
    PSContext theContext;
    const PSObject theInvert = made(theContext, "{1 exch sub}");
    const PSObject theHalf = made(theContext, "{2 div}");
    const PSObject theEmpty = made(theContext, "{}");
    const PSObject theIdentity = made(theContext, "/Identity");
    const PSObject theNumber = made(theContext, "7");
    PSError theError = PSError::noerror;

    ClrChain theChain;
    theChain.colour.init(ClrDef(CS_DeviceRGB), ClrBlend());
    // The chain has a source colour but nothing at the device place yet, so the call must leave
    // the transfer place empty.
    setChainTransfer(theChain, theContext, 0, theInvert);
    EXPECT_EQ(theChain.stage(ClrStage::kTransferPlace), nullptr) << "no transfer without a device conversion";

    theChain.setStage(getClrConverter(theContext, ClrDef(CS_DeviceRGB), ClrDef(CS_DeviceRGB), theError).get());
    setChainTransfer(theChain, theContext, 0, theInvert);
    // The address is kept to show that setting the other two components does not replace the
    // stage.
    const ClrStage* theTransfer = theChain.stage(ClrStage::kTransferPlace);
    setChainTransfer(theChain, theContext, 1, theHalf);
    setChainTransfer(theChain, theContext, 2, theHalf);
    EXPECT_EQ(theChain.stage(ClrStage::kTransferPlace), theTransfer) << "a stage the chain has alone changes in place";
    const double theRGB[3] = {0.25, 0.5, 1};
    theChain.convert(theRGB);
    // The three functions give 1 - 0.25 = 0.75, 0.5 / 2 = 0.25 and 1 / 2 = 0.5.
    EXPECT_NEAR(theChain.converted[0], 0.75, 1.0 / 4095);
    EXPECT_NEAR(theChain.converted[1], 0.25, 1.0 / 4095);
    EXPECT_NEAR(theChain.converted[2], 0.5, 1.0 / 4095);

    setChainTransfer(theChain, theContext, 2, theIdentity);
    theChain.convert();
    EXPECT_NEAR(theChain.converted[0], 0.75, 1.0 / 4095) << "a name leaves the other components' transfers";
    EXPECT_NEAR(theChain.converted[1], 0.25, 1.0 / 4095);
    EXPECT_EQ(theChain.converted[2], 1);

    // A copy (a saved graphics state) keeps its transfers when the chain changes them.
    ClrChain theSaved = theChain;
    // Both chains hold the same transfer stage at this point, so the change must go to a new one.
    // An empty procedure counts as no function, which is why the component comes back as exactly
    // 0.25.
    setChainTransfer(theChain, theContext, 0, theEmpty);
    theChain.convert();
    theSaved.convert();
    EXPECT_EQ(theChain.converted[0], 0.25);
    EXPECT_NEAR(theSaved.converted[0], 0.75, 1.0 / 4095);

    // Component 0 was emptied above and component 2 was reset by /Identity, so this takes away the
    // last function and the stage goes with it.
    setChainTransfer(theChain, theContext, 1, theEmpty);
    EXPECT_EQ(theChain.stage(ClrStage::kTransferPlace), nullptr) << "no function left: no transfer stage";
    // The saved chain still inverts component 0, yet a wrong object given for component 1 removes
    // the whole stage.
    setChainTransfer(theSaved, theContext, 1, theNumber);
    EXPECT_EQ(theSaved.stage(ClrStage::kTransferPlace), nullptr) << "an object that is no transfer removes them";

    ClrChain theLab;
    // Put in beforehand so that the null expected at the end means a transfer was taken out, not
    // merely that none was added.
    theLab.setStage(new ClrXFer(&theContext, ClrDef(CS_DeviceGray)));
    class LabStage : public AffineStage {
    public:
        // The base class declares gray output, so the body changes it to Lab. No colour is
        // converted through this stage; what counts is the output space it declares at the device
        // place.
        LabStage() : AffineStage(ClrStage::kDevicePlace, 1, 0) { mOutput = ClrDef(CS_Lab); }
    };
    theLab.setStage(new LabStage());
    setChainTransfer(theLab, theContext, 0, theInvert);
    EXPECT_EQ(theLab.stage(ClrStage::kTransferPlace), nullptr) << "a Lab delivery takes no transfer";
}

TEST(ClrChain, BlackGenerationGoesToTheChainsOwnConversion) {
    PSContext theContext;
    const PSObject theIdentity = made(theContext, "{}");
    PSError theError = PSError::noerror;
    // The context hands out one conversion for a pair of spaces, as the last comparison of
    // addresses shows. Changing it in place would therefore alter other chains.
    const Ref<ClrStage> theShared =
        getClrConverter(theContext, ClrDef(CS_DeviceRGB), ClrDef(CS_DeviceCMYK), theError);
    ClrChain theChain;
    theChain.colour.init(ClrDef(CS_DeviceRGB), ClrBlend());
    theChain.setStage(theShared.get());
    // Taken before black generation is set, so it holds the shared conversion and must keep giving
    // plain results.
    ClrChain theSaved = theChain;

    EXPECT_TRUE(setChainBlackGeneration(theChain, theContext, theIdentity));
    EXPECT_TRUE(setChainUndercolorRemoval(theChain, theContext, theIdentity));
    EXPECT_NE(theChain.stage(ClrStage::kDevicePlace), theShared.get());
    const double theRGB[3] = {0.2, 0.4, 0.6};
    theChain.convert(theRGB);
    theSaved.convert(theRGB);
    // RGB 0.2, 0.4, 0.6 has the complements 0.8, 0.6, 0.4, whose smallest is 0.4. The empty
    // procedures return that value unchanged, so black becomes 0.4 and each other ink loses 0.4,
    // giving 0.4, 0.2, 0. Without them black stays 0 and the complements are kept.
    const double kWithBG[4] = {0.4, 0.2, 0, 0.4}, kPlain[4] = {0.8, 0.6, 0.4, 0};
    for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(theChain.converted[c], kWithBG[c], 1e-3) << c;
        EXPECT_NEAR(theSaved.converted[c], kPlain[c], 1e-9) << c;
    }
    EXPECT_EQ(getClrConverter(theContext, ClrDef(CS_DeviceRGB), ClrDef(CS_DeviceCMYK), theError).get(),
              theShared.get())
        << "the context's conversion stays without black generation";

    // Gray to CMYK makes its black directly, so the call reports false.
    ClrChain theGray;
    theGray.setStage(getClrConverter(theContext, ClrDef(CS_DeviceGray), ClrDef(CS_DeviceCMYK), theError).get());
    EXPECT_FALSE(setChainBlackGeneration(theGray, theContext, theIdentity)) << "only RGB to CMYK takes black generation";
}

TEST(ClrChain, SpacesMakeTheirFirstStage) {
    struct Case {
        const char* operand;
        PSError error;
        ClrSpace input;  // of the stage made
    };
    // An ICCBased space without a profile falls back to its alternate or, lacking one, to the
    // device space with /N components. Counts other than 1, 3 and 4, or an alternate with another
    // count, give rangecheck. An alternate may itself be ICCBased and is followed down to its
    // device space; the dictionary that names itself as its alternate must end in limitcheck and
    // not recurse without end. An /Implementation entry in the document's dictionary makes no
    // difference.
    const Case kCases[] = {
        {"/DeviceRGB", PSError::noerror, CS_DeviceRGB},
        {"[/ICCBased << /N 4 >>]", PSError::noerror, CS_DeviceCMYK},
        {"[/ICCBased << /N 1 /Alternate /DeviceGray >>]", PSError::noerror, CS_DeviceGray},
        {"[/ICCBased << /N 3 /Alternate /DeviceGray >>]", PSError::rangecheck, CS_None},
        {"[/ICCBased << /N 2 >>]", PSError::rangecheck, CS_None},
        {"[/ICCBased << /N 5 >>]", PSError::rangecheck, CS_None},
        {"[/ICCBased << /N -1 >>]", PSError::rangecheck, CS_None},
        {"[/ICCBased << /N 3 /Implementation 99999 >>]", PSError::noerror, CS_DeviceRGB},
        {"[/ICCBased << /N 3 /Alternate [/ICCBased << /N 3 /Alternate /DeviceRGB >>] >>]", PSError::noerror,
         CS_DeviceRGB},
        {"/a << /N 3 >> def a /Alternate [/ICCBased a] put [/ICCBased a]", PSError::limitcheck, CS_None},
        {"/Pattern", PSError::undefined, CS_None},
        {"/Lab", PSError::typecheck, CS_None},  // a CIE space needs its dictionary
        {"[/Indexed /DeviceRGB 1 <000000ffffff>]", PSError::noerror, CS_DeviceRGB},  // the base space's stage
    };
    PSContext theContext;
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.operand);
        const PSObject theOperand = made(theContext, theCase.operand);
        // A new chain for each case, so a stage left by an earlier one cannot pass for the result.
        ClrChain theChain;
        const PSError theError = setClrSpaceObj(theContext, clrDefOfObj(theContext, theOperand), theOperand,
                                                ClrDef(CS_DeviceRGB), PSObject(), 1, theChain);
        EXPECT_EQ(theError, theCase.error);
        const ClrStage* theStage = theChain.stage(ClrStage::kDevicePlace);
        // A missing stage reads as CS_None, so the error cases also check that nothing was put at
        // the device place.
        EXPECT_EQ(theStage ? theStage->inputDef().space() : CS_None, theCase.input);
    }
    const PSObject theICC = made(theContext, "[/ICCBased << /N 3 >>]");
    PSObject theParams;
    ASSERT_TRUE(iccParameters(theICC, theParams));
    // The dictionary held /N alone, so an entry added to it would raise the length above 1.
    EXPECT_EQ(theParams.dictLength(), 1) << "the document's dictionary is not written";
}

TEST(ClrChain, AnOutputSpaceReplacesTheDeviceConversion) {
    PSContext theContext;
    PSError theError = PSError::noerror;
    ClrChain theChain;
    theChain.colour.init(ClrDef(CS_DeviceGray), ClrBlend());
    // With no device conversion to replace, the call succeeds but adds none.
    EXPECT_EQ(theChain.setOutputSpace(theContext, made(theContext, "/DeviceRGB"), 1), PSError::noerror);
    EXPECT_EQ(theChain.stage(ClrStage::kDevicePlace), nullptr);
    theChain.setStage(getClrConverter(theContext, ClrDef(CS_DeviceGray), ClrDef(CS_DeviceGray), theError).get());
    // The space may also come as an array of one name. The gray conversion set just before is
    // replaced, so gray 0.25 now gives black 1 - 0.25 = 0.75.
    EXPECT_EQ(theChain.setOutputSpace(theContext, made(theContext, "[/DeviceCMYK]"), 1), PSError::noerror);
    const double theGray = 0.25;
    theChain.convert(&theGray);
    EXPECT_EQ(theChain.converted.whatSpace(), CS_DeviceCMYK);
    EXPECT_EQ(theChain.converted[3], 0.75);
    // A bare /Lab is accepted as an output space, although as a source space it is a typecheck for
    // want of its dictionary.
    EXPECT_EQ(theChain.setOutputSpace(theContext, made(theContext, "/Lab"), 1), PSError::noerror) << "Lab through XYZ";
    // initColor() also converts, so the result can be read without a call to convert(). The gray
    // of 0.25 set earlier is replaced by the space's initial 0.
    EXPECT_TRUE(theChain.initColor(ClrBlend()));
    EXPECT_EQ(theChain.converted.whatSpace(), CS_Lab);
    EXPECT_NEAR(theChain.converted[0], 0, 1e-3) << "the initial gray is black";
    // Going back from Lab checks that the new conversion starts from the chain's gray source and
    // not from the output space being replaced.
    EXPECT_EQ(theChain.setOutputSpace(theContext, made(theContext, "[/DeviceCMYK]"), 1), PSError::noerror);
    EXPECT_TRUE(theChain.initColor(ClrBlend()));
    EXPECT_EQ(theChain.converted[3], 1) << "the initial gray is black";
}

}  // namespace
