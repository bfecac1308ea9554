// The export's SWF route: a one-frame movie whose only shape, the size of the frame, is filled with
// the canvas compressed as a JPEG picture.
#include "Operations/Export.h"

#include "Graphics/Bitmap.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Params/Params.h"
#include "platform/swf/SwfWriter.h"

namespace swf = platform::swf;

namespace {

constexpr int32_t kTwipsPerPixel = 20;
constexpr uint8_t kVersion = 4;
constexpr double kFrameRate = 12.0;
constexpr uint16_t kDepth = 10;

}  // namespace

bool Export::WriteFlash(Bitmap& inCanvas) {
    if (GetError()->HasErrors()) return false;
    std::vector<uint8_t> theJPEG;
    if (!CompressCanvas(inCanvas, theJPEG)) return false;

    const int32_t W = inCanvas.mWidth * kTwipsPerPixel, H = inCanvas.mHeight * kTwipsPerPixel;
    const swf::Rect theFrame{0, W, 0, H};
    swf::Movie theMovie(kVersion, theFrame, kFrameRate, 1);
    const uint16_t thePicture = theMovie.NewCharacterId();
    theMovie.Add(swf::DefineBitsJPEG2(thePicture, theJPEG.data(), theJPEG.size()));

    const uint16_t theShape = theMovie.NewCharacterId();
    const std::vector<swf::BitmapFill> theFills = {{65535, {10.0, 10.0}}, {thePicture, {20.0, 20.0}}};
    swf::ShapeRecords theRecords(2, 0);  // fill style indices up to 2, no line styles
    theRecords.StyleChange(W, H, 2, 0);
    theRecords.StraightEdge(-W, 0);
    theRecords.StraightEdge(0, -H);
    theRecords.StraightEdge(W, 0);
    theRecords.StraightEdge(0, H);
    theRecords.StyleChange(W, H, 2, 0);
    theRecords.End();
    theMovie.Add(swf::DefineShape(theShape, theFrame, theFills, theRecords));
    theMovie.Add(swf::PlaceObject2(theShape, kDepth));
    theMovie.Add(swf::ShowFrame());
    theMovie.Add(swf::End());
    return Deliver(theMovie.Serialize(), nullptr);
}
