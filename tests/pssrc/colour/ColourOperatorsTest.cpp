// What the colour operators hand a device: the colour converted to the device's colour model through
// transfer, black generation and undercolour removal, as gsave and grestore left them, whatever the
// procedures do meanwhile. A recording device of each colour model stands in for the page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pssrc/base/JobEnvironment.h"
#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/device/PageDevice.h"
#include "tests/pssrc/support/RecordingDevice.h"

namespace {

struct RecordedPage {
    PSContext context;
    const JobEnvironment::Scope job{context.environment()};
    PageDevice page{&context};
    Ref<RecordingDevice> device;

    explicit RecordedPage(ClrSpace inModel) {
        setDefaultPageGeometry(page);
        page.outputColorModel = inModel;
        page.componentCount = static_cast<uint16_t>(ClrDef::numcomp(inModel));
        device = RecordingDevice::install(context, page, ClrDef(inModel));
    }
    // Runs the program and then fills a square; the colour of the last fill (its space is the
    // device's), and what the program printed.
    std::vector<double> fillColour(const std::string& inProgram, std::string* outPrinted = nullptr) {
        Interpreter& theInterp = context.interpreter();
        theInterp.beginJob();
        theInterp.runString((inProgram + " 0 0 moveto 10 0 lineto 0 10 lineto fill").c_str(), -1);
        if (outPrinted) *outPrinted = context.takeOutput();
        std::vector<double> theComps;
        for (auto theCall = device->calls.rbegin(); theCall != device->calls.rend(); ++theCall) {
            if (theCall->kind != RecordingDevice::Kind::Fill) continue;
            EXPECT_EQ(theCall->colour.whatSpace(), device->clrdef.space());
            for (int c = 0; c < theCall->colour.ncomp(); ++c) theComps.push_back(theCall->colour[c]);
            break;
        }
        return theComps;
    }
};

TEST(ColourOperators, DevicesReceiveTheirOwnColours) {
    struct Case {
        ClrSpace model;
        const char* program;
        std::vector<double> colour;
    };
    const double kCell = 1.0 / 4095;  // a cached transfer answers for its cell
    const Case kCases[] = {
        {CS_DeviceGray, "0.25 setgray", {0.25}},
        {CS_DeviceGray, "1 0 0 setrgbcolor", {0.3}},
        {CS_DeviceGray, "0.5 0 0 0.6 setcmykcolor", {0.25}},
        {CS_DeviceRGB, "0.25 setgray", {0.25, 0.25, 0.25}},
        {CS_DeviceRGB, "0.5 0 0 0.6 setcmykcolor", {0, 0.4, 0.4}},
        {CS_DeviceRGB, "/DeviceCMYK setcolorspace", {0, 0, 0}},
        {CS_DeviceCMYK, "0.25 setgray", {0, 0, 0, 0.75}},
        {CS_DeviceCMYK, "0.2 0.4 0.6 setrgbcolor", {0.8, 0.6, 0.4, 0}},
        {CS_DeviceCMYK, "{} setblackgeneration {} setundercolorremoval 0.2 0.4 0.6 setrgbcolor", {0.4, 0.2, 0, 0.4}},
        {CS_DeviceCMYK, "{} setblackgeneration {} setundercolorremoval 0.5 setgray 0.2 0.4 0.6 setrgbcolor",
         {0.4, 0.2, 0, 0.4}},  // a new chain takes them again
        {CS_DeviceCMYK, "gsave {} setblackgeneration {} setundercolorremoval grestore 0.2 0.4 0.6 setrgbcolor",
         {0.8, 0.6, 0.4, 0}},
        {CS_DeviceGray, "{1 exch sub} settransfer 0.25 setgray", {0.75}},
        {CS_DeviceGray, "0.25 setgray {1 exch sub} settransfer", {0.75}},  // the colour converted again
        {CS_DeviceGray, "{1 exch sub} settransfer gsave {} settransfer grestore 0.25 setgray", {0.75}},
        {CS_DeviceGray, "{1 exch sub} settransfer 1 0 0 setrgbcolor initgraphics 0.25 setgray", {0.75}},
        {CS_DeviceGray, "{} {} {} {1 exch sub} setcolortransfer 0.25 setgray", {0.75}},
        {CS_DeviceGray, "{1 exch sub} {} {} {} setcolortransfer 0.25 setgray", {0.25}},
        {CS_DeviceRGB, "{1 exch sub} {} {0.5 mul} {} setcolortransfer 1 0.5 0.25 setrgbcolor", {0, 0.5, 0.125}},
        // transfers on inks work on their complements (Ghostscript's pamcmyk32 gives these)
        {CS_DeviceCMYK, "{1 exch sub} settransfer 0 0 0 0.75 setcmykcolor", {1, 1, 1, 0.25}},
        {CS_DeviceCMYK, "{0.5 mul} settransfer 0.2 0.4 0.6 setrgbcolor", {0.9, 0.8, 0.7, 0.5}},
        {CS_DeviceCMYK, "{0.5 mul} settransfer 0.1 0.2 0.3 0.4 setcmykcolor", {0.55, 0.6, 0.65, 0.7}},
        {CS_DeviceCMYK, "{} {} {} {0.5 mul} setcolortransfer 0 0 0 0.5 setcmykcolor", {0, 0, 0, 0.75}},
        {CS_DeviceCMYK, "{1 exch sub} settransfer 0.25 setgray", {0, 0, 0, 0.25}},  // gray stays black ink
        {CS_DeviceCMYK, "{0.5 mul} settransfer 0.25 setgray", {0, 0, 0, 0.875}},
        // an infinite and an undefined real never reach setgray: their binary tokens are refused
        {CS_DeviceRGB, "0.5 setgray { <8A7F800000> cvx exec setgray } stopped pop", {0.5, 0.5, 0.5}},
        {CS_DeviceRGB, "0.5 setgray { <8A7FC00000> cvx exec setgray } stopped pop", {0.5, 0.5, 0.5}},
        // ICCBased through the device space of its N components or its Alternate
        {CS_DeviceRGB, "[/ICCBased << /N 4 >>] setcolorspace 0 0 0 0.5 setcolor", {0.5, 0.5, 0.5}},
        {CS_DeviceRGB, "[/ICCBased << /N 3 >>] setcolorspace", {0, 0, 0}},
        {CS_DeviceGray, "[/ICCBased << /N 3 /Alternate /DeviceRGB >>] setcolorspace 1 0 0 setcolor", {0.3}},
        {CS_DeviceGray, "{1 exch sub} settransfer [/ICCBased << /N 1 >>] setcolorspace 0.25 setcolor", {0.75}},
        {CS_DeviceGray, "0.25 setgray {[/ICCBased << /N 7 >>] setcolorspace} stopped pop", {0.25}},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.program);
        RecordedPage thePage(theCase.model);
        const std::vector<double> theColour = thePage.fillColour(theCase.program);
        ASSERT_EQ(theColour.size(), theCase.colour.size());
        for (size_t c = 0; c < theColour.size(); ++c) EXPECT_NEAR(theColour[c], theCase.colour[c], kCell) << c;
    }
}

TEST(ColourOperators, ICCBasedSpacesAnswerWithTheirOperandAndComponents) {
    RecordedPage thePage(CS_DeviceRGB);
    std::string thePrinted;
    thePage.fillColour(
        "/s [/ICCBased << /N 4 >>] def s setcolorspace currentcolorspace s eq = currentcolor count = clear "
        "{[/ICCBased << /N 0 >>] setcolorspace} stopped {$error /errorname get =} if "
        "{[/ICCBased << /N 3 /Alternate /DeviceGray >>] setcolorspace} stopped {$error /errorname get =} if "
        "currentcolorspace s eq =",
        &thePrinted);
    EXPECT_EQ(thePrinted, "true\n4\nrangecheck\nrangecheck\ntrue\n");
}

// Procedures that change the graphics state, fail or reach themselves while a colour converts through
// them: the job goes on or ends with an error, without a crash.
TEST(ColourOperators, ProceduresThatUndoTheirStateDoNoHarm) {
    const char* const kPrograms[] = {
        "gsave {pop grestore 0.5} settransfer 0.25 setgray",
        "gsave {pop grestore grestore 0.5} settransfer 0.25 setgray",
        "{pop {} settransfer 0.5} settransfer 0.25 setgray",
        "{0.75 setgray} settransfer 0.25 setgray",
        "{pop 1 0 div} settransfer 0.25 setgray",
        "{pop initgraphics 1 0 0 setrgbcolor 0.5} settransfer 0.25 setgray",
        "{pop 0.2 0.4 0.6 setrgbcolor 0.5} setblackgeneration 0.2 0.4 0.6 setrgbcolor",
        "{pop {pop 0} setundercolorremoval 0.5} setundercolorremoval 0.2 0.4 0.6 setrgbcolor",
        "1 2 3 {pop (x) (y)} settransfer 0.25 setgray count 3 ne {(lost operands) print} if",
        "{pop vmreclaim 0.5} settransfer 0.25 setgray",
    };
    for (ClrSpace theModel : {CS_DeviceGray, CS_DeviceCMYK}) {
        for (const char* theProgram : kPrograms) {
            SCOPED_TRACE(theProgram);
            RecordedPage thePage(theModel);
            std::string thePrinted;
            thePage.fillColour(theProgram, &thePrinted);
            EXPECT_EQ(thePrinted.find("lost operands"), std::string::npos);
        }
    }
}

}  // namespace
