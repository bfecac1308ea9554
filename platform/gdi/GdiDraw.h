// Drawing with the GDI stand-in: pens, brushes, fonts, the drawing state of a device context, shapes,
// paths, clipping and text, painted with cairo onto the pixels of the bitmap selected into a memory
// device context.
//
// The rules of Gdi.h hold: objects are handles of the process-wide table, every function is safe on
// any thread and throws nothing, a failure answers 0, false or null and leaves the reason as the
// thread's last error.
//
// Geometry. Logical coordinates go through the world transform, then the page transform of the map
// mode (window and viewport origins and extents) to device pixels; integer coordinates name pixel
// centres, as in GDI, so Rectangle(0, 0, 10, 10) with a 1-pixel pen outlines pixels 0..9. Pens and
// fonts are measured in logical units and scaled with the transforms (a cosmetic pen, or width 0, is
// always one pixel). Shapes are drawn without anti-aliasing, as GDI draws them; text is anti-aliased
// unless its font asks for NONANTIALIASED_QUALITY.
//
// Pixels. Any depth of DIB section is drawn on (colours into a colour table take the nearest entry).
// The X byte of 32-bit pixels is kept as it was: callers keep an alpha channel or a selection there.
#pragma once

#include "platform/gdi/GdiDrawRecords.h"
#include "platform/gdi/GdiHandles.h"

#include <cstdint>

namespace platform::gdi {

struct PenTag;
struct BrushTag;
struct FontTag;
using HPEN = GdiHandle<PenTag>;
using HBRUSH = GdiHandle<BrushTag>;
using HFONT = GdiHandle<FontTag>;

// --- Objects -------------------------------------------------------------------------------------
// Pens, brushes and fonts are selected with SelectObject (Gdi.h), which answers the object of the same
// kind selected before, and deleted with DeleteObject; a context keeps what it has selected alive.

// A cosmetic pen of the style (PS_SOLID ... PS_INSIDEFRAME), round caps and joins. A width above 1
// makes a geometric pen. Refused: a style above PS_INSIDEFRAME, a negative width.
HPEN CreatePen(uint32_t inStyle, int32_t inWidth, COLORREF inColor);
// A pen with a cap, join and type (PS_*) and a solid colour from the brush (BS_SOLID or BS_NULL).
HPEN ExtCreatePen(uint32_t inStyle, uint32_t inWidth, const LOGBRUSH& inBrush);
HBRUSH CreateSolidBrush(COLORREF inColor);
// An 8 x 8 hatch of the colour; the gaps take the background colour when the background mode is
// OPAQUE, else stay as they are.
HBRUSH CreateHatchBrush(int32_t inHatch, COLORREF inColor);
// A brush that tiles a copy of the bitmap's pixels (taken now) from the device origin.
HBRUSH CreatePatternBrush(HBITMAP inBitmap);
HBRUSH CreateBrushIndirect(const LOGBRUSH& inBrush);
// A font chosen through fontconfig: the family named (any installed family is taken for an unknown
// name, as GDI's font mapper does), the weight and slant asked for.
HFONT CreateFontIndirect(const LOGFONT& inFont);
// The stock objects (WHITE_BRUSH ... DEFAULT_GUI_FONT); null for an unknown number.
HGDIOBJ GetStockObject(int32_t inObject);
// The recorded form of a pen, brush or font: the bytes written, 0 on failure.
int32_t GetObject(HFONT inFont, LOGFONT& outFont);

// --- Drawing state ---------------------------------------------------------------------------------
// Each setter answers the previous value (CLR_INVALID or 0 on failure).

COLORREF SetTextColor(HDC inDC, COLORREF inColor);
COLORREF SetBkColor(HDC inDC, COLORREF inColor);
int32_t SetBkMode(HDC inDC, int32_t inMode);            // TRANSPARENT or OPAQUE
int32_t SetPolyFillMode(HDC inDC, int32_t inMode);      // ALTERNATE or WINDING
uint32_t SetTextAlign(HDC inDC, uint32_t inAlign);      // TA_*; GDI_ERROR on failure
int32_t SetArcDirection(HDC inDC, int32_t inDirection); // AD_*
bool SetMiterLimit(HDC inDC, float inLimit, float* outOld);
int32_t SetTextCharacterExtra(HDC inDC, int32_t inExtra);  // logical units added after each character
COLORREF GetTextColor(HDC inDC);
COLORREF GetBkColor(HDC inDC);
int32_t GetBkMode(HDC inDC);
uint32_t GetTextAlign(HDC inDC);

// Map modes and the page transform. MM_TEXT maps one unit to one pixel; the fixed modes (MM_LOMETRIC
// ... MM_TWIPS) measure at 96 pixels per inch with y upward; MM_ANISOTROPIC scales by viewport extent /
// window extent, MM_ISOTROPIC by the smaller of the two ratios in both directions. Origins apply in
// every mode: device = (logical - window origin) x scale + viewport origin.
int32_t SetMapMode(HDC inDC, int32_t inMode);
int32_t GetMapMode(HDC inDC);
bool SetWindowOrgEx(HDC inDC, int32_t inX, int32_t inY, POINT* outOld);
bool SetViewportOrgEx(HDC inDC, int32_t inX, int32_t inY, POINT* outOld);
// Extents change only in MM_ISOTROPIC and MM_ANISOTROPIC (true and nothing done in other modes); a
// zero extent is refused.
bool SetWindowExtEx(HDC inDC, int32_t inX, int32_t inY, SIZE* outOld);
bool SetViewportExtEx(HDC inDC, int32_t inX, int32_t inY, SIZE* outOld);
// MWT_IDENTITY, or inTransform multiplied before (MWT_LEFTMULTIPLY) or after the world transform.
// Refused unless the context is in GM_ADVANCED.
bool ModifyWorldTransform(HDC inDC, const XFORM& inTransform, uint32_t inMode);

// Saves the whole drawing state (objects, colours, modes, transforms, clip, current position, path);
// answers the new save level (1 for the first), 0 on failure.
int32_t SaveDC(HDC inDC);
// Back to save level inLevel, or |inLevel| levels back when negative; the states above it are dropped.
bool RestoreDC(HDC inDC, int32_t inLevel);

// --- Clipping ------------------------------------------------------------------------------------
// The clip is kept in device pixels, as figured through the transforms at the time of the call.

// Each answers true on success (GDI's region type is not reported).
bool IntersectClipRect(HDC inDC, int32_t inLeft, int32_t inTop, int32_t inRight, int32_t inBottom);
bool ExcludeClipRect(HDC inDC, int32_t inLeft, int32_t inTop, int32_t inRight, int32_t inBottom);
// Removes the clip (GDI's SelectClipRgn with no region).
bool ResetClip(HDC inDC);
// The closed path, filled by the fill mode, combined with the clip (RGN_AND, RGN_DIFF or RGN_COPY);
// the path is used up.
bool SelectClipPath(HDC inDC, int32_t inMode);

// --- Lines and shapes ------------------------------------------------------------------------------
// Outlines take the pen, insides the brush. Inside a path bracket (BeginPath) nothing is painted: the
// figures are added to the path instead.

bool MoveToEx(HDC inDC, int32_t inX, int32_t inY, POINT* outOld);
bool LineTo(HDC inDC, int32_t inX, int32_t inY);
bool Polyline(HDC inDC, const POINT* inPoints, int32_t inCount);
bool PolylineTo(HDC inDC, const POINT* inPoints, int32_t inCount);
// 3n + 1 points: a start point and n cubic segments of two control points and an end point.
bool PolyBezier(HDC inDC, const POINT* inPoints, int32_t inCount);
bool PolyBezierTo(HDC inDC, const POINT* inPoints, int32_t inCount);
bool Polygon(HDC inDC, const POINT* inPoints, int32_t inCount);
// inPolygons closed polygons of inCounts[i] points each, filled together by the fill mode.
bool PolyPolygon(HDC inDC, const POINT* inPoints, const int32_t* inCounts, int32_t inPolygons);
bool PolyPolyline(HDC inDC, const POINT* inPoints, const uint32_t* inCounts, int32_t inPolylines);
// The right and bottom edges are outside the shape, as in GDI.
bool Rectangle(HDC inDC, int32_t inLeft, int32_t inTop, int32_t inRight, int32_t inBottom);
bool RoundRect(HDC inDC, int32_t inLeft, int32_t inTop, int32_t inRight, int32_t inBottom, int32_t inWidth,
               int32_t inHeight);
bool Ellipse(HDC inDC, int32_t inLeft, int32_t inTop, int32_t inRight, int32_t inBottom);
// The arc of the ellipse in the box from the radial through the start point to the radial through the
// end point, in the arc direction; Chord closes it with a line, Pie with two radii.
bool Arc(HDC inDC, int32_t inLeft, int32_t inTop, int32_t inRight, int32_t inBottom, int32_t inXStart,
         int32_t inYStart, int32_t inXEnd, int32_t inYEnd);
bool Chord(HDC inDC, int32_t inLeft, int32_t inTop, int32_t inRight, int32_t inBottom, int32_t inXStart,
           int32_t inYStart, int32_t inXEnd, int32_t inYEnd);
bool Pie(HDC inDC, int32_t inLeft, int32_t inTop, int32_t inRight, int32_t inBottom, int32_t inXStart,
         int32_t inYStart, int32_t inXEnd, int32_t inYEnd);
// Paints the rectangle (right and bottom outside) with the brush, without an outline.
bool FillRect(HDC inDC, const RECT& inRect, HBRUSH inBrush);
COLORREF SetPixel(HDC inDC, int32_t inX, int32_t inY, COLORREF inColor);

// --- Paths ---------------------------------------------------------------------------------------
// A path is kept in device coordinates. At most kMaxPathPoints points; a bracket that grows beyond it
// fails (ERROR_NOT_ENOUGH_MEMORY) and the path is dropped.
constexpr int32_t kMaxPathPoints = 1 << 20;

bool BeginPath(HDC inDC);
bool EndPath(HDC inDC);
bool AbortPath(HDC inDC);
bool CloseFigure(HDC inDC);
// Each uses up the closed path; refused (ERROR_CAN_NOT_COMPLETE) when there is none.
bool StrokePath(HDC inDC);
bool FillPath(HDC inDC);
bool StrokeAndFillPath(HDC inDC);
// Turns the curves of the closed path into lines.
bool FlattenPath(HDC inDC);
// The path's points in logical coordinates and their PT_* types; with inSize 0 the number of points.
// -1 on failure or when inSize is too small.
int32_t GetPath(HDC inDC, POINT* outPoints, uint8_t* outTypes, int32_t inSize);

// --- Text ----------------------------------------------------------------------------------------
// Texts are UTF-16; a character outside the font draws its missing-glyph box. Within a path bracket the
// glyph outlines are added to the path. A font whose em would pass 4096 device pixels is refused
// (ERROR_INVALID_PARAMETER): glyphs are rendered whole before they are clipped.

bool TextOut(HDC inDC, int32_t inX, int32_t inY, const char16_t* inText, int32_t inCount);
// inDx (optional) gives the advance of each character in logical units; inRect (optional) is filled
// with the background colour under ETO_OPAQUE and clips under ETO_CLIPPED.
bool ExtTextOut(HDC inDC, int32_t inX, int32_t inY, uint32_t inOptions, const RECT* inRect, const char16_t* inText,
                int32_t inCount, const int32_t* inDx);
bool GetTextExtentPoint32(HDC inDC, const char16_t* inText, int32_t inCount, SIZE& outSize);
// The size of the whole text; *outFit (optional) the number of characters that fit in inMaxExtent
// logical units, and outDx (optional, inCount entries) the extent up to each character's end.
bool GetTextExtentExPoint(HDC inDC, const char16_t* inText, int32_t inCount, int32_t inMaxExtent, int32_t* outFit,
                          int32_t* outDx, SIZE& outSize);
bool GetTextMetrics(HDC inDC, TEXTMETRIC& outMetrics);
// The advance widths of the characters inFirst..inLast.
bool GetCharWidth32(HDC inDC, uint32_t inFirst, uint32_t inLast, int32_t* outWidths);
// The family name of the selected font as chosen (UTF-8); the number of bytes written without the 0.
int32_t GetTextFace(HDC inDC, int32_t inSize, char* outName);

// Lays the text out in the rectangle and draws it, as GDI's DrawTextEx: lines end at CR, LF or CR LF
// and, with DT_WORDBREAK, where the next word would pass the right edge (a word longer than a line is
// broken between characters with DT_EDITCONTROL, else left to run over); DT_CENTER / DT_RIGHT align
// each line; DT_EXPANDTABS expands tabs to multiples of ioParams->iTabLength average character widths
// (8 without params); DT_VCENTER / DT_BOTTOM place a DT_SINGLELINE text; without DT_NOCLIP the text
// is clipped to the rectangle, and with DT_EDITCONTROL a last line that would be cut is not drawn.
// DT_CALCRECT draws nothing and sets ioRect's right and bottom to the laid-out extent (its width kept
// under DT_WORDBREAK). Answers the text height (0 on failure); ioParams->uiLengthDrawn receives the
// number of characters laid out, including line ends. At most kMaxDrawTextLength characters.
constexpr int32_t kMaxDrawTextLength = 1 << 20;
int32_t DrawTextEx(HDC inDC, const char16_t* inText, int32_t inCount, RECT& ioRect, uint32_t inFormat,
                   DRAWTEXTPARAMS* ioParams);

}  // namespace platform::gdi
