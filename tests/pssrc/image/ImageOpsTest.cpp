// The image operators on a recording device (the rasters they hand over, read back sample by sample)
// and the bad input that must end in a PostScript error with the operands given back: wrong sizes,
// depths and types, missing keys, hostile masked images. Then the reader alone: data that ends early,
// Decode, colour keys, interleaved alpha, which reader a depth takes, strings shorter than the image.
#include <gtest/gtest.h>

#include <string>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/device/DevGState.h"
#include "pssrc/base/JobEnvironment.h"
#include "pssrc/device/PageDevice.h"
#include "pssrc/image/ImageReader.h"
#include "pssrc/raster/PageBuffer8.h"
#include "pssrc/raster/PageBufferBW.h"
#include "pssrc/raster/SampleBuffer.h"
#include "pssrc/raster/BitSpans.h"
#include "tests/pssrc/support/RecordingDevice.h"

namespace {

// Sample x of row y of plane p (-1: alpha) of an 8-bit buffer.
int px(const PageBuffer8& inBuffer, int inPlane, int inY, int inX) {
    // Rows lie width bytes apart without padding, so in a buffer 2 wide the sample at y 1, x 1 is
    // byte 3. The cast makes the product a size_t before the row offset can overflow an int.
    const uint8_t* thePlane = inPlane < 0 ? inBuffer.alphaPlane() : inBuffer.plane(inPlane);
    return thePlane[size_t(inY) * inBuffer.width + inX];
}

// A context painting on a recording RGB page.
class ImageContext {
public:
    // The order of the members matters: job and page are built from context, so context must come
    // first. Destruction runs the other way round, and context goes last.
    PSContext context;
    const JobEnvironment::Scope job{context.environment()};
    PageDevice page{&context};
    Ref<RecordingDevice> device;

    ImageContext() {
        setDefaultPageGeometry(page);
        // The page is set to three RGB components before the device is installed with the same
        // space, so that page and device agree from the start.
        page.outputColorModel = CS_DeviceRGB;
        page.componentCount = 3;
        device = RecordingDevice::install(context, page, ClrDef(CS_DeviceRGB));
        // With a unit matrix, imageToDevice depends on the ImageMatrix alone, which lets the tests
        // compare it with plain numbers.
        run("[1 0 0 1 0 0] setmatrix");
        // Drops whatever the set-up recorded, so that lastImage sees only what the test itself
        // painted.
        device->calls.clear();
    }
    // Takes the device away from the context while both still exist; the members are destroyed
    // only after this body has run.
    ~ImageContext() { context.setDevice(nullptr); }

    // Returns an empty string on success and the error text on failure; printed output is thrown
    // away. Operands stay on the stack, so a test can look at them afterwards, and a second run
    // can go on working with them.
    std::string run(const std::string& inProgram) {
        Interpreter& theInterp = context.interpreter();
        theInterp.beginJob();
        theInterp.runString(inProgram.c_str(), -1);
        context.takeOutput();
        return theInterp.failed() ? theInterp.errorText() : std::string();
    }
    int depth() { return context.operands().depth(); }
    // Searches from the newest call back, passing over calls that carry no image. The pointer is
    // borrowed from the recorded call, so it must not be used after calls is cleared. Null means
    // that no image reached the device.
    ImageRaster* lastImage() const {
        for (auto it = device->calls.rbegin(); it != device->calls.rend(); ++it) {
            if (it->image) return it->image.get();
        }
        return nullptr;
    }
};

TEST(ImageOps, BadInputEndsInAnErrorWithTheOperandsBack) {
    // In RGB a Decode array needs six numbers and separate sources must be three, which is what
    // makes the Decode and source rows below fail.
    const std::string kRgb = "/DeviceRGB setcolorspace ";
    const std::string kDict = "/Width 2 /Height 2 /ImageMatrix [2 0 0 -2 0 2] ";
    // Some counts behind the rows: colorimage with three sources needs nine operands and gets
    // eight, hence stackunderflow. The InterleaveType 2 data cut short has three bytes, one mask
    // row of one byte and one image row of two, where two rows of each need six.
    const struct {
        const char* name;
        std::string program;
        const char* error;
        int depth;  // operands left
    } kCases[] = {
        {"four operands", "1 2 3 4 image", "stackunderflow", 4},
        {"three bits", "8 8 3 [8 0 0 -8 0 8] <00> image", "rangecheck", 5},
        {"source of no kind", "8 8 8 [8 0 0 -8 0 8] 5 image", "typecheck", 5},
        {"width not a number", "(a) 8 8 [8 0 0 -8 0 8] <00> image", "typecheck", 5},
        {"negative height", "8 -1 8 [8 0 0 -8 0 8] <00> image", "rangecheck", 5},
        {"short matrix", "8 8 8 [8 0 0 -8 0] <00> image", "rangecheck", 5},
        {"singular matrix", "8 8 8 [0 0 0 0 0 0] <00> image", "undefinedresult", 5},
        {"polarity not a boolean", "8 8 1 [8 0 0 -8 0 8] <00> imagemask", "typecheck", 5},
        {"two-bit stencil", "<< /ImageType 1 " + kDict + "/BitsPerComponent 2 /Decode [0 1] /DataSource <00> >> imagemask",
         "rangecheck", 1},
        {"no ImageType", "<< /Width 2 >> image", "typecheck", 1},
        {"ImageType 2", "<< /ImageType 2 >> image", "typecheck", 1},
        {"no Width", "<< /ImageType 1 /Height 2 /BitsPerComponent 8 /ImageMatrix [2 0 0 -2 0 2] /Decode [0 1] "
                     "/DataSource <00> >> image",
         "undefined", 1},
        {"MultipleDataSources 1", "<< /ImageType 1 " + kDict + "/BitsPerComponent 8 /Decode [0 1] /MultipleDataSources 1 "
                                  "/DataSource <00> >> image",
         "typecheck", 1},
        {"Decode too short", kRgb + "<< /ImageType 1 " + kDict + "/BitsPerComponent 8 /Decode [0 1] /DataSource <00> >> image",
         "rangecheck", 1},
        {"sources not one per component", kRgb + "<< /ImageType 1 " + kDict + "/BitsPerComponent 8 /Decode [0 1 0 1 0 1] "
                                          "/MultipleDataSources true /DataSource [<00> <00>] >> image",
         "typecheck", 1},
        {"MaskColor neither n nor 2n", kRgb + "<< " + kDict + "/ImageType 4 /BitsPerComponent 8 /Decode [0 1 0 1 0 1] "
                                       "/MaskColor [1 2 3 4 5] /DataSource <00> >> image",
         "rangecheck", 1},
        {"ImageType 4 without MaskColor", "<< " + kDict + "/ImageType 4 /BitsPerComponent 8 /Decode [0 1] /DataSource <00> >> image",
         "undefined", 1},
        {"colorimage of two components", "2 2 8 [2 0 0 -2 0 2] <00> false 2 colorimage", "rangecheck", 7},
        {"colorimage sources missing", "8 2 8 [2 0 0 -2 0 2] <00> <00> true 3 colorimage", "stackunderflow", 8},
        {"masked image without MaskDict", "<< /ImageType 3 /InterleaveType 3 /DataDict << >> >> image", "undefined", 1},
        {"masked image DataDict not a dictionary", "<< /ImageType 3 /InterleaveType 3 /DataDict 1 /MaskDict << >> >> image",
         "typecheck", 1},
        {"InterleaveType 4", "<< /ImageType 3 /InterleaveType 4 /DataDict << >> /MaskDict << >> >> image", "rangecheck", 1},
        {"InterleaveType 2 of height 0",
         "<< /ImageType 3 /InterleaveType 2 /MaskDict << /ImageType 1 /Width 2 /Height 0 /BitsPerComponent 1 >> "
         "/DataDict << /ImageType 1 " + kDict + "/BitsPerComponent 8 /Decode [0 1] /DataSource <00> >> >> image",
         "rangecheck", 1},
        {"InterleaveType 2 cut short",
         "<< /ImageType 3 /InterleaveType 2 /MaskDict << /ImageType 1 /Width 2 /Height 2 /BitsPerComponent 1 >> "
         "/DataDict << /ImageType 1 " + kDict + "/BitsPerComponent 8 /Decode [0 1] /DataSource <ff0000> >> >> image",
         "limitcheck", 1},
        {"a side of 10^9", "1000000000 1000000000 8 [1 0 0 1 0 0] <00> image", "limitcheck", 5},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ImageContext theContext;
        // The stack is cleared first, so the depth checked below counts the operands of this case
        // only. A dictionary form gives back 1, the operand form of image 5.
        const std::string theError = theContext.run("clear " + c.program);
        EXPECT_NE(theError.find(c.error), std::string::npos) << theError;
        EXPECT_EQ(theContext.depth(), c.depth);
        // The error must come before anything is handed to the device; a partly read image may not
        // be painted.
        EXPECT_EQ(theContext.lastImage(), nullptr);
    }
}

TEST(ImageOps, OperandFormsReadInTheirDeviceSpaceAndLeaveTheColourAlone) {
    ImageContext theContext;
    EXPECT_EQ(theContext.run("1 0 0 setrgbcolor 2 1 8 [2 0 0 -1 0 1] <80ff> image currentcolorspace 0 get /DeviceRGB eq "
                             "currentrgbcolor"),
              "");
    // Four operands are left: the boolean from eq and the three numbers of currentrgbcolor. The
    // image was read as gray, yet the current space must still be DeviceRGB.
    ASSERT_EQ(theContext.depth(), 4);
    ImageRaster* theImage = theContext.lastImage();
    ASSERT_NE(theImage, nullptr);
    EXPECT_EQ(theImage->samples->bufferType(), kBufferSample);  // 8-bit gray stays packed with a lookup
    ASSERT_NE(theImage->lookup, nullptr);
    EXPECT_EQ(theImage->lookup->table(0)[0x80], 0x80);
    // Removes the three colour numbers so that the boolean is on top. It relies on the operands
    // left by the run before.
    EXPECT_EQ(theContext.run("count 4 eq { pop pop pop } if"), "");
    EXPECT_TRUE(theContext.context.operands().top().isBool() && theContext.context.operands().top().mValue.i);
    // Several sources: nine operands consumed, each source a whole row of its component.
    theContext.device->calls.clear();
    EXPECT_EQ(theContext.run("clear mark 2 1 8 [2 0 0 -1 0 1] <ff00> <00ff> <8080> true 3 colorimage counttomark"), "");
    // The mark is still there with nothing above it, so all nine operands were taken.
    EXPECT_EQ(theContext.context.operands().top().mValue.i, 0);
    auto* theBuffer = static_cast<PageBuffer8*>(theContext.lastImage()->samples.get());
    // Each string is one component of both pixels: pixel 0 is ff 00 80 and pixel 1 is 00 ff 80.
    // Reading the strings as pixels one after another would give other values here.
    EXPECT_EQ(px(*theBuffer, 0, 0, 0), 0xFF);
    EXPECT_EQ(px(*theBuffer, 1, 0, 0), 0x00);
    EXPECT_EQ(px(*theBuffer, 2, 0, 1), 0x80);
    EXPECT_EQ(px(*theBuffer, 1, 0, 1), 0xFF);
}

// An empty string, given directly or returned by a procedure, means the end of the data. It is no
// error: the samples not read stay 0 and the image is still painted.
TEST(ImageOps, EmptySourcesPaintZeroSamples) {
    ImageContext theContext;
    EXPECT_EQ(theContext.run("2 1 8 [2 0 0 1 0 0] () image 2 1 8 [2 0 0 1 0 0] {()} image"), "");
    ASSERT_NE(theContext.lastImage(), nullptr);
    const auto* theSamples = static_cast<const SampleBuffer*>(theContext.lastImage()->samples.get());
    // The two samples are joined with or, so the result is 0 only if both are 0. The image looked
    // at is the second one, fed by the procedure.
    EXPECT_EQ(theSamples->plane(0)[0] | theSamples->plane(0)[1], 0);
}

TEST(ImageOps, DictionaryDefaults) {
    // No ImageMatrix: the identity; no Decode: the colour space's own; no DataSource: no samples, nothing painted.
    ImageContext theContext;
    EXPECT_EQ(theContext.run("<< /ImageType 1 /Width 2 /Height 1 /BitsPerComponent 8 /DataSource <40c0> >> image"), "");
    ImageRaster* theImage = theContext.lastImage();
    ASSERT_NE(theImage, nullptr);
    const QPSMatrix& m = theImage->imageToDevice;
    EXPECT_TRUE(m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && m.e == 0 && m.f == 0);
    ASSERT_NE(theImage->lookup, nullptr);
    // The gray default leaves a sample as it is, so the table maps 0x40 to itself.
    EXPECT_EQ(theImage->lookup->table(0)[0x40], 0x40);
    theContext.device->calls.clear();
    EXPECT_EQ(theContext.run("<< /ImageType 1 /Width 2 /Height 1 /BitsPerComponent 8 >> image count"), "");
    EXPECT_EQ(theContext.lastImage(), nullptr);
    // The one operand is the number pushed by count; the dictionary has been consumed even though
    // nothing was painted.
    EXPECT_EQ(theContext.depth(), 1);
}

// The first image has a width of 0, the second a height of 0. Both are accepted without an error,
// unlike a negative height, which ends in rangecheck.
TEST(ImageOps, Width0PaintsNothing) {
    ImageContext theContext;
    EXPECT_EQ(theContext.run("0 8 8 [1 0 0 1 0 0] <> image 8 0 false [1 0 0 1 0 0] () imagemask"), "");
    EXPECT_EQ(theContext.lastImage(), nullptr);
}

TEST(ImageOps, InterleavedRowsTakeMaskRowsInProportion) {
    // An image of 10 rows and a mask of 20: two mask rows (set, clear) before each image row (10 x i).
    std::string theData;
    // A mask row of 2 one-bit samples takes a whole byte, so ff00 is two mask rows. Then come the
    // two samples of the image row. Row 3, for example, is ff 00 1e 1e, and the largest value, 90,
    // still fits two hex digits.
    for (int i = 0; i < 10; ++i) {
        theData += "ff00";
        for (int x = 0; x < 2; ++x) {
            char theHex[3];
            std::snprintf(theHex, sizeof theHex, "%02x", 10 * i);
            theData += theHex;
        }
    }
    ImageContext theContext;
    EXPECT_EQ(theContext.run("/DeviceGray setcolorspace << /ImageType 3 /InterleaveType 2 /MaskDict << /ImageType 1 "
                             "/Width 2 /Height 20 /BitsPerComponent 1 /Decode [1 0] /ImageMatrix [2 0 0 -20 0 20] >> "
                             "/DataDict << /ImageType 1 /Width 2 /Height 10 /BitsPerComponent 8 /Decode [0 1] "
                             "/ImageMatrix [2 0 0 -10 0 10] /DataSource <" + theData + "> >> >> image"),
              "");
    ASSERT_FALSE(theContext.device->calls.empty());
    const auto& theCall = theContext.device->calls.back();
    ASSERT_TRUE(theCall.image && theCall.mask);
    auto* theSamples = static_cast<SampleBuffer*>(theCall.image->samples.get());
    // A mask byte taken for an image sample, or the reverse, would shift every later row, so the
    // first sample of each row is enough to show it. Rows are found through rowBytesOf, which need
    // not equal the width.
    for (int y = 0; y < 10; ++y) EXPECT_EQ(theSamples->plane(0)[y * theSamples->rowBytesOf()], 10 * y);
    auto* theMask = static_cast<PageBufferBW*>(theCall.mask->samples.get());
    // Decode [1 0] turns the 1 bits into 0, the value that paints, so the ff rows at even y come
    // out set and the 00 rows clear.
    for (int y = 0; y < 20; ++y) EXPECT_EQ(bitAt(theMask->row(-1, y), 0), y % 2 == 0) << y;
}

// The reader alone, on an RGB device.
class ReaderTest : public ::testing::Test {
protected:
    PSContext context;
    DevGState gstate{&context, 1, nullptr, ClrDef(CS_DeviceRGB)};

    // The raster of the bytes for an image in inSpace.
    Ref<ImageRaster> read(ClrSpace inSpace, int inWidth, int inHeight, int inBits, const std::string& inBytes,
                          int inFlags = 0, std::vector<double> inDecode = {}, std::vector<int> inKeys = {}) {
        // The space has to be set before the reader is made, because the reader is given the
        // colour chain of this fill paint.
        gstate.setDeviceSpace(gstate.paint[DevGState::kFill], inSpace);
        // A stencil carries no colour of its own, so it has 0 components whatever the space.
        const int theComps = (inFlags & ImageRaster::kStencil) ? 0 : ClrDef::numcomp(inSpace);
        auto theImage = makeRef<ImageRaster>(inWidth, inHeight, QPSMatrix(MATINIT_Ident), QPSMatrix(MATINIT_Ident),
                                             theComps, inBits, inFlags, 3, 8);
        ImageReader theReader(*theImage, gstate.paint[DevGState::kFill].chain);
        // An empty inDecode is passed as null, which asks for the default of the colour space. The
        // keys are passed with a count of 0 when there are none.
        theReader.init(inDecode.empty() ? nullptr : inDecode.data(), int(inDecode.size()), inKeys.data(), int(inKeys.size()));
        // Data shorter than the image must also give noerror here; the tests on short strings
        // depend on it.
        EXPECT_EQ(theReader.readString(reinterpret_cast<const uint8_t*>(inBytes.data()), inBytes.size(), &gstate),
                  PSError::noerror);
        return theImage;
    }
    // The cast is not checked at run time. Use it only for rasters whose samples are a
    // PageBuffer8; plain 8-bit gray gives a SampleBuffer and a stencil a PageBufferBW.
    static const PageBuffer8& colour(const Ref<ImageRaster>& inImage) {
        return *static_cast<const PageBuffer8*>(inImage->samples.get());
    }
};

// A colour image must not count as a mask even if it has one component of 8 bits: the gray data
// that masks with kAlphaOnly does not mask without it.
TEST_F(ReaderTest, OnlyStencilsAndAlphaMaskAnImage) {
    EXPECT_TRUE(read(CS_DeviceGray, 8, 1, 1, "\x0f", ImageRaster::kStencil)->masks());
    EXPECT_TRUE(read(CS_DeviceGray, 2, 1, 8, "\x01\x02", ImageRaster::kAlphaOnly)->masks());
    EXPECT_FALSE(read(CS_DeviceGray, 2, 1, 8, "\x01\x02")->masks());
    EXPECT_FALSE(read(CS_DeviceRGB, 1, 1, 8, "\x01\x02\x03")->masks());
}

TEST_F(ReaderTest, DataEndingInsideARowLeavesTheRestZero) {
    // Four bytes fill pixel 0 and the first component of pixel 1. The green of pixel 1 and both
    // later rows have no data and must read 0.
    const auto theImage = read(CS_DeviceRGB, 2, 3, 8, std::string("\x10\x20\x30\x40", 4));
    const PageBuffer8& b = colour(theImage);
    EXPECT_EQ(px(b, 0, 0, 0), 0x10);
    EXPECT_EQ(px(b, 0, 0, 1), 0x40);
    EXPECT_EQ(px(b, 1, 0, 1), 0);
    for (int y = 1; y < 3; ++y) {
        // Samples are not negative, so a sum of 0 proves that both pixels are 0.
        for (int p = 0; p < 3; ++p) EXPECT_EQ(px(b, p, y, 0) + px(b, p, y, 1), 0);
    }
}

TEST_F(ReaderTest, DepthChoosesTheReader) {
    EXPECT_EQ(read(CS_DeviceGray, 2, 1, 8, "\x01\x02")->samples->bufferType(), kBufferSample);
    // Above 8 bits the packed path's 256-entry tables cannot hold the samples: 16-bit rows instead.
    const auto theDeep = read(CS_DeviceGray, 2, 1, 16, std::string("\xff\xff\x80\x00", 4));
    // The type is asserted before colour() casts the samples, so a wrong reader stops the test
    // here.
    ASSERT_EQ(theDeep->samples->bufferType(), kBuffer8);
    EXPECT_EQ(px(colour(theDeep), 0, 0, 0), 0xFF);
    EXPECT_EQ(px(colour(theDeep), 1, 0, 1), 0x80);
    // Three bytes hold two samples of 12 bits, fff and 800. Scaled to 8 bits, 2048 x 255 / 4095 is
    // 127.5 and a little more, which rounds to 0x80.
    const auto theTwelve = read(CS_DeviceGray, 2, 1, 12, std::string("\xff\xf8\x00", 3));
    EXPECT_EQ(px(colour(theTwelve), 0, 0, 0), 0xFF);
    EXPECT_EQ(px(colour(theTwelve), 0, 0, 1), 0x80);
}

TEST_F(ReaderTest, DecodeInvertsEachComponent) {
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end. Each component is turned round on its own: 0x40 becomes 255 - 64 = 191, which is 0xBF.
    const auto theImage = read(CS_DeviceRGB, 1, 1, 8, std::string("\x00\x40\xff", 3), 0, {1, 0, 1, 0, 1, 0});
    EXPECT_EQ(px(colour(theImage), 0, 0, 0), 0xFF);
    EXPECT_EQ(px(colour(theImage), 1, 0, 0), 0xBF);
    EXPECT_EQ(px(colour(theImage), 2, 0, 0), 0x00);
}

TEST_F(ReaderTest, ColourKeysMaskOnlyWhenEveryComponentIsInside) {
    // Three pixels: 1 2 3, 1 2 4 and 5 5 5. The first two differ only in the last component, so a
    // test of the first components alone would not tell them apart.
    const std::string thePixels("\x01\x02\x03\x01\x02\x04\x05\x05\x05", 9);
    const struct {
        std::vector<int> keys;
        // Alpha 0 is a pixel masked out and 128 one painted in full. With the ranges 1..1, 2..2
        // and 3..4 both of the first two pixels lie inside and only 5 5 5 is painted.
        int alpha[3];
    } kCases[] = {
        {{1, 2, 3}, {0, 128, 128}},              // one value per component
        {{1, 1, 2, 2, 3, 4}, {0, 0, 128}},       // a range per component
        {{0, 9, 0, 9, 5, 5}, {128, 128, 0}},     // the third component alone decides
    };
    for (const auto& c : kCases) {
        const auto theImage = read(CS_DeviceRGB, 3, 1, 8, thePixels, ImageRaster::kColorKey, {}, c.keys);
        for (int x = 0; x < 3; ++x) EXPECT_EQ(px(colour(theImage), -1, 0, x), c.alpha[x]) << x;
    }
}

TEST_F(ReaderTest, InterleavedAlphaPrecedesEachPixel) {
    // 8-bit RGB with a mask sample first: 32 bits a pixel; only the sample that decodes to 0 paints.
    const auto theImage = read(CS_DeviceRGB, 2, 1, 8, std::string("\x00\x10\x20\x30\x01\x40\x50\x60", 8),
                               ImageRaster::kInterleavedAlpha, {0, 1, 0, 1, 0, 1, 0, 1});
    // The mask sample of the first pixel is 00 and paints in full; that of the second is 01, which
    // already decodes to more than 0 and hides the pixel. Decode has four pairs, one more than the
    // colour has components, for the mask sample.
    EXPECT_EQ(px(colour(theImage), -1, 0, 0), 128);
    EXPECT_EQ(px(colour(theImage), -1, 0, 1), 0);
    EXPECT_EQ(px(colour(theImage), 0, 0, 0), 0x10);
    // Blue of the second pixel is the last of the eight bytes, so it is right only if the mask
    // sample was skipped in both pixels.
    EXPECT_EQ(px(colour(theImage), 2, 0, 1), 0x60);
}

TEST_F(ReaderTest, StencilPolarityAndShortStrings) {
    // The image has two rows but the string holds only one byte, so row 1 is made up wholly of
    // missing data.
    const auto theZeros = read(CS_DeviceGray, 8, 2, 1, "\x0f", ImageRaster::kStencil);
    const auto* b = static_cast<const PageBufferBW*>(theZeros->samples.get());
    EXPECT_EQ(b->row(-1, 0)[0], 0xF0);  // 0 bits paint
    EXPECT_EQ(b->row(-1, 1)[0], 0xFF);  // past the data: zero samples, painted
    // Decode [1 0] reverses the polarity: now the 1 bits paint, and 0x0F is kept as it is where
    // the default gave 0xF0.
    const auto theOnes = read(CS_DeviceGray, 8, 1, 1, "\x0f", ImageRaster::kStencil, {1, 0});
    EXPECT_EQ(static_cast<const PageBufferBW*>(theOnes->samples.get())->row(-1, 0)[0], 0x0F);
    // A string far shorter than the image is read to its end only.
    const auto theLarge = read(CS_DeviceRGB, 300, 300, 16, "\xff");
    // The only byte is the high half of the first 16-bit sample and the missing low half counts as
    // 0. 65280 x 255 / 65535 is just over 254, hence 0xFE and not 0xFF.
    EXPECT_EQ(px(colour(theLarge), 0, 0, 0), 0xFE);  // 0xFF00 of 0xFFFF
    // The last pixel of 300 x 300 lies far past the single byte of data and must still be 0.
    EXPECT_EQ(px(colour(theLarge), 0, 299, 299), 0);
}

}  // namespace
