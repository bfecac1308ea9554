/*
 * Holds one bitmap together with the pen, paint, text and alignment settings that drawing needs,
 * and turns calls into operations on it. Setters change the canvas's own fields; OperationParams
 * copies those into a fresh Params, and a drawing method hands that to an operation, adds the
 * caller's parameters and lets RunOperation apply it to mBitmap. Methods return 0 for success and
 * nonzero for failure, and the errors of a failed operation are kept in mError. A setting such as
 * the pen colour therefore affects operations started later, not pixels already drawn.
 */
#include "ESource/ECanvas.h"

#include "Graphics/BitmapWN.h"
#include "Graphics/QuickTimeAvailability.h"
#include "ImportExport/PictureSource.h"
#include "Operations/DrawCanvas.h"
#include "Operations/DrawGDIShape.h"
#include "Operations/DrawShape.h"
#include "Operations/GetInfo.h"
#include "Operations/ReduceColors.h"
#include "Operations/Select.h"
#include "Operations/DrawGraphic.h"
#include "Operations/EraseCanvas.h"
#include "Operations/Export.h"
#include "Operations/InvertCanvas.h"
#include "Operations/SetChannel.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Text/InstalledFonts.h"
#include "Utilities/Params/Params.h"
#include "Utilities/Params/ValueText.h"
#include "Utilities/Automation/VariantBytes.h"
#include "platform/com/BStr.h"
#include "platform/com/Utf16.h"
#include "platform/com/Variant.h"
#include "platform/gdi/Gdi.h"

#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace gdi = platform::gdi;

namespace {

// Gives the text "0,0,0,0" for a draw call that ends before its operation has run.
const IntRect kNoRect{0, 0, 0, 0};

// An out-argument becomes a VT_I4 of the value.
void SetLong(VARIANT* outValue, int32_t inValue) {
    // A null pointer means that the caller did not ask for this value.
    if (outValue == nullptr) return;
    // Releases what the caller's variable held before, such as a string, which would leak if the
    // fields were simply overwritten.
    VariantClear(outValue);
    outValue->vt = VT_I4;
    outValue->lVal = inValue;
}

}  // namespace

// A new canvas paints in opaque white and draws lines and text in opaque black. The hold on
// QuickTime taken here is given back by the destructor, so the two calls must stay paired.
ECanvas::ECanvas() {
    mPaintColor = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0};
    mPenColor = {0, 0, 0, 0xFFFF, 0};
    mTextColor = {0, 0, 0, 0xFFFF, 0};
    AcquireQuickTime(&mQTError, &mQTAvailable);
    ParseTextStyle("", mTextStyle);
}

ECanvas::~ECanvas() {
    // The bitmap is freed while QuickTime is still held, since a bitmap may have been using it;
    // keep this order.
    mBitmap.Free();
    ReleaseQuickTime();
    mTimingLog.Finish();
}

// --- Properties ------------------------------------------------------------------------------------

int32_t ECanvas::FocusAfterChange(const char* inLabel, int32_t inValue) {
    // The width, height and bit depth setters store their value first and then come here, so that
    // Focus meets the new size or depth. On an error the value and label go into the report, and
    // the stored value stays.
    int32_t theError = mBitmap.Focus();
    // The log takes 32 bits, so a larger size is noted as UINT32_MAX. A plain cast would note
    // 5368709120 bytes as 1073741824.
    mTimingLog.NoteMemory(uint32_t(std::min<uint64_t>(mBitmap.GetByteSize(), UINT32_MAX)));
    return theError ? SetPropertyError(inLabel, inValue, 0, theError) : 0;
}

// Formats the depth after BitsPerPixel has worked on it, whereas GetBitDepth returns the stored
// number as it is.
int32_t ECanvas::GetDepth(std::string& outDepth) {
    outDepth = FormatDepth(BitsPerPixel(mBitmap.mDepth));
    return 0;
}

// Repeats the steps of FocusAfterChange because its errors must quote the text that was given, not
// a number. A text that cannot be parsed returns before the bitmap is touched.
int32_t ECanvas::SetDepth(const std::string& inDepth) {
    int32_t theBits = 0;
    if (!ParseDepth(inDepth, theBits)) return SetPropertyTextError("Canvas Depth", inDepth.c_str(), 0, 0);
    mBitmap.mDepth = theBits;
    int32_t theError = mBitmap.Focus();
    mTimingLog.NoteMemory(uint32_t(std::min<uint64_t>(mBitmap.GetByteSize(), UINT32_MAX)));
    return theError ? SetPropertyTextError("Canvas Depth", inDepth.c_str(), 0, theError) : 0;
}

int32_t ECanvas::GetBitDepth(int32_t& outDepth) {
    outDepth = mBitmap.mDepth;
    return 0;
}

int32_t ECanvas::SetBitDepth(int32_t inDepth) {
    mBitmap.mDepth = inDepth;
    return FocusAfterChange("Canvas Bit Depth", inDepth);
}

int32_t ECanvas::GetWidth(int32_t& outWidth) {
    outWidth = mBitmap.mWidth;
    return 0;
}

int32_t ECanvas::SetWidth(int32_t inWidth) {
    mBitmap.mWidth = inWidth;
    return FocusAfterChange("Canvas Width", inWidth);
}

int32_t ECanvas::GetHeight(int32_t& outHeight) {
    outHeight = mBitmap.mHeight;
    return 0;
}

int32_t ECanvas::SetHeight(int32_t inHeight) {
    mBitmap.mHeight = inHeight;
    return FocusAfterChange("Canvas Height", inHeight);
}

// Shared by the colour setters. A text that does not parse is reported under the given label with
// error code 0, as there is no system error behind it.
int32_t ECanvas::SetColorProperty(ColorRec& ioColor, const std::string& inText, const char* inLabel) {
    return ParseColor(inText, ioColor) ? 0 : SetPropertyTextError(inLabel, inText.c_str(), 0, 0);
}

int32_t ECanvas::GetColor(std::string& outColor) {
    outColor = FormatColor(mBitmap.mBackground);
    return 0;
}

int32_t ECanvas::SetColor(const std::string& inColor) {
    // Works on a copy because the background has to change through SetBackground, not by a write
    // to the field. A text that fails to parse never gets that far.
    ColorRec theColor = mBitmap.mBackground;
    if (SetColorProperty(theColor, inColor, "Canvas Color")) return 1;
    mBitmap.SetBackground(theColor);
    return 0;
}

int32_t ECanvas::GetPaintColor(std::string& outColor) {
    outColor = FormatColor(mPaintColor);
    return 0;
}

int32_t ECanvas::SetPaintColor(const std::string& inColor) {
    return SetColorProperty(mPaintColor, inColor, "Canvas PaintColor");
}

int32_t ECanvas::GetPenColor(std::string& outColor) {
    outColor = FormatColor(mPenColor);
    return 0;
}

int32_t ECanvas::SetPenColor(const std::string& inColor) { return SetColorProperty(mPenColor, inColor, "Canvas PenColor"); }

int32_t ECanvas::GetTextColor(std::string& outColor) {
    outColor = FormatColor(mTextColor);
    return 0;
}

int32_t ECanvas::SetTextColor(const std::string& inColor) {
    return SetColorProperty(mTextColor, inColor, "Canvas TextColor");
}

int32_t ECanvas::GetPenSize(int32_t& outSize) {
    outSize = mPenSize;
    return 0;
}

int32_t ECanvas::SetPenSize(int32_t inSize) {
    // Zero is accepted; a negative size is refused and the old one stays.
    if (inSize < 0) return SetPropertyError("Canvas PenSize", inSize, 0, 0);
    mPenSize = inSize;
    return 0;
}

int32_t ECanvas::GetTextFont(std::string& outFont) {
    // Reads back the font chosen among the installed ones for the current charset, so the answer
    // can differ from the name that was set. mTextFont keeps the name as written, and a later
    // charset change can lead to another choice.
    outFont = mTextFont;
    ChooseInstalledFont(mTextCharset, mTextFont.c_str(), outFont);
    return 0;
}

int32_t ECanvas::SetTextFont(const std::string& inFont) {
    // The limit is the one Params sets for text and counts bytes, not characters; a name of
    // exactly kMaxTextLength bytes is still accepted.
    if (inFont.size() > Params::kMaxTextLength) return SetPropertyTextError("Canvas TextFont", inFont.c_str(), 0, 0);
    mTextFont = inFont;
    return 0;
}

int32_t ECanvas::GetTextSize(int32_t& outSize) {
    outSize = mTextSize;
    return 0;
}

int32_t ECanvas::SetTextSize(int32_t inSize) {
    if (inSize < 0) return SetPropertyError("Canvas TextSize", inSize, 0, 0);
    mTextSize = inSize;
    return 0;
}

int32_t ECanvas::GetTextStyle(std::string& outStyle) {
    outStyle = FormatTextStyle(mTextStyle);
    return 0;
}

int32_t ECanvas::SetTextStyle(const std::string& inStyle) {
    // Parsed into a local first, so a text that fails half way cannot leave a mixed style behind.
    TextStyleRec theStyle;
    if (!ParseTextStyle(inStyle, theStyle)) return SetPropertyTextError("Canvas TextStyle", inStyle.c_str(), 0, 0);
    mTextStyle = theStyle;
    return 0;
}

int32_t ECanvas::GetTextCharset(std::string& outCharset) {
    outCharset = FormatCharset(mTextCharset);
    return 0;
}

int32_t ECanvas::SetTextCharset(const std::string& inCharset) {
    ParseCharset(inCharset, mTextCharset);
    return 0;
}

int32_t ECanvas::GetHAlign(std::string& outAlign) {
    outAlign = FormatHAlign(int32_t(mHAlign));
    return 0;
}

int32_t ECanvas::SetHAlign(const std::string& inAlign) {
    return ParseHAlign(inAlign, mHAlign) ? 0 : SetPropertyTextError("Canvas HAlign", inAlign.c_str(), 0, 0);
}

int32_t ECanvas::GetVAlign(std::string& outAlign) {
    outAlign = FormatVAlign(int32_t(mVAlign));
    return 0;
}

int32_t ECanvas::SetVAlign(const std::string& inAlign) {
    return ParseVAlign(inAlign, mVAlign) ? 0 : SetPropertyTextError("Canvas VAlign", inAlign.c_str(), 0, 0);
}

int32_t ECanvas::GetDither(bool& outDither) {
    // The flag lives in the bitmap's settings, not in a field of the canvas, and OperationParams
    // reads it from there.
    outDither = mBitmap.Settings().dither != 0;
    return 0;
}

int32_t ECanvas::SetDither(bool inDither) {
    mBitmap.Settings().dither = inDither ? 1 : 0;
    return 0;
}

int32_t ECanvas::GetPattern(uint32_t& outPattern) {
    outPattern = mPattern;
    return 0;
}

int32_t ECanvas::SetPattern(uint32_t inPattern) {
    // Kept twice: the plain number so that GetPattern returns what was written, and the attached
    // handle, which operations reach through Params.
    mPattern = inPattern;
    mPatternHandle.Attach(gdi::HGDIOBJ(inPattern));
    // Marks the paint colour as a pattern, so the flag travels with mPaintColor when
    // OperationParams copies it.
    mPaintColor.pattern = 1;
    return 0;
}

int32_t ECanvas::GetHDC(uint32_t& outHDC) {
    outHDC = mBitmap.GetHDC().value;
    return 0;
}

int32_t ECanvas::SetHDC(uint32_t inHDC) {
    mBitmap.AttachDC(gdi::HDC(inHDC));
    return 0;
}

int32_t ECanvas::GetHBITMAP(uint32_t& outHBITMAP) {
    outHBITMAP = mBitmap.GetHBITMAP().value;
    return 0;
}

int32_t ECanvas::SetHBITMAP(uint32_t inHBITMAP) {
    // A bitmap that a device context holds (another canvas's own pixels) is not ours to take over.
    const gdi::HBITMAP theBitmap(inHBITMAP);
    // A handle that is refused here or by the probe below is ignored and the call still returns 0,
    // so a caller sees no error.
    if (gdi::GetObjectType(theBitmap) != gdi::OBJ_BITMAP) return 0;
    // GDI lets a bitmap be selected into only one device context at a time. Selecting it into a
    // throwaway context therefore fails if another one holds it, and a non-null theOld is the
    // proof that it is free.
    const gdi::HDC theProbe = gdi::CreateCompatibleDC(gdi::HDC());
    const gdi::HGDIOBJ theOld = theProbe ? gdi::SelectObject(theProbe, theBitmap) : gdi::HGDIOBJ();
    // The context's first bitmap goes back in before the context is deleted, so that the candidate
    // is selected nowhere when it is attached.
    if (theOld) gdi::SelectObject(theProbe, theOld);
    if (theProbe) gdi::DeleteDC(theProbe);
    if (theOld) mBitmap.AttachHBITMAP(theBitmap);
    return 0;
}

int32_t ECanvas::GetVanillaHBITMAP(uint32_t& outHBITMAP) {
    outHBITMAP = mBitmap.GetVanillaHBITMAP().value;
    return 0;
}

int32_t ECanvas::ReleaseVanillaHBITMAP(uint32_t inHBITMAP) {
    mBitmap.ReleaseVanillaHBITMAP(gdi::HBITMAP(inHBITMAP));
    return 0;
}

// --- Calls without an operation --------------------------------------------------------------------

int32_t ECanvas::Clear() {
    mBitmap.Free();
    return 0;
}

int32_t ECanvas::GetPixelColor(const std::string& inPoint, std::string& outColor) {
    IntPoint thePoint;
    ParsePoint(inPoint, thePoint);  // a text that is not a point reads the pixel at 0,0
    ColorRec theColor;
    mBitmap.GetPixel(thePoint, theColor);
    outColor = FormatColor(theColor);
    return 0;
}

// --- Operations ------------------------------------------------------------------------------------

std::unique_ptr<Params> ECanvas::OperationParams() {
    // Takes a snapshot of the canvas settings for one operation. It is made before the caller's
    // parameters are applied, so the settings act as defaults for whatever those leave out.
    std::unique_ptr<Params> theParams;
    try {
        theParams = std::make_unique<Params>();
    } catch (const std::bad_alloc&) {
        // The operation is then built with null parameters, which is why DrawPS tests GetParams
        // before using it.
        return nullptr;
    }
    theParams->mPenSize = mPenSize;
    theParams->mPaintColor = mPaintColor;
    theParams->mPenColor = mPenColor;
    theParams->mTextColor = mTextColor;
    theParams->mFont = mTextFont;
    theParams->mTextSize = mTextSize;
    theParams->mTextStyle = mTextStyle;
    theParams->mTextCharset = mTextCharset;
    // This is a pointer to the canvas's own member, not a copy, so the Params must not outlive the
    // canvas.
    theParams->mPattern = &mPatternHandle;
    theParams->mHAlign = mHAlign;
    theParams->mVAlign = mVAlign;
    theParams->mDither = int32_t(mBitmap.Settings().dither);
    theParams->mMode = CombineMode(mBitmap.Settings().mode);
    // Depth is converted here, not copied: the canvas stores a bit depth, while Params is given
    // the result of DepthToColors.
    theParams->mDepth = DepthToColors(BitsPerPixel(mBitmap.mDepth));
    return theParams;
}

// The common last step of the operations that work on the canvas. Set everything on the operation
// before calling it, and read rectangles, data or text only afterwards.
int32_t ECanvas::RunOperation(Operation& ioOperation) {
    ioOperation.Run(mBitmap, &mTimingLog, Operation::CanvasLine::Log);
    ErrorList* theList = ioOperation.GetError();
    if (theList && theList->HasErrors()) {
        // Ownership of the list moves to the canvas, because the operation is a local of the
        // calling method and is gone once that returns.
        mError = ioOperation.TakeError();
        return 1;
    }
    return 0;
}

int32_t ECanvas::Erase() {
    EraseCanvas theOperation(OperationParams());
    return RunOperation(theOperation);
}

int32_t ECanvas::Invert() {
    InvertCanvas theOperation(OperationParams());
    return RunOperation(theOperation);
}

// An image of 0 counts as nothing to do and succeeds. The leading :: on the operation's type is
// needed because inside the class the plain name means this method; the same holds for the other
// operations named like a method.
int32_t ECanvas::SetChannel(const std::string& inChannel, uint32_t inImage) {
    if (inImage == 0) return 0;
    ::SetChannel theOperation(OperationParams());
    theOperation.SetImage(inImage);
    theOperation.SetChannelName(inChannel);
    return RunOperation(theOperation);
}

int32_t ECanvas::DrawCanvas(uint32_t inImage, const std::string& inParams, std::string& outRect) {
    outRect = FormatRect(kNoRect);
    if (inImage == 0) return 0;
    ::DrawCanvas theOperation(OperationParams());
    theOperation.SetImage(inImage);
    theOperation.SetParameters(inParams);
    int32_t theResult = RunOperation(theOperation);
    // Read even when the run failed, so outRect then holds whatever rectangle the operation had
    // reached.
    outRect = FormatRect(theOperation.GetRect());
    return theResult;
}

int32_t ECanvas::DrawFile(const std::string& inPath, const std::string& inParams, std::string& outRect) {
    // Set before the checks, so a path that cannot be read still gives back a valid rectangle
    // text. An empty path is refused at once, and only a path that is not a web address is tested
    // for read access.
    outRect = FormatRect(kNoRect);
    // A web address is one by the path given (the movie module fetches it), never a local file's name.
    if (inPath.empty() || (!PictureSource::FromPath(inPath).IsWebAddress() && access(inPath.c_str(), R_OK) != 0))
        return ReportError("Cannot read file");
    DrawGraphic theOperation("Draw File:", OperationParams());
    theOperation.SetFile(inPath);
    theOperation.SetParameters(inParams);
    const int32_t theResult = RunOperation(theOperation);
    outRect = FormatRect(theOperation.GetRect());
    return theResult;
}

int32_t ECanvas::DrawData(const VARIANT& inData, const std::string& inType, const std::string& inParams,
                          std::string& outRect) {
    outRect = FormatRect(kNoRect);
    // A shallow copy, used only to gain access to the bytes. It shares its contents with inData
    // and must not be cleared here.
    VARIANT theData = inData;
    const uint8_t* theBytes = nullptr;
    size_t theLength = 0;
    if (AccessVARIANT(&theData, theBytes, theLength) != S_OK) return ReportError("Cannot access data");
    // The operation takes a signed 32-bit length, so longer data is refused before the cast could
    // turn it negative. Access has already been granted at this point and has to be given back on
    // this path too.
    if (theLength > size_t(INT32_MAX)) {
        UnaccessVARIANT(&theData);
        return ReportError("Cannot access data");
    }
    DrawGraphic theOperation("Draw Data:", OperationParams());
    theOperation.SetData(theBytes, int32_t(theLength));
    theOperation.SetType(inType);
    theOperation.SetParameters(inParams);
    const int32_t theResult = RunOperation(theOperation);
    // Comes after the run, since the operation was given a pointer to these bytes and reads them
    // while it works.
    UnaccessVARIANT(&theData);
    outRect = FormatRect(theOperation.GetRect());
    return theResult;
}

int32_t ECanvas::DrawShape(const std::string& inShape, const std::string& inParams, std::string& outRect) {
    ::DrawShape theOperation(OperationParams());
    theOperation.SetShape(inShape);
    theOperation.SetParameters(inParams);
    const int32_t theResult = RunOperation(theOperation);
    outRect = FormatRect(theOperation.GetRect());
    return theResult;
}

int32_t ECanvas::DrawText(const std::u16string& inText, const std::string& inParams, std::string& outRect) {
    DrawGDIShape theOperation("Draw Text:", DrawDirect::Yes, OperationParams());
    theOperation.SetText(inText);
    theOperation.SetParameters(inParams);
    const int32_t theResult = RunOperation(theOperation);
    outRect = FormatRect(theOperation.GetRect());
    return theResult;
}

int32_t ECanvas::DrawPS(const std::string& inPostScript, const std::string& inParams, std::string& outRect) {
    outRect = FormatRect(kNoRect);
    if (inPostScript.size() > size_t(INT32_MAX)) return ReportError("Cannot access data");
    DrawGraphic theOperation("Draw PS:", OperationParams());
    theOperation.SetData(reinterpret_cast<const uint8_t*>(inPostScript.data()), int32_t(inPostScript.size()));
    // The data has no file name to tell its format, so the type is stated outright.
    theOperation.SetType(".ps");
    theOperation.SetParameters(inParams);
    // These values are written after the caller's parameters, so they come last.
    if (Params* theParams = theOperation.GetParams()) {
        theParams->SetValue("mode", "transparent", 0);
        theParams->SetValue("ipl", "true", 0);
        // Makes the page exactly as large as the canvas, with 72 points to the inch. A canvas of
        // 144 by 72 pixels becomes a page of 2 by 1 inches, which at a resolution of 72 is 144 by
        // 72 pixels again. A canvas without a size keeps the page settings of the parameters.
        if (mBitmap.mWidth != 0 && mBitmap.mHeight != 0) {
            theParams->SetPageRect(0.0, 0.0, mBitmap.mWidth / 72.0, mBitmap.mHeight / 72.0);
            theParams->mRes = 72.0f;
        }
    }
    const int32_t theResult = RunOperation(theOperation);
    outRect = FormatRect(theOperation.GetRect());
    return theResult;
}

int32_t ECanvas::TextArea(const std::u16string& inText, const std::string& inParams, VARIANT* outWidth,
                          VARIANT* outHeight, VARIANT* outLineHeight, std::string& outResult) {
    DrawGDIShape theOperation("Text Area:", DrawDirect::Yes, OperationParams());
    theOperation.SetText(inText);
    theOperation.SetParameters(inParams);
    // Set after the caller's parameters because this call wants the measurements and not the
    // drawing.
    theOperation.SetMode(DrawMode::kNeither);
    // On failure the three out-arguments and the result text are left as they came.
    if (RunOperation(theOperation)) return 1;
    const IntRect theBounds = theOperation.GetBounds();
    const int32_t theWidth = ClampToInt32(RectWidth(theBounds)), theHeight = ClampToInt32(RectHeight(theBounds));
    const int32_t theLine = theOperation.GetLineHeight();
    SetLong(outWidth, theWidth);
    SetLong(outHeight, theHeight);
    SetLong(outLineHeight, theLine);
    // Three 32-bit numbers take at most 11 characters each, so with two commas and the end mark 36
    // bytes are enough. A width of 120, a height of 36 and a line of 18 give "120,36,18".
    char theText[64];
    std::snprintf(theText, sizeof theText, "%" PRId32 ",%" PRId32 ",%" PRId32, theWidth, theHeight, theLine);
    outResult = theText;
    return 0;
}

int32_t ECanvas::TextLength(const std::u16string& inText, const std::string& inParams, VARIANT* outLength,
                            int32_t& outResult) {
    // Runs on a 4 by 4 scratch bitmap, so the canvas's pixels are not involved, although the text
    // settings still come from the canvas. RunOperation is tied to mBitmap and the timing log,
    // hence the direct Run without a log and the error handling repeated below.
    Bitmap theScratch(AllowQuickTime::Yes);
    theScratch.mWidth = theScratch.mHeight = 4;
    DrawGDIShape theOperation("Text Length:", DrawDirect::Yes, OperationParams());
    theOperation.SetText(inText);
    theOperation.SetParameters(inParams);
    theOperation.Run(theScratch, nullptr, Operation::CanvasLine::Log);
    if (ErrorList* theList = theOperation.GetError(); theList && theList->HasErrors()) {
        mError = theOperation.TakeError();
        return 1;
    }
    outResult = theOperation.GetTextLength();
    SetLong(outLength, outResult);
    return 0;
}

int32_t ECanvas::SaveAs(const std::string& inPath, const std::string& inParams) {
    Export theOperation("Save As:", OperationParams());
    theOperation.SetFile(inPath);
    theOperation.SetParameters(inParams);
    return RunOperation(theOperation);
}

int32_t ECanvas::GetAs(const std::string& inType, const std::string& inParams, VARIANT* outData) {
    Export theOperation("Get As:", OperationParams());
    theOperation.SetType(inType);
    theOperation.SetParameters(inParams);
    if (RunOperation(theOperation)) return 1;
    std::vector<uint8_t> theBytes = theOperation.TakeData();
    // An export that reports no error but yields no bytes is treated as a failure, so the caller
    // never receives an empty result as success.
    if (theBytes.empty()) return ReportError("Unspecified Error");
    if (HRESULT theResult = PtrToVARIANT(theBytes.data(), theBytes.size(), outData); theResult < 0)
        return ReportStatus(theResult);
    return 0;
}

int32_t ECanvas::Select(const std::string& inType, const std::string& inParams) {
    ::Select theOperation(OperationParams());
    theOperation.SetType(inType);
    theOperation.SetParameters(inParams);
    return RunOperation(theOperation);
}

int32_t ECanvas::ReduceColors(const VARIANT& inPalette, int32_t inColors, bool inDither) {
    ::ReduceColors theOperation(OperationParams());
    VARIANT thePalette = inPalette;
    // Tries the palette as bytes first. The lock lasts to the end of the method, so the bytes stay
    // reachable while the operation runs.
    VariantBytesLock theBytes(thePalette);
    if (theBytes.Result() >= 0) {
        theOperation.SetPaletteData(theBytes.Data(), int32_t(std::min<size_t>(theBytes.Length(), INT32_MAX)));
    } else {
        // A value that is not bytes is read as text naming a palette type. If it cannot be
        // converted to a string either, theType stays empty and the operation still runs.
        platform::com::UniqueVariant theText;
        std::string theType;
        if (VariantChangeType(theText.get(), &inPalette, 0, VT_BSTR) >= 0)
            theType = platform::com::Utf16ToUtf8(platform::com::BStrView(theText->bstrVal));
        theOperation.SetPaletteType(theType);
    }
    theOperation.SetColors(inColors);
    theOperation.SetDither(inDither);
    return RunOperation(theOperation);
}

int32_t ECanvas::GetInfo(const std::string& inType, VARIANT* outInfo) {
    ::GetInfo theOperation(OperationParams());
    theOperation.SetType(inType);
    if (RunOperation(theOperation)) return 1;
    // A palette goes back as bytes and any other answer as a string. With neither kind of result,
    // outInfo is not touched.
    if (theOperation.HasPaletteResult()) {
        const std::vector<uint8_t>& thePalette = theOperation.GetPalette();
        if (HRESULT theResult = PtrToVARIANT(thePalette.data(), thePalette.size(), outInfo); theResult < 0)
            return ReportStatus(theResult);
    } else if (theOperation.HasTextResult()) {
        VariantClear(outInfo);
        outInfo->bstrVal = platform::com::AllocBStrUtf8(theOperation.GetText());
        if (outInfo->bstrVal == nullptr) return ReportStatus(E_OUTOFMEMORY);
        // The type is set only once the string exists. If the allocation fails, the variable
        // remains VT_EMPTY, as VariantClear left it, and nobody tries to free a null or stale
        // string.
        outInfo->vt = VT_BSTR;
    }
    return 0;
}
