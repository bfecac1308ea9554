// The text engine behind GdiDraw.h: the selected font scaled for a context, measured per character in
// whole logical units (as GDI measures), and text runs painted or added to the path. DrawTextEx's layout
// is built on these.
#pragma once

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiHandles.h"

#include <cstdint>
#include <vector>

typedef struct _cairo_scaled_font cairo_scaled_font_t;

namespace platform::gdi {

// The font of a state, scaled through its transforms. Measures only: owns a scaled font reference.
class ScaledFont {
public:
    explicit ScaledFont(const DrawState& inState);
    ~ScaledFont();
    ScaledFont(const ScaledFont&) = delete;
    ScaledFont& operator=(const ScaledFont&) = delete;

    // False when the font cannot be scaled, or its em would pass 4096 device pixels.
    bool Valid() const { return mFont != nullptr; }
    double Em() const { return mEm; }
    const TEXTMETRIC& Metrics() const { return mMetrics; }
    cairo_scaled_font_t* Font() const { return mFont; }
    // The glyph of each UTF-16 unit (the second unit of a surrogate pair gets glyph 0 and advance 0) and
    // its advance in whole logical units, the character extra added.
    void Measure(const char16_t* inText, int32_t inCount, std::vector<unsigned long>& outGlyphs,
                 std::vector<int32_t>& outAdvances) const;

private:
    cairo_scaled_font_t* mFont = nullptr;
    double mEm = 0;
    int32_t mCharExtra = 0;
    TEXTMETRIC mMetrics;
};

// The advances and metrics of the text with the context's font; false for an invalid context.
bool MeasureText(HDC inDC, const char16_t* inText, int32_t inCount, std::vector<int32_t>& outAdvances,
                 TEXTMETRIC& outMetrics);

// ExtTextOut with the alignment forced to inAlign when inForceAlign (DrawTextEx lays out its own lines).
bool TextRun(HDC inDC, int32_t inX, int32_t inY, uint32_t inOptions, const RECT* inRect, const char16_t* inText,
             int32_t inCount, const int32_t* inDx, bool inForceAlign, uint32_t inAlign);

}  // namespace platform::gdi
