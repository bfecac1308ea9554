// The drawing objects of the GDI stand-in: pens, brushes and fonts. Immutable once made, so a context
// may use them outside GdiLock() after it has taken its reference.
#pragma once

#include "platform/gdi/GdiDrawRecords.h"
#include "platform/gdi/GdiObject.h"

#include <cstdint>
#include <string>
#include <vector>

struct _cairo_font_face;

namespace platform::gdi {

class GdiPen : public GdiObject {
public:
    GdiPen(uint32_t inStyle, int32_t inWidth, COLORREF inColor, Stock inStock = Stock::No)
        : GdiObject(ObjectKind::Pen, inStock), mStyle(inStyle), mWidth(inWidth), mColor(inColor) {}

    uint32_t Dash() const { return mStyle & PS_STYLE_MASK; }
    uint32_t Cap() const { return mStyle & PS_ENDCAP_MASK; }
    uint32_t Join() const { return mStyle & PS_JOIN_MASK; }
    // One device pixel wide whatever the transforms.
    bool IsCosmetic() const { return (mStyle & PS_TYPE_MASK) == PS_COSMETIC && mWidth <= 1; }
    bool IsNull() const { return Dash() == PS_NULL; }

    const uint32_t mStyle;
    const int32_t mWidth;  // logical units
    const COLORREF mColor;
};

class GdiBrush : public GdiObject {
public:
    GdiBrush(uint32_t inStyle, COLORREF inColor, int32_t inHatch, Stock inStock = Stock::No)
        : GdiObject(ObjectKind::Brush, inStock), mStyle(inStyle), mColor(inColor), mHatch(inHatch) {}

    bool IsNull() const { return mStyle == BS_NULL; }

    const uint32_t mStyle;  // BS_SOLID, BS_NULL, BS_HATCHED or BS_PATTERN
    const COLORREF mColor;
    const int32_t mHatch;
    // BS_PATTERN: the tile as 0x00RRGGBB words, row after row.
    std::vector<uint32_t> mTile;
    int32_t mTileWidth = 0;
    int32_t mTileHeight = 0;
};

// The design metrics of a font file, in font units, read once when the font is made.
struct FontDesign {
    double unitsPerEm = 2048;
    double ascent = 0;   // the Windows ascent (OS/2 usWinAscent), else hhea
    double descent = 0;  // positive
    double lineGap = 0;  // external leading
    double underlinePosition = 0;  // below the baseline when negative
    double underlineThickness = 0;
    double strikeoutPosition = 0;
    double strikeoutThickness = 0;
};

class GdiFont : public GdiObject {
public:
    GdiFont(const LOGFONT& inRequest, Stock inStock = Stock::No)
        : GdiObject(ObjectKind::Font, inStock), mRequest(inRequest) {}
    ~GdiFont() override;

    // The em height in logical units for the request (the cell height turned into an em height).
    double EmHeight() const;

    const LOGFONT mRequest;
    std::string mFamily;  // as chosen
    FontDesign mDesign;
    _cairo_font_face* mFace = nullptr;  // owned reference
    int32_t mSynthesis = 0;  // cairo's synthetic bold/slant flags
};

}  // namespace platform::gdi
