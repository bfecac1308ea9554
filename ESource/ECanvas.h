// ECanvas: the engine inside every Canvas automation object. It owns the canvas Bitmap and the drawing
// state every drawing call starts from (colours, pen, font, alignment, pattern). Property methods read
// or change the state; every other call builds one operation with parameters seeded from the state
// (OperationParams), adds the call's own arguments and parameter string and runs it on the bitmap.
//
// Each method answers 0 on success and 1 when mError holds the call's error list. Handles (HDC,
// HBITMAP, the pattern, another canvas's image) are ids of the process-wide handle table: a number
// from a script is looked up there at each use, never taken for a pointer. Lives inside its automation
// object; one call at a time.
#pragma once

#include "ESource/EObject.h"
#include "Graphics/Bitmap.h"
#include "Utilities/Errors/CanvasTimingLog.h"
#include "Utilities/Params/ColorRec.h"
#include "Graphics/GDIHandle.h"
#include "Utilities/Params/Keywords.h"

#include <cstdint>
#include <memory>
#include <string>

struct VARIANT;
class Operation;
class Params;

class ECanvas final : public EObject {
public:
    ECanvas();
    ~ECanvas();

    // Properties. Texts are UTF-8.
    int32_t GetDepth(std::string& outDepth);
    int32_t SetDepth(const std::string& inDepth);
    int32_t GetBitDepth(int32_t& outDepth);
    int32_t SetBitDepth(int32_t inDepth);
    int32_t GetWidth(int32_t& outWidth);
    int32_t SetWidth(int32_t inWidth);
    int32_t GetHeight(int32_t& outHeight);
    int32_t SetHeight(int32_t inHeight);
    int32_t GetColor(std::string& outColor);
    int32_t SetColor(const std::string& inColor);
    int32_t GetPaintColor(std::string& outColor);
    int32_t SetPaintColor(const std::string& inColor);
    int32_t GetPenColor(std::string& outColor);
    int32_t SetPenColor(const std::string& inColor);
    int32_t GetTextColor(std::string& outColor);
    int32_t SetTextColor(const std::string& inColor);
    int32_t GetPenSize(int32_t& outSize);
    int32_t SetPenSize(int32_t inSize);
    // The first listed family that is installed for the character set (the stored text when none is).
    int32_t GetTextFont(std::string& outFont);
    // A list longer than the operations' font field (255 characters) is refused.
    int32_t SetTextFont(const std::string& inFont);
    int32_t GetTextSize(int32_t& outSize);
    int32_t SetTextSize(int32_t inSize);
    int32_t GetTextStyle(std::string& outStyle);
    int32_t SetTextStyle(const std::string& inStyle);
    int32_t GetTextCharset(std::string& outCharset);
    int32_t SetTextCharset(const std::string& inCharset);
    int32_t GetHAlign(std::string& outAlign);
    int32_t SetHAlign(const std::string& inAlign);
    int32_t GetVAlign(std::string& outAlign);
    int32_t SetVAlign(const std::string& inAlign);
    int32_t GetDither(bool& outDither);
    int32_t SetDither(bool inDither);
    int32_t GetPattern(uint32_t& outPattern);
    // Sets the paint colour's pattern flag.
    int32_t SetPattern(uint32_t inPattern);
    int32_t GetHDC(uint32_t& outHDC);
    // Wraps another memory device context; the canvas never frees it.
    int32_t SetHDC(uint32_t inHDC);
    int32_t GetHBITMAP(uint32_t& outHBITMAP);
    // Takes over a bitmap that no device context holds; one held elsewhere (another canvas's) is left
    // alone and the canvas keeps its own pixels.
    int32_t SetHBITMAP(uint32_t inHBITMAP);
    int32_t GetVanillaHBITMAP(uint32_t& outHBITMAP);
    int32_t ReleaseVanillaHBITMAP(uint32_t inHBITMAP);

    // Operations without a parameter string.
    int32_t Erase();
    int32_t Invert();
    int32_t SetChannel(const std::string& inChannel, uint32_t inImage);
    // Frees the pixels only: 0 x 0 at depth 32; the drawing state stays.
    int32_t Clear();
    // The colour of the pixel at the point text ("x,y"; any other text reads the pixel at 0,0).
    int32_t GetPixelColor(const std::string& inPoint, std::string& outColor);

    // Operations with a parameter string; rectangles come back as "left,top,right,bottom".
    int32_t DrawFile(const std::string& inPath, const std::string& inParams, std::string& outRect);
    int32_t DrawData(const VARIANT& inData, const std::string& inType, const std::string& inParams,
                     std::string& outRect);
    int32_t DrawShape(const std::string& inShape, const std::string& inParams, std::string& outRect);
    int32_t DrawText(const std::u16string& inText, const std::string& inParams, std::string& outRect);
    int32_t DrawPS(const std::string& inPostScript, const std::string& inParams, std::string& outRect);
    int32_t DrawCanvas(uint32_t inImage, const std::string& inParams, std::string& outRect);
    int32_t TextArea(const std::u16string& inText, const std::string& inParams, VARIANT* outWidth,
                     VARIANT* outHeight, VARIANT* outLineHeight, std::string& outResult);
    int32_t TextLength(const std::u16string& inText, const std::string& inParams, VARIANT* outLength,
                       int32_t& outResult);
    int32_t SaveAs(const std::string& inPath, const std::string& inParams);
    // The written bytes as a VARIANT byte array in outData.
    int32_t GetAs(const std::string& inType, const std::string& inParams, VARIANT* outData);
    int32_t Select(const std::string& inType, const std::string& inParams);
    int32_t ReduceColors(const VARIANT& inPalette, int32_t inColors, bool inDither);
    int32_t GetInfo(const std::string& inType, VARIANT* outInfo);

    Bitmap& GetBitmap() { return mBitmap; }

private:
    // A fresh parameter block holding the drawing state, for an operation's constructor (its parameter
    // string comes later); null when memory runs out, which the operation's run then reports.
    std::unique_ptr<Params> OperationParams();
    // Runs it on the canvas bitmap with the canvas record and the canvas line; takes its list on error.
    int32_t RunOperation(Operation& ioOperation);
    // Sets a colour property from its text; a text that is no colour fails with the label.
    int32_t SetColorProperty(ColorRec& ioColor, const std::string& inText, const char* inLabel);
    // Focuses after a change of size or depth: the byte size goes to the timing record; a failure
    // reports the label with the value.
    int32_t FocusAfterChange(const char* inLabel, int32_t inValue);

    int16_t mQTError = 0;
    int32_t mQTAvailable = 0;
    Bitmap mBitmap{AllowQuickTime::Yes};
    ColorRec mPaintColor;
    ColorRec mPenColor;
    ColorRec mTextColor;
    int32_t mPenSize = 1;
    std::string mTextFont{"System"};
    int32_t mTextSize = 10;
    TextStyleRec mTextStyle;
    int32_t mTextCharset = 1;
    HAlign mHAlign = HAlign::kLeft;
    VAlign mVAlign = VAlign::kTop;
    uint32_t mPattern = 0;
    GDIHandle mPatternHandle;  // the pattern as the operations read it
    CanvasTimingLog mTimingLog;
};
