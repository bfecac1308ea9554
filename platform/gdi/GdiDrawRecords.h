// The records and constants of drawing with the GDI stand-in (pens, brushes, fonts, paths, text), under
// the names and with the values GDI gives them, so that code written against GDI (the canvas shape
// operation, metafile playback) reads the same here. Only memory forms: metafile readers convert their
// own 16- and 32-bit records into these.
#pragma once

#include "platform/gdi/GdiRecords.h"

#include <cstdint>

namespace platform::gdi {

struct POINT {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const POINT&, const POINT&) = default;
};

struct SIZE {
    int32_t cx = 0;
    int32_t cy = 0;
};

// Pens. The style word holds the dash style (low nibble), the end cap, the join and the type.
constexpr uint32_t PS_SOLID = 0;
constexpr uint32_t PS_DASH = 1;
constexpr uint32_t PS_DOT = 2;
constexpr uint32_t PS_DASHDOT = 3;
constexpr uint32_t PS_DASHDOTDOT = 4;
constexpr uint32_t PS_NULL = 5;
constexpr uint32_t PS_INSIDEFRAME = 6;
constexpr uint32_t PS_STYLE_MASK = 0x0000000F;
constexpr uint32_t PS_ENDCAP_ROUND = 0x00000000;
constexpr uint32_t PS_ENDCAP_SQUARE = 0x00000100;
constexpr uint32_t PS_ENDCAP_FLAT = 0x00000200;
constexpr uint32_t PS_ENDCAP_MASK = 0x00000F00;
constexpr uint32_t PS_JOIN_ROUND = 0x00000000;
constexpr uint32_t PS_JOIN_BEVEL = 0x00001000;
constexpr uint32_t PS_JOIN_MITER = 0x00002000;
constexpr uint32_t PS_JOIN_MASK = 0x0000F000;
constexpr uint32_t PS_COSMETIC = 0x00000000;
constexpr uint32_t PS_GEOMETRIC = 0x00010000;
constexpr uint32_t PS_TYPE_MASK = 0x000F0000;

// Brushes.
constexpr uint32_t BS_SOLID = 0;
constexpr uint32_t BS_NULL = 1;
constexpr uint32_t BS_HATCHED = 2;
constexpr uint32_t BS_PATTERN = 3;

constexpr int32_t HS_HORIZONTAL = 0;  // -----
constexpr int32_t HS_VERTICAL = 1;    // |||||
constexpr int32_t HS_FDIAGONAL = 2;   // \\\\\ (top left to bottom right)
constexpr int32_t HS_BDIAGONAL = 3;   // ///// (bottom left to top right)
constexpr int32_t HS_CROSS = 4;       // +++++
constexpr int32_t HS_DIAGCROSS = 5;   // xxxxx

// A brush as CreateBrushIndirect takes it; lbHatch is the hatch style of BS_HATCHED, the bitmap
// handle's value of BS_PATTERN.
struct LOGBRUSH {
    uint32_t lbStyle = BS_SOLID;
    COLORREF lbColor = 0;
    uint32_t lbHatch = 0;
};

// Fonts.
constexpr int32_t LF_FACESIZE = 32;
constexpr int32_t FW_NORMAL = 400;
constexpr int32_t FW_BOLD = 700;
constexpr uint8_t DEFAULT_QUALITY = 0;
constexpr uint8_t NONANTIALIASED_QUALITY = 3;
constexpr uint8_t ANTIALIASED_QUALITY = 4;
constexpr uint8_t CLEARTYPE_QUALITY = 5;
constexpr uint8_t ANSI_CHARSET = 0;
constexpr uint8_t DEFAULT_CHARSET = 1;
constexpr uint8_t SYMBOL_CHARSET = 2;

// A font request. lfHeight < 0 asks for a character (em) height of -lfHeight logical units, > 0 for a
// cell height (ascent + descent), 0 for a default. lfEscapement (tenths of a degree, counter-clockwise)
// turns the baseline. lfFaceName is UTF-8 and ends in a 0 within LF_FACESIZE bytes.
struct LOGFONT {
    int32_t lfHeight = 0;
    int32_t lfWidth = 0;
    int32_t lfEscapement = 0;
    int32_t lfOrientation = 0;
    int32_t lfWeight = FW_NORMAL;
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = DEFAULT_CHARSET;
    uint8_t lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0;
    uint8_t lfQuality = DEFAULT_QUALITY;
    uint8_t lfPitchAndFamily = 0;
    char lfFaceName[LF_FACESIZE] = {};
};

// The metrics of the selected font in logical units (whole numbers, as GDI rounds them).
struct TEXTMETRIC {
    int32_t tmHeight = 0;  // ascent + descent
    int32_t tmAscent = 0;
    int32_t tmDescent = 0;
    int32_t tmInternalLeading = 0;  // tmHeight minus the em height
    int32_t tmExternalLeading = 0;
    int32_t tmAveCharWidth = 0;
    int32_t tmMaxCharWidth = 0;
    int32_t tmWeight = 0;
    uint8_t tmItalic = 0;
    uint8_t tmUnderlined = 0;
    uint8_t tmStruckOut = 0;
    uint8_t tmCharSet = 0;
};

// Stock objects (GetStockObject).
constexpr int32_t WHITE_BRUSH = 0;
constexpr int32_t LTGRAY_BRUSH = 1;
constexpr int32_t GRAY_BRUSH = 2;
constexpr int32_t DKGRAY_BRUSH = 3;
constexpr int32_t BLACK_BRUSH = 4;
constexpr int32_t NULL_BRUSH = 5;
constexpr int32_t WHITE_PEN = 6;
constexpr int32_t BLACK_PEN = 7;
constexpr int32_t NULL_PEN = 8;
constexpr int32_t OEM_FIXED_FONT = 10;
constexpr int32_t ANSI_FIXED_FONT = 11;
constexpr int32_t ANSI_VAR_FONT = 12;
constexpr int32_t SYSTEM_FONT = 13;
constexpr int32_t DEVICE_DEFAULT_FONT = 14;
constexpr int32_t SYSTEM_FIXED_FONT = 16;
constexpr int32_t DEFAULT_GUI_FONT = 17;

// Object types (GetObjectType), beside those of GdiRecords.h.
constexpr uint32_t OBJ_PEN = 1;
constexpr uint32_t OBJ_BRUSH = 2;
constexpr uint32_t OBJ_FONT = 6;
constexpr uint32_t OBJ_EXTPEN = 11;

// Background modes.
constexpr int32_t TRANSPARENT = 1;
constexpr int32_t OPAQUE = 2;

// Polygon fill modes.
constexpr int32_t ALTERNATE = 1;
constexpr int32_t WINDING = 2;

// Arc directions.
constexpr int32_t AD_COUNTERCLOCKWISE = 1;
constexpr int32_t AD_CLOCKWISE = 2;

// Text alignment (SetTextAlign).
constexpr uint32_t TA_NOUPDATECP = 0;
constexpr uint32_t TA_UPDATECP = 1;
constexpr uint32_t TA_LEFT = 0;
constexpr uint32_t TA_RIGHT = 2;
constexpr uint32_t TA_CENTER = 6;
constexpr uint32_t TA_TOP = 0;
constexpr uint32_t TA_BOTTOM = 8;
constexpr uint32_t TA_BASELINE = 24;

// ExtTextOut options.
constexpr uint32_t ETO_OPAQUE = 0x0002;
constexpr uint32_t ETO_CLIPPED = 0x0004;

// Map modes. The fixed modes are measured at 96 logical pixels per inch, y upward.
constexpr int32_t MM_TEXT = 1;
constexpr int32_t MM_LOMETRIC = 2;
constexpr int32_t MM_HIMETRIC = 3;
constexpr int32_t MM_LOENGLISH = 4;
constexpr int32_t MM_HIENGLISH = 5;
constexpr int32_t MM_TWIPS = 6;
constexpr int32_t MM_ISOTROPIC = 7;
constexpr int32_t MM_ANISOTROPIC = 8;

// ModifyWorldTransform.
constexpr uint32_t MWT_IDENTITY = 1;
constexpr uint32_t MWT_LEFTMULTIPLY = 2;
constexpr uint32_t MWT_RIGHTMULTIPLY = 3;

// Clip combination (SelectClipPath).
constexpr int32_t RGN_AND = 1;
constexpr int32_t RGN_OR = 2;
constexpr int32_t RGN_XOR = 3;
constexpr int32_t RGN_DIFF = 4;
constexpr int32_t RGN_COPY = 5;

// Point types of GetPath.
constexpr uint8_t PT_CLOSEFIGURE = 0x01;
constexpr uint8_t PT_LINETO = 0x02;
constexpr uint8_t PT_BEZIERTO = 0x04;
constexpr uint8_t PT_MOVETO = 0x06;

// DrawText formats.
constexpr uint32_t DT_TOP = 0x00000000;
constexpr uint32_t DT_LEFT = 0x00000000;
constexpr uint32_t DT_CENTER = 0x00000001;
constexpr uint32_t DT_RIGHT = 0x00000002;
constexpr uint32_t DT_VCENTER = 0x00000004;
constexpr uint32_t DT_BOTTOM = 0x00000008;
constexpr uint32_t DT_WORDBREAK = 0x00000010;
constexpr uint32_t DT_SINGLELINE = 0x00000020;
constexpr uint32_t DT_EXPANDTABS = 0x00000040;
constexpr uint32_t DT_TABSTOP = 0x00000080;
constexpr uint32_t DT_NOCLIP = 0x00000100;
constexpr uint32_t DT_EXTERNALLEADING = 0x00000200;
constexpr uint32_t DT_CALCRECT = 0x00000400;
constexpr uint32_t DT_NOPREFIX = 0x00000800;
constexpr uint32_t DT_EDITCONTROL = 0x00002000;

// The extra arguments of DrawTextEx: the tab length in average character widths, the margins, and
// (out) the number of characters processed.
struct DRAWTEXTPARAMS {
    int32_t iTabLength = 8;
    int32_t iLeftMargin = 0;
    int32_t iRightMargin = 0;
    uint32_t uiLengthDrawn = 0;
};

}  // namespace platform::gdi
