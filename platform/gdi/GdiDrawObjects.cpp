// GdiDraw.h: pens, brushes, fonts and the stock drawing objects.
#include "platform/gdi/GdiDraw.h"

#include "platform/gdi/GdiDrawObjectTable.h"
#include "platform/gdi/GdiError.h"
#include "platform/gdi/GdiObjectTable.h"
#include "platform/gdi/PixelConverter.h"
#include "platform/gdi/PixelRows.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

namespace platform::gdi {
namespace {

// The check of Kind() is what makes the unchecked static_pointer_cast valid: each drawing class
// passes its own ObjectKind to GdiObject, so inKind has to be the kind that belongs to T. The
// three Find functions below keep that pairing in one place.
template <class T>
std::shared_ptr<T> FindDrawObject(uint32_t inId, ObjectKind inKind) {
    std::shared_ptr<GdiObject> theObject = FindObject(inId);
    if (!theObject) return nullptr;
    if (theObject->Kind() != inKind) return Fail(ERROR_INVALID_HANDLE, std::shared_ptr<T>());
    return std::static_pointer_cast<T>(theObject);
}

// FreeType is used here only to read a font file's design metrics, one file at a time.
std::mutex gFreeTypeLock;

// Fills outDesign from the font file. When FreeType cannot start or cannot open the file,
// outDesign keeps the values it came with. The library handle is made once and kept for later
// calls; a failed start leaves it null, so the next call tries again.
void ReadDesign(const char* inFile, int inIndex, FontDesign& outDesign) {
    std::lock_guard theGuard(gFreeTypeLock);
    static FT_Library gLibrary = nullptr;
    if (gLibrary == nullptr && FT_Init_FreeType(&gLibrary) != 0) return;
    FT_Face theFace = nullptr;
    if (FT_New_Face(gLibrary, inFile, inIndex, &theFace) != 0) return;
    outDesign.unitsPerEm = theFace->units_per_EM ? theFace->units_per_EM : 1000;
    outDesign.ascent = theFace->ascender;
    // FreeType gives the descender as a negative number below the baseline, while FontDesign keeps
    // the descent positive, so that ascent + descent is the cell height.
    outDesign.descent = -theFace->descender;
    outDesign.lineGap = std::max(0, theFace->height - (theFace->ascender - theFace->descender));
    outDesign.underlinePosition = theFace->underline_position;
    outDesign.underlineThickness = std::max<double>(theFace->underline_thickness, outDesign.unitsPerEm / 20);
    outDesign.strikeoutPosition = outDesign.ascent * 0.3;
    outDesign.strikeoutThickness = outDesign.underlineThickness;
    // The Windows cell replaces the hhea one only when the OS/2 table is real and not empty;
    // FreeType marks a missing table with version 0xFFFF. usWinDescent is already positive, so its
    // sign stays.
    if (auto* theOS2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(theFace, FT_SFNT_OS2));
        theOS2 != nullptr && theOS2->version != 0xFFFF && theOS2->usWinAscent + theOS2->usWinDescent > 0) {
        // Taken before ascent and descent are overwritten, because the new line gap needs the old
        // height. With an hhea cell of 1900 + 500 and a gap of 100, and a Windows cell of 2000 +
        // 450, the gap becomes 2400 + 100 - 2450 = 50.
        double theHheaHeight = outDesign.ascent + outDesign.descent;
        outDesign.ascent = theOS2->usWinAscent;
        outDesign.descent = theOS2->usWinDescent;
        // GDI's external leading: what the hhea line spacing adds beyond the Windows cell.
        outDesign.lineGap = std::max(0.0, theHheaHeight + outDesign.lineGap - (outDesign.ascent + outDesign.descent));
        if (theOS2->yStrikeoutSize > 0) {
            outDesign.strikeoutPosition = theOS2->yStrikeoutPosition;
            outDesign.strikeoutThickness = theOS2->yStrikeoutSize;
        }
    }
    // A file with no usable heights gets an 80/20 split of the em, which keeps the cell height
    // that EmHeight() divides by above zero.
    if (outDesign.ascent + outDesign.descent <= 0) {
        outDesign.ascent = outDesign.unitsPerEm * 0.8;
        outDesign.descent = outDesign.unitsPerEm * 0.2;
    }
    FT_Done_Face(theFace);
}

// fontconfig's weight for a GDI weight (100..900); 0 asks for the normal weight.
int FontconfigWeight(int32_t inWeight) {
    // Negative weights count as normal too. fontconfig has a scale of its own, so a GDI weight has
    // to be converted before it is matched or compared: 400 becomes FC_WEIGHT_REGULAR and 700
    // becomes FC_WEIGHT_BOLD.
    if (inWeight <= 0) inWeight = FW_NORMAL;
    return FcWeightFromOpenType(std::clamp(inWeight, 1, 1000));
}

// Chooses the face for the request; false when fontconfig finds nothing at all.
bool ChooseFace(GdiFont& ioFont) {
    const LOGFONT& theRequest = ioFont.mRequest;
    std::string theName(theRequest.lfFaceName, strnlen(theRequest.lfFaceName, LF_FACESIZE));
    FcPattern* thePattern = FcPatternCreate();
    if (thePattern == nullptr) return false;
    // An empty name adds no family, which leaves the choice to fontconfig's configured defaults.
    if (!theName.empty()) FcPatternAddString(thePattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(theName.c_str()));
    FcPatternAddInteger(thePattern, FC_WEIGHT, FontconfigWeight(theRequest.lfWeight));
    FcPatternAddInteger(thePattern, FC_SLANT, theRequest.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(thePattern, FC_SCALABLE, FcTrue);
    // FcFontMatch expects both substitutions to have run on the pattern: first the configuration's
    // rules, then the defaults for whatever is still unset.
    FcConfigSubstitute(nullptr, thePattern, FcMatchPattern);
    FcDefaultSubstitute(thePattern);
    FcResult theResult = FcResultNoMatch;
    FcPattern* theMatch = FcFontMatch(nullptr, thePattern, &theResult);
    FcPatternDestroy(thePattern);
    if (theMatch == nullptr) return false;
    // The strings read from theMatch belong to it, so the family is copied and the file is read
    // before the pattern is destroyed. Weight and slant start as regular and roman, the values
    // used if the match does not state them.
    FcChar8* theFamily = nullptr;
    FcChar8* theFile = nullptr;
    int theIndex = 0, theWeight = FC_WEIGHT_REGULAR, theSlant = FC_SLANT_ROMAN;
    if (FcPatternGetString(theMatch, FC_FAMILY, 0, &theFamily) == FcResultMatch)
        ioFont.mFamily = reinterpret_cast<const char*>(theFamily);
    FcPatternGetInteger(theMatch, FC_INDEX, 0, &theIndex);
    FcPatternGetInteger(theMatch, FC_WEIGHT, 0, &theWeight);
    FcPatternGetInteger(theMatch, FC_SLANT, 0, &theSlant);
    if (FcPatternGetString(theMatch, FC_FILE, 0, &theFile) == FcResultMatch)
        ReadDesign(reinterpret_cast<const char*>(theFile), theIndex, ioFont.mDesign);
    ioFont.mFace = cairo_ft_font_face_create_for_pattern(theMatch);
    FcPatternDestroy(theMatch);
    // cairo reports failure through an error face and not through null, so the status has to be
    // asked.
    if (cairo_font_face_status(ioFont.mFace) != CAIRO_STATUS_SUCCESS) return false;
    // GDI makes up a bold or italic that the family lacks.
    unsigned theSynthesis = 0;
    // Compares the request with what was really matched. A request of 700 answered by a regular
    // face gets synthetic bold; one answered by a demibold or heavier face does not, as it would
    // be thickened twice. The two weights are on different scales, hence the two different limits.
    if (theRequest.lfWeight >= 600 && theWeight < FC_WEIGHT_DEMIBOLD) theSynthesis |= CAIRO_FT_SYNTHESIZE_BOLD;
    if (theRequest.lfItalic && theSlant == FC_SLANT_ROMAN) theSynthesis |= CAIRO_FT_SYNTHESIZE_OBLIQUE;
    if (theSynthesis) cairo_ft_font_face_set_synthesize(ioFont.mFace, theSynthesis);
    return true;
}

// Works on a copy because mRequest is const once the font exists. Forcing the last byte to 0 cuts
// a name that fills all 32 bytes to 31, so later readers of mRequest find a terminated string.
std::shared_ptr<GdiFont> MakeFont(const LOGFONT& inRequest, Stock inStock) {
    LOGFONT theRequest = inRequest;
    theRequest.lfFaceName[LF_FACESIZE - 1] = 0;
    auto theFont = std::make_shared<GdiFont>(theRequest, inStock);
    if (!ChooseFace(*theFont)) return nullptr;
    return theFont;
}

// The tile of a pattern brush: the bitmap's pixels as 0x00RRGGBB words.
bool CopyTile(const GdiBitmap& inBitmap, GdiBrush& ioBrush) {
    PixelView theView = inBitmap.View();
    PixelConverter theConverter({theView.bitCount, inBitmap.Colors().data(), inBitmap.ColorCount()},
                                {32, nullptr, 0}, RasterOp::Copy);
    ioBrush.mTileWidth = theView.width;
    ioBrush.mTileHeight = theView.height;
    ioBrush.mTile.resize(size_t(theView.width) * size_t(theView.height));
    for (int32_t y = 0; y < theView.height; ++y) {
        uint32_t* theOut = ioBrush.mTile.data() + size_t(y) * size_t(theView.width);
        const uint8_t* theRow = theView.Row(y);
        for (int32_t x = 0; x < theView.width; ++x) {
            switch (theView.bitCount) {
            case 1: theOut[x] = ReadRaw<1>(theRow, x); break;
            case 4: theOut[x] = ReadRaw<4>(theRow, x); break;
            case 8: theOut[x] = ReadRaw<8>(theRow, x); break;
            case 16: theOut[x] = ReadRaw<16>(theRow, x); break;
            case 24: theOut[x] = ReadRaw<24>(theRow, x); break;
            default: theOut[x] = ReadRaw<32>(theRow, x); break;
            }
        }
        theConverter.ConvertRow(theOut, theView.width);
        // Clears the top byte, so that the words have the 0x00RRGGBB form mTile promises whatever
        // the conversion left there.
        for (int32_t x = 0; x < theView.width; ++x) theOut[x] &= 0x00FFFFFFu;
    }
    return true;
}

// Turns a table id into the typed handle the caller asked for; a null object gives an empty handle
// and never reaches the table.
template <class Handle>
Handle Add(std::shared_ptr<GdiObject> inObject) {
    if (!inObject) return Handle();
    return Handle(AddObject(std::move(inObject)));
}

}  // namespace

GdiFont::~GdiFont() {
    // mFace is still null when ChooseFace gave up before asking cairo for a face.
    if (mFace != nullptr) cairo_font_face_destroy(mFace);
}

// A negative lfHeight is the em height itself: -11 gives 11. A positive one is a cell height and
// is scaled by em over cell: 16 with 2000 units per em and a cell of 1900 + 600 gives 16 * 2000 /
// 2500 = 12.8. Zero is treated as a cell height of 16.
double GdiFont::EmHeight() const {
    const double theCell = mDesign.ascent + mDesign.descent;
    if (mRequest.lfHeight < 0) return -double(mRequest.lfHeight);
    const double theHeight = mRequest.lfHeight > 0 ? mRequest.lfHeight : 16.0;
    return theHeight * mDesign.unitsPerEm / theCell;
}

std::shared_ptr<GdiPen> FindPen(uint32_t inId) { return FindDrawObject<GdiPen>(inId, ObjectKind::Pen); }
std::shared_ptr<GdiBrush> FindBrush(uint32_t inId) { return FindDrawObject<GdiBrush>(inId, ObjectKind::Brush); }
std::shared_ptr<GdiFont> FindFont(uint32_t inId) { return FindDrawObject<GdiFont>(inId, ObjectKind::Font); }

uint32_t StockDrawObject(int32_t inObject) {
    constexpr int32_t kCount = DEFAULT_GUI_FONT + 1;
    // The first call, for whichever number, builds the entire table, and the language runs this
    // initializer once even when threads race. Because exceptions are caught inside it, the
    // initialization counts as complete and an entry left at 0 is not tried again.
    static const std::array<uint32_t, kCount> gIds = [] {
        std::array<uint32_t, kCount> theIds{};
        try {
            auto Brush = [](COLORREF c, uint32_t s = BS_SOLID) {
                return AddObject(std::make_shared<GdiBrush>(s, c, 0, Stock::Yes));
            };
            theIds[WHITE_BRUSH] = Brush(RGB(255, 255, 255));
            theIds[LTGRAY_BRUSH] = Brush(RGB(192, 192, 192));
            theIds[GRAY_BRUSH] = Brush(RGB(128, 128, 128));
            theIds[DKGRAY_BRUSH] = Brush(RGB(64, 64, 64));
            theIds[BLACK_BRUSH] = Brush(RGB(0, 0, 0));
            theIds[NULL_BRUSH] = Brush(0, BS_NULL);
            // Width 0 with no type bits makes these pens cosmetic, so they stay one device pixel
            // wide under a transform.
            theIds[WHITE_PEN] = AddObject(std::make_shared<GdiPen>(PS_SOLID, 0, RGB(255, 255, 255), Stock::Yes));
            theIds[BLACK_PEN] = AddObject(std::make_shared<GdiPen>(PS_SOLID, 0, RGB(0, 0, 0), Stock::Yes));
            theIds[NULL_PEN] = AddObject(std::make_shared<GdiPen>(PS_NULL, 0, RGB(0, 0, 0), Stock::Yes));
            auto Font = [](int32_t inHeight, const char* inFace, int32_t inWeight) -> uint32_t {
                LOGFONT theRequest;
                theRequest.lfHeight = inHeight;
                theRequest.lfWeight = inWeight;
                // theRequest starts with a zeroed name, so copying at most LF_FACESIZE - 1 bytes
                // leaves it terminated.
                std::strncpy(theRequest.lfFaceName, inFace, LF_FACESIZE - 1);
                std::shared_ptr<GdiFont> theFont = MakeFont(theRequest, Stock::Yes);
                return theFont ? AddObject(std::move(theFont)) : 0;
            };
            // Several stock numbers share one font object and therefore one id.
            theIds[OEM_FIXED_FONT] = theIds[ANSI_FIXED_FONT] = theIds[SYSTEM_FIXED_FONT] =
                Font(16, "monospace", FW_NORMAL);
            theIds[ANSI_VAR_FONT] = theIds[DEVICE_DEFAULT_FONT] = Font(16, "sans-serif", FW_NORMAL);
            theIds[SYSTEM_FONT] = Font(16, "sans-serif", FW_BOLD);
            // The negative height asks for an em of 11 units, unlike the fonts above, whose 16 is
            // the height of the cell.
            theIds[DEFAULT_GUI_FONT] = Font(-11, "sans-serif", FW_NORMAL);
        } catch (...) {  // no memory: those not made stay 0
        }
        return theIds;
    }();
    // Numbers 9 and 15 lie inside the range but name no object; their entries were never set and
    // also give 0.
    if (inObject < 0 || inObject >= kCount) return 0;
    return gIds[size_t(inObject)];
}

// Stores the id and the shared reference side by side: the id is the handle value, the reference
// keeps the object alive while it is selected. Both are written even when the result is false.
bool SelectDefaultDrawObjects(DrawState& ioState) {
    ioState.penId = StockDrawObject(BLACK_PEN);
    ioState.brushId = StockDrawObject(WHITE_BRUSH);
    ioState.pen = FindPen(ioState.penId);
    ioState.brush = FindBrush(ioState.brushId);
    return ioState.pen && ioState.brush;
}

bool EnsureFont(DrawState& ioState) {
    if (ioState.font) return true;
    ioState.fontId = StockDrawObject(SYSTEM_FONT);
    ioState.font = FindFont(ioState.fontId);
    return bool(ioState.font);
}

// Accepts a bare dash style only: a cap, join or type bit makes inStyle larger than PS_INSIDEFRAME
// and is refused. The type follows from the width, so 0 and 1 give a cosmetic pen and 3 a
// geometric one, with round caps and joins as their bits are 0.
HPEN CreatePen(uint32_t inStyle, int32_t inWidth, COLORREF inColor) {
    if (inStyle > PS_INSIDEFRAME || inWidth < 0) return Fail(ERROR_INVALID_PARAMETER, HPEN());
    const uint32_t theType = inWidth > 1 ? PS_GEOMETRIC : PS_COSMETIC;
    return GuardedCall(HPEN(), [&] { return Add<HPEN>(std::make_shared<GdiPen>(inStyle | theType, inWidth, inColor)); });
}

HPEN ExtCreatePen(uint32_t inStyle, uint32_t inWidth, const LOGBRUSH& inBrush) {
    const uint32_t theDash = inStyle & PS_STYLE_MASK, theCap = inStyle & PS_ENDCAP_MASK,
                   theJoin = inStyle & PS_JOIN_MASK, theType = inStyle & PS_TYPE_MASK;
    // Each field is masked out first, so it can be compared with its own highest legal value. The
    // width must fit the signed mWidth.
    if (theDash > PS_INSIDEFRAME || theCap > PS_ENDCAP_FLAT || theJoin > PS_JOIN_MITER || theType > PS_GEOMETRIC ||
        inWidth > uint32_t(INT32_MAX) || (inBrush.lbStyle != BS_SOLID && inBrush.lbStyle != BS_NULL))
        return Fail(ERROR_INVALID_PARAMETER, HPEN());
    // A null brush makes a null pen by replacing just the dash nibble: 0x00010201 becomes
    // 0x00010205, and cap, join and type survive. GdiPen::IsNull() then needs to look at the dash
    // alone.
    const uint32_t theStyle = inBrush.lbStyle == BS_NULL ? (inStyle & ~PS_STYLE_MASK) | PS_NULL : inStyle;
    return GuardedCall(HPEN(), [&] {
        return Add<HPEN>(std::make_shared<GdiPen>(theStyle, int32_t(inWidth), inBrush.lbColor));
    });
}

HBRUSH CreateSolidBrush(COLORREF inColor) {
    return GuardedCall(HBRUSH(), [&] { return Add<HBRUSH>(std::make_shared<GdiBrush>(BS_SOLID, inColor, 0)); });
}

HBRUSH CreateHatchBrush(int32_t inHatch, COLORREF inColor) {
    if (inHatch < HS_HORIZONTAL || inHatch > HS_DIAGCROSS) return Fail(ERROR_INVALID_PARAMETER, HBRUSH());
    return GuardedCall(HBRUSH(), [&] { return Add<HBRUSH>(std::make_shared<GdiBrush>(BS_HATCHED, inColor, inHatch)); });
}

HBRUSH CreatePatternBrush(HBITMAP inBitmap) {
    return GuardedCall(HBRUSH(), [&] {
        std::shared_ptr<GdiBitmap> theBitmap = FindBitmap(inBitmap.value);
        if (!theBitmap) return HBRUSH();
        // The tile is filled before Add puts the brush in the table, so nobody can find a brush
        // whose pixels are still changing.
        auto theBrush = std::make_shared<GdiBrush>(BS_PATTERN, 0, 0);
        std::lock_guard theGuard(GdiLock());  // the colour table
        CopyTile(*theBitmap, *theBrush);
        return Add<HBRUSH>(std::move(theBrush));
    });
}

HBRUSH CreateBrushIndirect(const LOGBRUSH& inBrush) {
    switch (inBrush.lbStyle) {
    case BS_SOLID: return CreateSolidBrush(inBrush.lbColor);
    case BS_NULL:
        return GuardedCall(HBRUSH(), [&] { return Add<HBRUSH>(std::make_shared<GdiBrush>(BS_NULL, 0, 0)); });
    // The conversion to signed turns huge values negative, and CreateHatchBrush refuses those
    // along with numbers above HS_DIAGCROSS.
    case BS_HATCHED: return CreateHatchBrush(int32_t(inBrush.lbHatch), inBrush.lbColor);
    case BS_PATTERN: return CreatePatternBrush(HBITMAP(inBrush.lbHatch));
    default: return Fail(ERROR_INVALID_PARAMETER, HBRUSH());
    }
}

HFONT CreateFontIndirect(const LOGFONT& inFont) {
    return GuardedCall(HFONT(), [&] {
        std::shared_ptr<GdiFont> theFont = MakeFont(inFont, Stock::No);
        if (!theFont) return Fail(ERROR_INVALID_PARAMETER, HFONT());
        return Add<HFONT>(std::move(theFont));
    });
}

HGDIOBJ GetStockObject(int32_t inObject) { return HGDIOBJ(StockDrawObject(inObject)); }

// Gives back the request as stored, so lfFaceName is the name asked for and not the family that
// was matched, which is in mFamily. On failure the result is 0 and outFont is left untouched.
int32_t GetObject(HFONT inFont, LOGFONT& outFont) {
    std::shared_ptr<GdiFont> theFont = FindFont(inFont.value);
    if (!theFont) return 0;
    outFont = theFont->mRequest;
    return int32_t(sizeof(LOGFONT));
}

}  // namespace platform::gdi
