// DrawGDIShape: draws a shape or text on the canvas through the GDI stand-in, with the pen, brush, text
// colour, font and drawing transform of its Params. Used as "Draw Text:", "Text Area:" and "Text Length:"
// (direct mode: text painted straight onto the canvas), by DrawShape (path mode: the shape becomes a path
// that is stroked, filled or both) and by the graphic drawer's text route.
//
// Text flows into the shape rectangle (word wrap, alignment, tab stops of 4) or, with two or more
// "points", runs along the smoothed curve through them. With the "mode" transparent the canvas's alpha
// channel (its selection) confines the drawing: each pixel takes the change in proportion to its alpha.
// One call on one thread, like every operation.
#pragma once

#include "Operations/Operation.h"
#include "Utilities/Geometry/IntRect.h"
#include "Utilities/Params/Keywords.h"
#include "platform/gdi/GdiDraw.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

enum class DrawDirect { No, Yes };

class DrawGDIShape final : public Operation {
public:
    // Texts longer than this (UTF-16 units) are refused.
    static constexpr size_t kMaxTextLength = 32768;

    // Runs as the user of the call it serves: it never impersonates.
    DrawGDIShape(const char* inName, DrawDirect inDirect, std::unique_ptr<Params> inParams);
    // As the engine of the shape operation, with its list.
    DrawGDIShape(const char* inName, DrawDirect inDirect, std::unique_ptr<Params> inParams,
                 std::unique_ptr<ErrorList> inError);
    ~DrawGDIShape() override;

    // Sets the "shape" key from the text and logs it as "Shape".
    void SetShape(const std::string& inShape);
    // Makes the shape text, keeps the text as the wide "text" value and logs it as "Text".
    void SetText(const std::u16string& inText);
    void SetMode(DrawMode inMode);
    // The shape rectangle as last computed; for text after measuring, the text's extent.
    IntRect GetBounds() const { return mBounds; }
    int32_t GetLineHeight() const { return mLineHeight; }
    // The number of characters drawn (or that would be drawn).
    int32_t GetTextLength() const { return mCharsDrawn; }

protected:
    int32_t Do(Bitmap& inCanvas) override;

    bool SetupDC(Bitmap& inCanvas);
    void RestoreDC();
    void AdjustForPen(int32_t inPenSize);
    void DrawShapeKind();
    void DrawTextShape();
    void DrawTextBlock();
    void DrawTextOnPath();

private:
    // The Windows error of the last failed call as the list's code.
    void NoteFailure();
    // Builds the smoothed closed curve through the points and reads it back flattened, in logical units.
    bool SmoothCurve(std::vector<platform::gdi::POINT>& outPolygon);
    // Places characters along the polygon from the position (vertex inFrom, at inStart); the direction is
    // backward for a negative inCount. Answers the number placed.
    int32_t PlaceTextAlongPath(const std::u16string& inText, int32_t inFirst, int32_t inCount,
                               const std::vector<platform::gdi::POINT>& inPolygon, size_t inFrom, double inStartX,
                               double inStartY, bool inForward, double inOffset, double inSpacing);
    void TextOnPath(double x1, double y1, double x2, double y2, char16_t inChar, bool inForward, double inOffset);

    DrawDirect mDirect;
    platform::gdi::HDC mHDC;
    int32_t mOldMapMode = 0;
    int32_t mOldGraphicsMode = 0;
    platform::gdi::HGDIOBJ mOldPen, mOldBrush, mOldFont;
    platform::gdi::HPEN mPen;
    platform::gdi::HBRUSH mBrush;
    platform::gdi::HFONT mFont;
    std::map<int32_t, platform::gdi::HFONT> mTurnedFonts;  // text along a path: a font per escapement
    int32_t mOldBkMode = 0;
    platform::gdi::COLORREF mOldTextColor = 0;
    bool mTextColorChanged = false;
    platform::gdi::LOGFONT mLogFont;
    IntRect mBounds;
    std::vector<platform::gdi::POINT> mPoints;
    int32_t mCharsDrawn = 0;
    int32_t mLineHeight = 0;
};

// The escapement (tenths of a degree) and angle (radians) of a character drawn along the segment
// (dx, dy), forward or backward: a vertical segment gives 900 or 2700; a multiple of 900 gets 1 added;
// a character that runs against the segment's x direction turns by 1800.
int32_t TextOnPathEscapement(double inDX, double inDY, bool inForward, double& outAngle);
