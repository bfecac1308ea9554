// PDF content run against the objects of a small PDF file built here: gs, sh, cs, scn and Do take
// their resources by name, indirect values resolved; a form's own resources shadow the page's while
// it runs; a group form under /ca 0.5 is composited at that opacity; an SMask dictionary paints its
// group into a soft mask; forms nested past the limit end in an error.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pssrc/base/JobEnvironment.h"
#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/StringDataSource.h"
#include "pssrc/device/PageDevice.h"
#include "pssrc/gstate/GStateStack.h"
#include "pssrc/pdf/PDFState.h"
#include "pssrc/pdf/XRefTable.h"
#include "tests/pssrc/support/RecordingDevice.h"
#include "tests/support/PDFWriter.h"

namespace {

// Records the line width each stroke was made with (the state lives no longer than the call).
class WidthRecordingDevice : public RecordingDevice {
public:
    using RecordingDevice::RecordingDevice;
    void stroke(SubPath& inPath, const QPSMatrix& inM, int inFlags, const ClrComp& inColour, DevGState* inGState) override {
        widths.push_back(inGState->lineWidth);
        RecordingDevice::stroke(inPath, inM, inFlags, inColour, inGState);
    }
    std::vector<double> widths;
};

// A stream object's text.
std::string stream(const std::string& inDict, const std::string& inData) {
    return "<< " + inDict + " /Length " + std::to_string(inData.size()) + " >>\nstream\n" + inData + "\nendstream";
}

// The objects 1 ... n of a PDF file (object 1 the page's resources) and the file's bytes.
class PDFFile {
public:
    PSContext context;
    const JobEnvironment::Scope job{context.environment()};
    PageDevice page{&context};
    Ref<WidthRecordingDevice> device;

    explicit PDFFile(const std::vector<std::string>& inObjects) {
        setDefaultPageGeometry(page);
        Ref<RecordingDevice> theInstalled = RecordingDevice::install(context, page, ClrDef(CS_DeviceRGB));
        device = makeRef<WidthRecordingDevice>(&context, ClrDef(CS_DeviceRGB));
        context.setDevice(device.get());
        size_t theXRef = 0;
        bytes = mvtest::WritePDF(inObjects, "", "%PDF-1.7\n", &theXRef);
        source = std::make_unique<StringDataSource>(context, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                                    StreamMode::Read, ExtLink::No);
        xref = std::make_unique<XRefTable>(context, *source);
        state = std::make_unique<PDFState>(context, *xref, *source);
        EXPECT_EQ(context.interpreter().beginPdfOperators(), PSError::noerror);
        PSObject theTrailer;
        EXPECT_TRUE(xref->readSection(static_cast<int64_t>(theXRef), theTrailer));
    }
    ~PDFFile() {
        state.reset();
        context.setDevice(nullptr);
    }

    // Runs content with object 1 as the resources: the error text, empty when it ran through.
    std::string run(const std::string& inContent) {
        PSObject theResources = makeIndirectRef(context, 1, 0);
        EXPECT_EQ(resolvePDF(context, theResources), PSError::noerror);
        state->pushResources(theResources);
        Interpreter& theInterp = context.interpreter();
        theInterp.beginJob();
        device->calls.clear();
        theInterp.runString(inContent.c_str(), -1);
        state->popResources();
        context.takeOutput();
        return theInterp.failed() ? theInterp.errorText() : std::string();
    }
    const DevGState& dev() { return *currentGState(context).dev; }
    std::vector<const RecordingDevice::Call*> calls(RecordingDevice::Kind inKind) const { return device->callsOf(inKind); }

    std::string bytes;
    std::unique_ptr<StringDataSource> source;
    std::unique_ptr<XRefTable> xref;
    std::unique_ptr<PDFState> state;
};

std::vector<std::string> objects() {
    return {
        // 1: the page's resources
        "<< /ExtGState << /GS1 2 0 R /GS2 10 0 R /GS3 << /SMask << /G 12 0 R /S /Alpha >> >> >> "
        "/Shading << /Sh1 4 0 R >> /ColorSpace << /CS1 [/Separation /Spot /DeviceRGB 5 0 R] >> "
        "/XObject << /Fm1 6 0 R /Fm2 8 0 R /Deep 13 0 R >> /Pattern << /P1 9 0 R >> >>",
        "<< /LW 3 0 R /ca 0.5 >>",  // 2
        "7",                        // 3
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 10 0] /Function 5 0 R >>",   // 4
        "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0 0] /N 1 >>",                 // 5
        stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency >> /Resources 7 0 R",
               "/GS1 gs 0 0 5 5 re S"),                                                       // 6
        "<< /ExtGState << /GS1 << /LW 2 >> >> >>",                                            // 7
        stream("/Subtype /Form /BBox [0 0 10 10]", "0 0 1 1 re f"),                           // 8
        "<< /PatternType 2 /Shading 4 0 R /Matrix [1 0 0 1 0 0] >>",                          // 9
        "<< /SMask << /S /Luminosity /G 11 0 R /BC [0.5] /TR 5 0 R >> >>",                    // 10
        stream("/Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency /CS /DeviceGray >>", "1 g 0 0 5 5 re f"),  // 11
        stream("/Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency >>", "0 0 5 5 re f"),                      // 12
    };
}

// Object 13 on: a chain of inCount forms, each drawing the next.
std::vector<std::string> withChain(int inCount) {
    std::vector<std::string> theObjects = objects();
    for (int i = 0; i < inCount; ++i) {
        const int theNext = 14 + i;
        theObjects.push_back(i + 1 < inCount ? stream("/Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /Deep " +
                                                          std::to_string(theNext) + " 0 R >> >>",
                                                      "/Deep Do")
                                             : stream("/Subtype /Form /BBox [0 0 10 10]", "0 0 1 1 re f"));
    }
    return theObjects;
}

TEST(PDFContent, ResourcesByNameWithIndirectValues) {
    PDFFile f(objects());
    ASSERT_EQ(f.run("/GS1 gs"), "");
    EXPECT_DOUBLE_EQ(f.dev().lineWidth, 7);
    EXPECT_TRUE(f.dev().paint[DevGState::kFill].chain.converted.mBlend.hasAlpha());
    ASSERT_EQ(f.run("/Sh1 sh"), "");
    EXPECT_EQ(f.calls(RecordingDevice::Kind::PaintShading).size(), 1u);
    ASSERT_EQ(f.run("/CS1 cs 0.5 scn"), "");
    EXPECT_EQ(f.dev().paint[DevGState::kFill].code, CS_Separation);
    ASSERT_EQ(f.run("/Pattern cs /P1 scn 0 0 10 10 re f"), "");
    EXPECT_EQ(f.calls(RecordingDevice::Kind::Fill).size(), 1u);
    for (const char* theMissing : {"/None gs", "/None sh", "/None cs", "/Pattern cs /None scn", "/None 12 Tf"}) {
        SCOPED_TRACE(theMissing);
        EXPECT_NE(f.run(theMissing).find("undefined"), std::string::npos);
    }
}

// An Indexed space's lookup may be a stream (most documents' indexed images have one): its bytes are
// the table, for cs as for an image's own ColorSpace.
TEST(PDFContent, IndexedLookupsMayBeStreams) {
    PDFFile f({"<< /ColorSpace << /CS2 [/Indexed /DeviceRGB 1 2 0 R] >> /XObject << /Im 3 0 R >> >>",
               stream("", std::string("\xff\x00\x00\x00\x00\xff", 6)),
               stream("/Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 1 2 0 R]",
                      std::string("\x00\x01", 2))});
    // The page is gray: blue and red reach it as their luminance.
    ASSERT_EQ(f.run("/CS2 cs 1 scn 0 0 1 1 re f"), "");
    const auto theFills = f.calls(RecordingDevice::Kind::Fill);
    ASSERT_EQ(theFills.size(), 1u);
    EXPECT_NEAR(theFills[0]->colour.mComp[0], 0.11, 1e-9);
    ASSERT_EQ(f.run("/CS2 cs 0 scn 0 0 1 1 re f /Im Do"), "");
    EXPECT_NEAR(f.calls(RecordingDevice::Kind::Fill).at(0)->colour.mComp[0], 0.3, 1e-9);
    EXPECT_EQ(f.calls(RecordingDevice::Kind::PaintImage).size(), 1u);
}

TEST(PDFContent, FormsUseTheirOwnResourcesAndCompositeUnderTheAlpha) {
    PDFFile f(objects());
    ASSERT_EQ(f.run("/GS1 gs /Fm1 Do 0 0 1 1 re S"), "");
    // The form's GS1 inside, the page's outside.
    ASSERT_EQ(f.device->widths.size(), 2u);
    EXPECT_DOUBLE_EQ(f.device->widths[0], 2);
    EXPECT_DOUBLE_EQ(f.device->widths[1], 7);
    const auto thePops = f.calls(RecordingDevice::Kind::PopGroup);
    ASSERT_EQ(thePops.size(), 1u);
    EXPECT_TRUE(thePops[0]->colour.mBlend.hasAlpha());
}

TEST(PDFContent, SoftMasksPaintTheirGroup) {
    PDFFile f(objects());
    ASSERT_EQ(f.run("/GS2 gs"), "");
    const auto thePushes = f.calls(RecordingDevice::Kind::PushGroup);
    ASSERT_EQ(thePushes.size(), 1u);
    EXPECT_EQ(thePushes[0]->flags, 1 | 4 | 32);  // a group, isolated by its colour space, luminosity
    EXPECT_DOUBLE_EQ(thePushes[0]->colour[0], 0.5);  // BC
    EXPECT_EQ(f.calls(RecordingDevice::Kind::PopSMask).size(), 1u);
    EXPECT_GE(currentGState(f.context).softMaskId, 0);
    ASSERT_EQ(f.run("/GS3 gs"), "");
    ASSERT_EQ(f.calls(RecordingDevice::Kind::PushGroup).size(), 1u);
    EXPECT_EQ(f.calls(RecordingDevice::Kind::PushGroup)[0]->flags, 1 | 64);
}

TEST(PDFContent, FormsNestedTooDeepEndInAnError) {
    PDFFile f(withChain(120));
    const int theDepth = GStateStack::of(f.context).depth();
    EXPECT_NE(f.run("/Deep Do"), "");
    EXPECT_EQ(GStateStack::of(f.context).depth(), theDepth);
    PDFFile g(withChain(10));
    EXPECT_EQ(g.run("/Deep Do"), "");
    EXPECT_EQ(g.calls(RecordingDevice::Kind::Fill).size(), 1u);
}

}  // namespace
