// Colour-space operands and the stage-free chain: which space an operand names, its component count,
// and the converted colour a device receives.
#include "pssrc/colour/ClrChain.h"

#include <gtest/gtest.h>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"

namespace {

TEST(ClrChain, OperandsNameTheirSpaces) {
    struct Case {
        const char* operand;
        ClrSpace space;
        int count;
    };
    const Case kCases[] = {
        {"/DeviceGray", CS_DeviceGray, 1}, {"/G", CS_DeviceGray, 1},        {"/RGB", CS_DeviceRGB, 3},
        {"[/DeviceCMYK]", CS_DeviceCMYK, 4}, {"/CMYK", CS_DeviceCMYK, 4},   {"[/Indexed /DeviceRGB 1 <>]", CS_Indexed, 1},
        {"/Pattern", CS_Pattern, 1},      {"[/Separation /a /DeviceGray {}]", CS_Separation, 1},
        {"/CalRGB", CS_CalRGB, 3},        {"/Lab", CS_Lab, 3},               {"[/ICCBased 1]", CS_ICCBased, 0},
        {"/DeviceRGBK", CS_None, 0},      {"[]", CS_None, 0},                {"[1 /DeviceRGB]", CS_None, 0},
        {"(DeviceRGB)", CS_None, 0},      {"null", CS_None, 0},
    };
    PSContext theContext;
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.operand);
        theContext.interpreter().runString(theCase.operand, -1);
        const PSObject theOperand = theContext.operands().top(0);
        theContext.operands().pop();
        EXPECT_EQ(clrSpaceOfObj(theOperand), theCase.space);
        const ClrDef theDef = clrDefOfObj(theContext, theOperand);
        EXPECT_EQ(theDef.space(), theCase.space);
        EXPECT_EQ(theDef.ncomp(), theCase.count);
    }
}

TEST(ClrChain, TheConvertedColourCarriesTheOverprintFlagAndTheBlend) {
    ClrChain theChain;
    theChain.colour.init(ClrDef(CS_DeviceRGB), ClrBlend());
    const double theComps[3] = {0.25, 0.5, 1};
    theChain.setOverprint(true);
    theChain.convert(theComps);
    EXPECT_EQ(theChain.converted[2], 1);
    EXPECT_TRUE(theChain.converted.mDef.getOVP());
    theChain.setOpacity(0.5);
    theChain.setBlendMode(BM_Multiply);
    EXPECT_EQ(theChain.converted.mBlend.opacity(), 0.5);
    EXPECT_EQ(theChain.converted.mBlend.blendMode(), BM_Multiply);
    theChain.setOverprint(false);
    EXPECT_FALSE(theChain.converted.mDef.getOVP());
    EXPECT_EQ(theChain.firstActive, ClrChain::kStageSlots) << "no stages until colour spaces are built";
}

}  // namespace
