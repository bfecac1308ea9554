// PDF image XObjects on hand-built stream dictionaries and data: the colour space set for the fill,
// Decode (an array or the name Indexed), colour-key arrays, Mask streams (one bit: stencil, 0 paints;
// eight: opacity), SMask, stencil images, and the errors of missing or wrong entries.
#include "pssrc/image/ImageXObject.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/StringDataSource.h"
#include "pssrc/device/DevGState.h"
#include "pssrc/paint/PaintImage.h"
#include "pssrc/raster/PageBuffer16.h"
#include "pssrc/raster/PageBuffer8.h"
#include "pssrc/raster/PageBufferBW.h"
#include "pssrc/raster/SampleBuffer.h"
#include "tests/pssrc/support/RecordingDevice.h"

namespace {

// Feeds small image dictionaries with literal sample bytes to paintImageXObject and
// decodeThumbnail and inspects the rasters or bytes they return. stream() pairs a dictionary run
// through the interpreter with a data source over stored bytes, and paint() hands it over with a
// resolver that finds mask streams in objects. A mask must therefore be registered under its
// number before the paint that names it. The results land in image and mask, which the next paint
// replaces, while changes to gstate last until the test ends.
class XObjectTest : public ::testing::Test {
protected:
    // Declared first because the device, the graphics state and the data sources are built on it;
    // members are destroyed in reverse, so it outlives them.
    PSContext context;
    Ref<RecordingDevice> device = makeRef<RecordingDevice>(&context, ClrDef(CS_DeviceRGB));
    DevGState gstate{&context, 1, nullptr, ClrDef(CS_DeviceRGB)};
    // A deque leaves its elements in place when it grows. In a vector short strings would move,
    // with their characters inside them, and the sources would point at freed memory.
    std::deque<std::string> data;  // the streams read these in place
    // Holds the sources at fixed addresses, as each ImageStream carries only a plain pointer to
    // its own.
    std::vector<std::unique_ptr<StringDataSource>> streams;
    std::map<int, ImageStream> objects;  // what the resolver finds by the integer an entry holds
    Ref<ImageRaster> image, mask;

    // A dictionary from its PostScript text.
    PSObject dict(const std::string& inText) {
        Interpreter& theInterp = context.interpreter();
        theInterp.beginJob();
        theInterp.runString(inText.c_str(), -1);
        // An EXPECT, since a fatal assertion cannot be used in a function that returns a value.
        EXPECT_FALSE(theInterp.failed()) << theInterp.errorText();
        const PSObject theDict = context.operands().top();
        context.operands().pop();
        return theDict;
    }
    ImageStream stream(const std::string& inDict, const std::string& inData) {
        data.push_back(inData);
        streams.push_back(std::make_unique<StringDataSource>(context, reinterpret_cast<const uint8_t*>(data.back().data()),
                                                             data.back().size(), StreamMode::Read, ExtLink::No));
        return {dict(inDict), streams.back().get()};
    }
    PSError paint(const ImageStream& inImage) {
        const ImageStreamResolver theResolve = [this](const PSObject& inEntry, ImageStream& outStream) {
            // The type is tested before the integer is read, so colour-key arrays are turned down
            // as not being streams. count() keeps an unknown number from adding an empty entry to
            // the map.
            if (!inEntry.isInt() || !objects.count(inEntry.mValue.i)) return false;
            outStream = objects[inEntry.mValue.i];
            return true;
        };
        return paintImageXObject(context, inImage, theResolve, gstate, ImageTarget(context, device.get()), QPSMatrix(MATINIT_Ident),
                                 image, mask);
    }
    // A negative plane means alpha. Only the first row is reached, and the cast holds only for
    // 8-bit samples, so tests that expect a mask check its buffer type first.
    static int px(const ImageRaster& inImage, int inPlane, int inX) {
        const auto& b = *static_cast<const PageBuffer8*>(inImage.samples.get());
        return (inPlane < 0 ? b.alphaPlane() : b.plane(inPlane))[inX];
    }
};

TEST_F(XObjectTest, ColourSpaceDecodeAndColourKeys) {
    // The first pixel is 16, 32, 48 and meets the key exactly. Had Decode been applied first, its
    // red would be 239 and the key would miss. The explicit length keeps the zero byte from ending
    // the string.
    ASSERT_EQ(paint(stream("<< /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Decode [1 0 0 1 0 1] "
                           "/Mask [16 16 32 32 48 48] >>",
                           std::string("\x10\x20\x30\x00\x80\xff", 6))),
              PSError::noerror);
    EXPECT_EQ(gstate.paint[DevGState::kFill].chain.colour.whatSpace(), CS_DeviceRGB);
    ASSERT_TRUE(image);
    EXPECT_FALSE(mask);
    EXPECT_EQ(px(*image, -1, 0), 0);    // keyed on the raw samples
    EXPECT_EQ(px(*image, 0, 1), 0xFF);  // red inverted
    EXPECT_EQ(px(*image, 1, 1), 0x80);
    // Indexed in place of the Decode array: the whole sample range.
    ASSERT_EQ(paint(stream("<< /Width 2 /Height 1 /ColorSpace [/Indexed /DeviceRGB 1 <ff0000 0000ff>] "
                           "/BitsPerComponent 1 /Decode /Indexed >>",
                           "\x40")),
              PSError::noerror);
    // The samples stay indices and the colours sit in one table per component: entry 0 is red, so
    // table 0 starts with FF, and entry 1 is blue, so table 2 has FF at index 1.
    ASSERT_TRUE(image && image->lookup);
    EXPECT_EQ(image->lookup->table(0)[0], 0xFF);
    EXPECT_EQ(image->lookup->table(2)[1], 0xFF);
}

TEST_F(XObjectTest, MaskStreamsAndSoftMasks) {
    objects[1] = stream("<< /Width 2 /Height 1 /ImageMask true >>", "\x40");
    objects[2] = stream("<< /Width 2 /Height 1 /BitsPerComponent 8 >>", std::string("\x00\xff", 2));
    objects[3] = stream("<< /Width 2 /Height 1 /BitsPerComponent 4 >>", "\x0f");
    const std::string theImage = "<< /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 ";
    ASSERT_EQ(paint(stream(theImage + "/Mask 1 >>", "\x10\x20")), PSError::noerror);
    ASSERT_TRUE(image && mask);
    ASSERT_EQ(mask->samples->bufferType(), kBufferBW);
    // The two samples 0 and 1 are stored inverted as 1 and 0, so a set bit means paint. The AND
    // drops the padding bits behind them.
    EXPECT_EQ(static_cast<const PageBufferBW*>(mask->samples.get())->row(-1, 0)[0] & 0xC0, 0x80);  // 0 paints
    ASSERT_EQ(paint(stream(theImage + "/SMask 2 /Mask 1 >>", "\x10\x20")), PSError::noerror);
    ASSERT_TRUE(mask);
    ASSERT_EQ(mask->samples->bufferType(), kBuffer8);  // the soft mask wins, as opacity
    EXPECT_EQ(px(*mask, -1, 0), 0);
    // Opacity runs from 0 to 128, not to 255: a full sample of 255 becomes 128.
    EXPECT_EQ(px(*mask, -1, 1), 128);
    // Four bits are refused for a Mask stream, though the next test accepts the same data as an
    // SMask. The failed call must also clear the image left by the paint before it.
    EXPECT_EQ(paint(stream(theImage + "/Mask 3 >>", "\x10\x20")), PSError::syntaxerror);
    EXPECT_FALSE(image);
}

TEST_F(XObjectTest, SoftMasksOfEveryDepthAndTheirShape) {
    objects[5] = stream("<< /Width 2 /Height 1 /BitsPerComponent 4 >>", "\x0f");
    const std::string theImage = "<< /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 ";
    ASSERT_EQ(paint(stream(theImage + "/SMask 5 >>", "\x10\x20")), PSError::noerror);
    ASSERT_TRUE(mask);
    ASSERT_EQ(mask->samples->bufferType(), kBuffer8);
    EXPECT_EQ(px(*mask, -1, 0), 0);
    // Depth does not change the scale: 15, the highest 4-bit sample, also gives 128.
    EXPECT_EQ(px(*mask, -1, 1), 128);
    // Sixteen bits are kept; the shape plane is whole for opacity, the samples for alpha given as shape.
    for (const bool theShape : {false, true}) {
        SCOPED_TRACE(theShape ? "alpha is shape" : "alpha is opacity");
        gstate.setFlag(DevGState::kAlphaIsShape, theShape);
        // Three samples against the image's two: the mask keeps a width of its own. Each pass
        // registers a new stream, so it starts with unread data.
        objects[4] = stream("<< /Width 3 /Height 1 /BitsPerComponent 16 >>", std::string("\x00\x00\x80\x00\xff\xff", 6));
        ASSERT_EQ(paint(stream(theImage + "/SMask 4 >>", "\x10\x20")), PSError::noerror);
        ASSERT_TRUE(mask && mask->masks());
        ASSERT_EQ(mask->samples->bufferType(), kBuffer16);
        auto* theSamples = static_cast<PageBuffer16*>(mask->samples.get());
        const std::vector<int> theAlpha(theSamples->planeB(0), theSamples->planeB(0) + 3);
        const std::vector<int> theGroup(theSamples->planeC(0), theSamples->planeC(0) + 3);
        const std::vector<int> theArea(theSamples->planeA(0), theSamples->planeA(0) + 3);
        // At 16 bits whole opacity is 0x8000, so the middle sample 0x8000, about half of 0xFFFF,
        // becomes 0x4000.
        EXPECT_EQ(theAlpha, (std::vector<int>{0, 0x4000, 0x8000}));
        EXPECT_EQ(theGroup, theAlpha);
        EXPECT_EQ(theArea, theShape ? theAlpha : std::vector<int>(3, 0x8000));
    }
}

TEST_F(XObjectTest, StencilsAndBadEntries) {
    ASSERT_EQ(paint(stream("<< /Width 8 /Height 1 /ImageMask true /Decode [1 0] >>", "\x0f")), PSError::noerror);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->imageFlags & ImageRaster::kStencil);
    // With Decode [1 0] the ones paint, so the bits are kept as they are; the default would have
    // inverted them to F0.
    EXPECT_EQ(static_cast<const PageBufferBW*>(image->samples.get())->row(-1, 0)[0], 0x0F);
    // The errors follow the kind of mistake: a missing entry is undefined, a wrong type or a
    // Decode of 2 numbers where RGB needs 6 is a typecheck, and an impossible depth or a key of 3
    // numbers where gray needs 2 is a rangecheck.
    const struct {
        const char* dict;
        PSError error;
    } kCases[] = {
        {"<< /Height 1 /BitsPerComponent 8 >>", PSError::undefined},
        {"<< /Width 1 /Height 1 >>", PSError::undefined},
        {"<< /Width (a) /Height 1 /BitsPerComponent 8 >>", PSError::typecheck},
        {"<< /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Decode [0 1] >>", PSError::typecheck},
        {"<< /Width 1 /Height 1 /BitsPerComponent 3 >>", PSError::rangecheck},
        {"<< /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /Mask [1 2 3] >>", PSError::rangecheck},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.dict);
        EXPECT_EQ(paint(stream(c.dict, "\x01")), c.error);
        // The stencil painted above is still held when the first bad dictionary runs, so this also
        // shows that a failure drops the old result.
        EXPECT_FALSE(image);
    }
}

TEST_F(XObjectTest, ThumbnailsComeAsRGBRows) {
    std::vector<uint8_t> theRGB;
    // No BitsPerComponent is given, and the eight bytes are taken as eight 8-bit samples.
    ASSERT_TRUE(decodeThumbnail(theRGB, context, stream("<< /Width 4 /Height 2 /ColorSpace /DeviceGray >>",
                                                        std::string("\x00\x40\x80\xff\x10\x20\x30\x40", 8))));
    ASSERT_EQ(theRGB.size(), 24u);  // 4 x 2 pixels, 3 bytes each
    // Green of pixel 1 and blue of pixel 7, the last one: gray is copied to all three components,
    // and the second row follows the first without padding.
    EXPECT_EQ(theRGB[3 * 1 + 1], 0x40);
    EXPECT_EQ(theRGB[3 * 7 + 2], 0x40);
    ASSERT_TRUE(decodeThumbnail(theRGB, context, stream("<< /Width 1 /Height 1 /ColorSpace /DeviceCMYK >>",
                                                        std::string("\xff\x00\x00\x00", 4))));
    // Full cyan without black takes away all red and leaves green and blue whole.
    EXPECT_EQ(theRGB, (std::vector<uint8_t>{0x00, 0xFF, 0xFF}));
    EXPECT_FALSE(decodeThumbnail(theRGB, context, stream("<< /Width 4 /Height 2 >>", "")));
    // The vector still held the cyan pixel, so a failure has to empty it.
    EXPECT_TRUE(theRGB.empty());
}

}  // namespace
