// Inline images run as PDF content on a recording device: each filter abbreviation (the data ends at
// "EI", or where Fl and DCT find their end), abbreviated keys and colour spaces, the content after the
// image running on, keys outside the list written out, and bad input answering limitcheck.
#include <gtest/gtest.h>

#include <string>

#include "pssrc/base/JobEnvironment.h"
#include "pssrc/core/Interpreter.h"
#include "pssrc/core/Operator.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/device/PageDevice.h"
#include "pssrc/gstate/GStateStack.h"
#include "pssrc/raster/SampleBuffer.h"
#include "tests/pssrc/support/RecordingDevice.h"

namespace {

// Bytes from hexadecimal text.
std::string bytes(const char* inHex) {
    std::string theBytes;
    for (const char* p = inHex; p[0] && p[1]; p += 2) theBytes.push_back(static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16)));
    return theBytes;
}

// The samples 00 40 80 ff / ff 80 40 00 of a 4 x 2 gray image, encoded by each filter (zlib, an LZW
// encoder with early change, a85encode, run-length by hand).
const std::string kSamples = bytes("004080ffff804000");
// An 8 x 8 gray JPEG of level 128 made by cjpeg -grayscale.
const char kJpeg[] =
    "ffd8ffe000104a46494600010100000100010000ffdb004300080606070605080707070909080a0c140d0c0b0b0c1912130f141d1a1f1e1d"
    "1a1c1c20242e2720222c231c1c2837292c30313434341f27393d38323c2e333432ffc0000b080008000801011100ffc4001f00000105010101"
    "01010100000000000000000102030405060708090a0bffc400b5100002010303020403050504040000017d010203000411051221314106135161"
    "07227114328191a1082342b1c11552d1f02433627282090a161718191a25262728292a3435363738393a434445464748494a53545556575859"
    "5a636465666768696a737475767778797a838485868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6"
    "c7c8c9cad2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f8f9faffda0008010100003f002bffd9";

class PDFContent {
public:
    PSContext context;
    const JobEnvironment::Scope job{context.environment()};
    PageDevice page{&context};
    Ref<RecordingDevice> device;

    PDFContent() {
        setDefaultPageGeometry(page);
        page.outputColorModel = CS_DeviceRGB;
        page.componentCount = 3;
        device = RecordingDevice::install(context, page, ClrDef(CS_DeviceRGB));
        PSObject theOps;
        EXPECT_EQ(PSObject::newDict(context, 200, theOps), PSError::noerror);
        EXPECT_EQ(context.interpreter().defineOperators(theOps, kOpPDFDict), PSError::noerror);
        EXPECT_EQ(context.interpreter().begin(theOps), PSError::noerror);
    }
    ~PDFContent() { context.setDevice(nullptr); }

    // The error text (empty on success); the output in output.
    std::string run(const std::string& inContent) {
        Interpreter& theInterp = context.interpreter();
        theInterp.beginJob();
        theInterp.runString(inContent.data(), static_cast<int64_t>(inContent.size()));
        output = context.takeOutput();
        return theInterp.failed() ? theInterp.errorText() : std::string();
    }
    std::vector<const RecordingDevice::Call*> images() const { return device->callsOf(RecordingDevice::Kind::PaintImage); }
    const ClrComp& fill() { return currentGState(context).dev->paint[DevGState::kFill].chain.colour; }

    std::string output;
};

TEST(InlineImage, EachFilterFindsItsDataAndTheContentRunsOn) {
    struct Case {
        const char* name;
        std::string content;  // between ID and EI
        const char* keys;
    };
    const Case kCases[] = {
        {"unfiltered", kSamples, ""},
        {"unfiltered holding the letters EI", bytes("0045492045490a00"), ""},
        {"AHx", "00 4080ffff8040 00>", "/F /AHx"},
        {"A85", "!'l)7s+!?7~>", "/F /A85"},
        {"Fl, binary data", bytes("789c637068f8ffbfc18101000fbf037f"), "/F /Fl"},
        {"Fl in an array, with parameters", bytes("789c637068f8ffbfc18101000fbf037f"), "/F [/Fl] /DP [null]"},
        {"LZW", bytes("8000080807fbfd0040004040"), "/F /LZW"},
        {"RL", bytes("07004080ffff80400080"), "/F /RL"},
        {"AHx then RL", "07004080ffff80400080>", "/F [/AHx /RL]"},
        {"full names", "004080ffff804000>", "/Filter /ASCIIHexDecode"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        PDFContent thePDF;
        const bool theLetters = std::string(c.name).find("letters") != std::string::npos;
        ASSERT_EQ(thePDF.run("q BI /W 4 /H 2 /BPC 8 /CS /G " + std::string(c.keys) + " ID " + c.content +
                             "\nEI 0.25 g Q 0.5 g"),
                  "");
        ASSERT_EQ(thePDF.images().size(), 1u);
        const ImageRaster& theImage = *thePDF.images()[0]->image;
        ASSERT_EQ(theImage.samples->bufferType(), kBufferSample);
        const auto& theSamples = static_cast<const SampleBuffer&>(*theImage.samples);
        const std::string theExpected = theLetters ? bytes("0045492045490a00") : kSamples;
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(theSamples.plane(0)[y * theSamples.rowBytesOf() + x], uint8_t(theExpected[4 * y + x])) << x << y;
        }
        EXPECT_EQ(thePDF.context.operands().depth(), 0);
        EXPECT_FLOAT_EQ(thePDF.fill()[0], 0.5f);
    }
}

TEST(InlineImage, DctAndFaxImagesAndAbbreviatedSpaces) {
    PDFContent thePDF;
    // DCT finds its own end; a fax image (two white rows, one bit each) ends where the data ends.
    ASSERT_EQ(thePDF.run("BI /W 8 /H 8 /BPC 8 /CS /G /F /DCT ID " + bytes(kJpeg) + "\nEI " +
                         "BI /W 8 /H 2 /BPC 1 /CS /DeviceGray /F /CCF /DP << /K -1 /Columns 8 >> ID \xC0\nEI " +
                         "1 0 0 rg BI /W 2 /H 1 /BPC 1 /CS [/I /RGB 1 <ff0000 0000ff>] ID \x40\nEI " +
                         "BI /W 1 /H 1 /BPC 8 /CS /CMYK ID \x01\x02\x03\x04\nEI " +
                         "BI /W 8 /H 1 /IM true /D [1 0] ID \x0f\nEI"),
              "");
    const auto theImages = thePDF.images();
    ASSERT_EQ(theImages.size(), 5u);
    const auto& theJpeg = static_cast<const SampleBuffer&>(*theImages[0]->image->samples);
    EXPECT_NEAR(theJpeg.plane(0)[0], 128, 1);
    const auto& theFax = static_cast<const SampleBuffer&>(*theImages[1]->image->samples);
    EXPECT_EQ(theFax.plane(0)[0], 0xFF);
    EXPECT_EQ(theFax.plane(0)[theFax.rowBytesOf()], 0xFF);
    EXPECT_NE(theImages[2]->image->lookup, nullptr);  // indexed
    EXPECT_EQ(theImages[4]->image->imageFlags & ImageRaster::kStencil, ImageRaster::kStencil);
    // The images' spaces were their own: the fill is still red in DeviceRGB.
    EXPECT_EQ(thePDF.fill().whatSpace(), CS_DeviceRGB);
    EXPECT_FLOAT_EQ(thePDF.fill()[0], 1.0f);
}

TEST(InlineImage, KeysOutsideTheListAreWrittenOut) {
    PDFContent thePDF;
    ASSERT_EQ(thePDF.run("BI /W 1 /H 1 /BPC 8 /CS /G /Foo 5 /L (x) ID \x80\nEI"), "");
    EXPECT_EQ(thePDF.images().size(), 1u);
    EXPECT_EQ(thePDF.output, "/Foo 5\n/L (x)\n");
}

TEST(InlineImage, BadImagesAnswerLimitcheck) {
    const char* const kCases[] = {
        "BI /W 4 /H 2 /BPC 8 /CS /G ID \x01\x02\x03\nEI 0.5 g",                      // data shorter than the image
        "BI /W 1000000000 /H 1000000000 /BPC 8 /CS /G ID \x01\nEI",                 // beyond any image
        "BI /W 1000000000 /H 1 /BPC 8 /CS /G /F /AHx ID 00>\nEI",                   // beyond the memory
        "BI /W 1 /H 1 /BPC 8 /CS /G /D /Indexed ID \x01\nEI",                        // Decode not an array
        "BI /W 1 /H 1 /BPC 3 /CS /G ID \x01\nEI",                                    // no such depth
        "BI /W 1 /H 1 /CS /G ID \x01\nEI",                                           // no depth
        "BI /W 1 /H 1 /BPC 8 /CS /NoSuchSpace ID \x01\nEI",                          // unknown space
        "BI /W 2 /H 2 /BPC 8 /CS /G /F /Fl ID \x78\x9c\x01\x02\nEI",                 // broken Flate data
        "BI /W 2 /H 2 /BPC 8 /CS /G /Width ID \x01\x02\x03\x04\nEI",                 // a key without a value
    };
    for (const char* theCase : kCases) {
        SCOPED_TRACE(theCase);
        PDFContent thePDF;
        EXPECT_NE(thePDF.run(theCase).find("limitcheck"), std::string::npos);
        EXPECT_TRUE(thePDF.images().empty());
    }
    // An ID without its BI is passed over, as the peers pass it: no image, and no error.
    PDFContent thePDF;
    EXPECT_EQ(thePDF.run("/W 1 /H 1 /BPC 8 /CS /G ID").find("limitcheck"), std::string::npos);
    EXPECT_TRUE(thePDF.images().empty());
}

}  // namespace
