/*
 * Tells the kinds of metafile apart, works out their size and plays them into a device context.
 * Placeable and plain Windows metafiles are played here: the window comes from the placeable
 * header or a first pass over the records, then each record's parameters go to PlayWMFRecord,
 * which draws with GDI or changes the MetafileContext. Enhanced metafiles are handed to
 * PlayEnhancedMetafile. Objects, mapping and saved states live in the context for one playback, so
 * records must run in file order.
 */
#include "ImportExport/metafile/WMFPlayer.h"

#include "ImportExport/metafile/EMFRecords.h"
#include "ImportExport/metafile/MetafileContext.h"
#include "ImportExport/metafile/RecordReader.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiDraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace gdi = platform::gdi;

namespace {

constexpr size_t kWMFHeaderSize = 18;
constexpr size_t kRecordHeaderSize = 6;  // size in words (32 bits), function (16 bits)

// Windows metafile functions.
enum : uint16_t {
    kEOF = 0x0000, kSaveDC = 0x001E, kSetBkMode = 0x0102, kSetMapMode = 0x0103, kSetROP2 = 0x0104,
    kSetPolyFillMode = 0x0106, kSetStretchBltMode = 0x0107, kRestoreDC = 0x0127, kSelectObject = 0x012D,
    kSetTextAlign = 0x012E, kDeleteObject = 0x01F0, kSetBkColor = 0x0201, kSetTextColor = 0x0209,
    kSetWindowOrg = 0x020B, kSetWindowExt = 0x020C, kSetViewportOrg = 0x020D, kSetViewportExt = 0x020E,
    kLineTo = 0x0213, kMoveTo = 0x0214, kCreatePenIndirect = 0x02FA, kCreateFontIndirect = 0x02FB,
    kCreateBrushIndirect = 0x02FC, kPolygon = 0x0324, kPolyline = 0x0325, kExcludeClipRect = 0x0415,
    kIntersectClipRect = 0x0416, kEllipse = 0x0418, kRectangle = 0x041B, kTextOut = 0x0521,
    kPolyPolygon = 0x0538, kPatBlt = 0x061D, kRoundRect = 0x061C, kArc = 0x0817, kPie = 0x081A, kChord = 0x0830,
    kDIBBitBlt = 0x0940, kExtTextOut = 0x0A32, kDIBStretchBlt = 0x0B41, kStretchDIB = 0x0F43,
    kCreatePalette = 0x00F7, kCreatePatternBrush = 0x01F9, kDIBCreatePatternBrush = 0x0142, kCreateRegion = 0x06FF,
};

constexpr uint32_t kPatCopy = 0x00F00021, kBlackness = 0x00000042, kWhiteness = 0x00FF0062;

std::vector<gdi::POINT> ReadPoints16(RecordReader& inRecord, size_t inAt, uint32_t inCount) {
    std::vector<gdi::POINT> thePoints;
    // The whole array is checked before memory is reserved, so a false count cannot cause a large
    // allocation. A count that does not fit gives an empty vector and marks the reader overrun.
    if (inRecord.Bytes(inAt, inCount, 4).size() != size_t(inCount) * 4) return thePoints;
    thePoints.reserve(inCount);
    for (uint32_t i = 0; i < inCount; ++i)
        thePoints.push_back({inRecord.I16(inAt + 4 * i), inRecord.I16(inAt + 4 * i + 2)});
    return thePoints;
}

// Windows-1252 text as UTF-16 (Latin-1 with the 0x80..0x9F block of the code page).
std::u16string FromCodePage(std::span<const uint8_t> inText) {
    static constexpr char16_t kHigh[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                           0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    std::u16string theText;
    // Adds one UTF-16 unit per byte, so the result is as long as the input; the kExtTextOut case
    // relies on this to notice text that did not fit.
    for (uint8_t c : inText) theText += c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : char16_t(c);
    return theText;
}

// One Windows metafile record (its parameters after the 6-byte header).
void PlayWMFRecord(MetafileContext& ioContext, uint16_t inFunction, RecordReader& p) {
    // Parameters are stored in the reverse order of the GDI call's arguments, so y comes before x:
    // a kLineTo record with the words 10, 20 draws to x = 20, y = 10. A rectangle reads bottom,
    // right, top, left from offset 0. Fields missing from a short record read as 0.
    const gdi::HDC dc = ioContext.DC();
    switch (inFunction) {
        case kSaveDC: ioContext.Save(); break;
        // Read as signed because RestoreDC takes negative levels, -1 being the state saved last.
        case kRestoreDC: ioContext.Restore(p.I16(0)); break;
        case kSetBkMode: gdi::SetBkMode(dc, p.U16(0)); break;
        case kSetMapMode: ioContext.SetMapMode(p.U16(0)); break;
        case kSetPolyFillMode: gdi::SetPolyFillMode(dc, p.U16(0)); break;
        case kSetTextAlign: gdi::SetTextAlign(dc, p.U16(0)); break;
        // The top byte of a colour value is not part of the colour, so it is masked off:
        // 0x020000FF becomes 0x000000FF, pure red.
        case kSetBkColor: gdi::SetBkColor(dc, p.U32(0) & 0xFFFFFF); break;
        case kSetTextColor: gdi::SetTextColor(dc, p.U32(0) & 0xFFFFFF); break;
        case kSetWindowOrg: ioContext.SetWindowOrg(p.I16(2), p.I16(0)); break;
        case kSetWindowExt: ioContext.SetWindowExt(p.I16(2), p.I16(0)); break;
        case kSetViewportOrg: ioContext.SetViewportOrg(p.I16(2), p.I16(0)); break;
        case kSetViewportExt: ioContext.SetViewportExt(p.I16(2), p.I16(0)); break;
        case kMoveTo: gdi::MoveToEx(dc, p.I16(2), p.I16(0), nullptr); break;
        case kLineTo: gdi::LineTo(dc, p.I16(2), p.I16(0)); break;
        case kRectangle: gdi::Rectangle(dc, p.I16(6), p.I16(4), p.I16(2), p.I16(0)); break;
        case kEllipse: gdi::Ellipse(dc, p.I16(6), p.I16(4), p.I16(2), p.I16(0)); break;
        case kRoundRect:
            gdi::RoundRect(dc, p.I16(10), p.I16(8), p.I16(6), p.I16(4), p.I16(2), p.I16(0));
            break;
        case kArc:
        case kPie:
        case kChord: {
            // The three functions share one signature, so a pointer chooses between them. From
            // offset 0 the record holds the end point, the start point and then the box.
            auto theShape = inFunction == kArc ? &gdi::Arc : inFunction == kPie ? &gdi::Pie : &gdi::Chord;
            theShape(dc, p.I16(14), p.I16(12), p.I16(10), p.I16(8), p.I16(6), p.I16(4), p.I16(2), p.I16(0));
            break;
        }
        case kPolygon:
        case kPolyline: {
            const std::vector<gdi::POINT> thePoints = ReadPoints16(p, 2, p.U16(0));
            // Empty for a count of zero and for a count that runs past the record; neither draws.
            if (thePoints.empty()) break;
            if (inFunction == kPolygon)
                gdi::Polygon(dc, thePoints.data(), int32_t(thePoints.size()));
            else
                gdi::Polyline(dc, thePoints.data(), int32_t(thePoints.size()));
            break;
        }
        case kPolyPolygon: {
            const uint16_t thePolygons = p.U16(0);
            std::vector<int32_t> theCounts;
            uint64_t theTotal = 0;
            // The sum is kept in 64 bits, yet its largest value, 65535 polygons of 65535 points,
            // is 4294836225 and still fits the uint32_t passed to ReadPoints16.
            for (uint16_t i = 0; i < thePolygons; ++i) theCounts.push_back(p.U16(2 + 2 * size_t(i))), theTotal += theCounts.back();
            const std::vector<gdi::POINT> thePoints = ReadPoints16(p, 2 + 2 * size_t(thePolygons), uint32_t(theTotal));
            // PolyPolygon reads as many points as the counts add up to, so it must not run when
            // the counts or the points were cut short.
            if (!p.Overrun() && !thePoints.empty())
                gdi::PolyPolygon(dc, thePoints.data(), theCounts.data(), int32_t(theCounts.size()));
            break;
        }
        case kIntersectClipRect: gdi::IntersectClipRect(dc, p.I16(6), p.I16(4), p.I16(2), p.I16(0)); break;
        case kExcludeClipRect: gdi::ExcludeClipRect(dc, p.I16(6), p.I16(4), p.I16(2), p.I16(0)); break;
        case kCreatePenIndirect: {
            const uint16_t theStyle = p.U16(0);
            // The width is stored as a point: its x at offset 2 is used, its y at offset 4 is
            // skipped, and the colour follows at 6. The mask keeps the line style and drops the
            // end cap and join bits.
            ioContext.AddObject(gdi::CreatePen(theStyle & gdi::PS_STYLE_MASK, std::abs(p.I16(2)), p.U32(6) & 0xFFFFFF));
            break;
        }
        case kCreateBrushIndirect: {
            const uint16_t theStyle = p.U16(0);
            // Styles above BS_HATCHED, such as pattern brushes, become a solid brush of the
            // record's colour.
            const gdi::LOGBRUSH theBrush{theStyle <= gdi::BS_HATCHED ? theStyle : gdi::BS_SOLID, p.U32(2) & 0xFFFFFF,
                                         p.U16(6)};
            ioContext.AddObject(gdi::CreateBrushIndirect(theBrush));
            break;
        }
        case kCreateFontIndirect: ioContext.AddObject(gdi::CreateFontIndirect(ReadLogFont(p, 0, 2))); break;
        // Later records name objects by slot number, and slots are filled lowest first. If a
        // palette created first took no slot, the next pen would get index 0 instead of 1 and
        // later selections would pick the wrong object.
        case kCreatePalette:
        case kCreatePatternBrush:
        case kDIBCreatePatternBrush:
        case kCreateRegion: ioContext.AddObject(gdi::HGDIOBJ()); break;  // takes a slot; not drawn with
        case kSelectObject: ioContext.SelectObject(p.U16(0)); break;
        case kDeleteObject: ioContext.DeleteObject(p.U16(0)); break;
        case kTextOut: {
            const uint16_t theLength = p.U16(0);
            // Text is padded to an even length and the position follows it: 5 characters take 6
            // bytes, which puts y at offset 8 and x at 10.
            const size_t thePadded = (size_t(theLength) + 1) & ~size_t(1);
            const std::u16string theText = FromCodePage(p.Bytes(2, theLength));
            const int16_t y = p.I16(2 + thePadded), x = p.I16(4 + thePadded);
            // Must be a named object so that it lives through the TextOut call; an unnamed
            // temporary would be destroyed before the text is drawn.
            const MetafileContext::UprightText theUpright(ioContext, x, y);
            if (!p.Overrun()) gdi::TextOut(dc, x, y, theText.data(), int32_t(theText.size()));
            break;
        }
        case kExtTextOut: {
            const int16_t y = p.I16(0), x = p.I16(2);
            const uint16_t theLength = p.U16(4), theOptions = p.U16(6);
            size_t theAt = 8;
            gdi::RECT theRect{};
            const bool theHasRect = (theOptions & (gdi::ETO_OPAQUE | gdi::ETO_CLIPPED)) != 0;
            // The rectangle is present only when one of these options is set. It is stored left,
            // top, right, bottom, and moves the start of the text from offset 8 to 16.
            if (theHasRect) theRect = {p.I16(8), p.I16(10), p.I16(12), p.I16(14)}, theAt += 8;
            const std::u16string theText = FromCodePage(p.Bytes(theAt, theLength));
            theAt += (size_t(theLength) + 1) & ~size_t(1);
            std::vector<int32_t> theDx;
            // The character advances are optional: when the record does not hold one for each
            // character, theDx stays empty and GDI uses the font's own widths. This probe can mark
            // the reader overrun, so the test before drawing compares text lengths instead of
            // asking Overrun.
            if (p.Bytes(theAt, theLength, 2).size() == size_t(theLength) * 2)
                for (uint16_t i = 0; i < theLength; ++i) theDx.push_back(p.I16(theAt + 2 * size_t(i)));
            const MetafileContext::UprightText theUpright(ioContext, x, y);
            // A length of zero passes, so a record that has an opaque rectangle and no text still
            // fills the rectangle.
            if (theText.size() == theLength)
                gdi::ExtTextOut(dc, x, y, theOptions & (gdi::ETO_OPAQUE | gdi::ETO_CLIPPED), theHasRect ? &theRect : nullptr,
                                theText.data(), int32_t(theText.size()), theDx.empty() ? nullptr : theDx.data());
            break;
        }
        case kPatBlt: {
            // Three raster operations are handled, and any other leaves the target as it is.
            const uint32_t theROP = p.U32(0);
            const int16_t h = p.I16(4), w = p.I16(6), y = p.I16(8), x = p.I16(10);
            // The sums are made as int, so 30000 + 10000 gives 40000 and does not wrap as int16_t
            // would.
            const gdi::RECT theRect{x, y, x + w, y + h};
            if (theROP == kPatCopy) {
                // SelectObject returns the object it replaces, so a stock brush is selected for a
                // moment to learn the current one. The current brush must be selected again after
                // the fill, or later shapes would be drawn with NULL_BRUSH.
                const gdi::HGDIOBJ theBrush = gdi::SelectObject(dc, gdi::GetStockObject(gdi::NULL_BRUSH));
                gdi::FillRect(dc, theRect, gdi::HBRUSH(theBrush));
                gdi::SelectObject(dc, theBrush);
            } else if (theROP == kBlackness || theROP == kWhiteness) {
                gdi::FillRect(dc, theRect,
                              gdi::HBRUSH(gdi::GetStockObject(theROP == kBlackness ? gdi::BLACK_BRUSH : gdi::WHITE_BRUSH)));
            }
            break;
        }
        case kDIBBitBlt:
        case kDIBStretchBlt:
        case kStretchDIB: {
            // The parameters from the end of the list to its start, then the bitmap.
            const bool theStretch = inFunction != kDIBBitBlt;
            const size_t theStart = inFunction == kStretchDIB ? 6 : 4;  // after the raster operation (and usage)
            int16_t v[8] = {};
            const int theCount = theStretch ? 8 : 6;
            for (int i = 0; i < theCount; ++i) v[i] = p.I16(theStart + 2 * size_t(i));
            // kDIBBitBlt carries six values and no source size, so the destination's width and
            // height serve for both; they are copied last, once w and h are set.
            int16_t srcH, srcW, srcY, srcX, h, w, y, x;
            if (theStretch)
                srcH = v[0], srcW = v[1], srcY = v[2], srcX = v[3], h = v[4], w = v[5], y = v[6], x = v[7];
            else
                srcY = v[0], srcX = v[1], h = v[2], w = v[3], y = v[4], x = v[5], srcW = w, srcH = h;
            // The bitmap starts at offset 16 for kDIBBitBlt, 20 for kDIBStretchBlt and 22 for
            // kStretchDIB. A record that ends there has no bitmap and draws nothing.
            const size_t theBitmap = theStart + 2 * size_t(theCount);
            if (theBitmap >= p.Size() || p.Overrun()) break;
            const std::span<const uint8_t> theDIB = p.Bytes(theBitmap, p.Size() - theBitmap);
            RecordReader theHeader(theDIB);
            const uint32_t theHeaderSize = theHeader.U32(0);
            const uint16_t theBits = theHeader.U16(14);
            const uint32_t theUsed = theHeader.U32(32);
            // Bitmaps of up to 8 bits have a colour table, full unless the header states a smaller
            // nonzero count: at 8 bits, 16 used colours give 16 entries, while 0 or 300 give 256.
            // With a 40-byte header, 16 entries make theInfoSize 104. The depth test also keeps
            // the shift in range.
            const uint64_t theColors = theBits <= 8 ? (theUsed && theUsed < (1u << theBits) ? theUsed : 1u << theBits) : 0;
            const uint64_t theInfoSize = uint64_t(theHeaderSize) + theColors * 4;
            // Must come before first and subspan, which require an offset within the span.
            if (theHeader.Overrun() || theInfoSize > theDIB.size()) break;
            ioContext.StretchDIB(x, y, w, h, srcX, srcY, srcW, srcH, theDIB.first(size_t(theInfoSize)),
                                 theDIB.subspan(size_t(theInfoSize)));
            break;
        }
        default: break;  // records that draw nothing here (ROP2, palettes, escapes ...)
    }
}

// The box of a placeable header, or the window origin and extent the records set.
struct WindowBox {
    double x = 0, y = 0, width = 0, height = 0;
};

// Walks the records without drawing until the first window extent, and returns it with the last
// origin set before it. Without an extent the width and height stay 0, which the callers take as
// no window found.
WindowBox FindWindow(std::span<const uint8_t> inRecords) {
    WindowBox theBox;
    RecordReader theData(inRecords);
    size_t theAt = 0;
    while (theAt + kRecordHeaderSize <= inRecords.size()) {
        // Sizes count 16-bit words, header included: 5 means 10 bytes, 4 of them parameters.
        // Refusing sizes below 6 bytes makes each step move forward, so a size of 0 cannot loop
        // for ever.
        const uint64_t theSize = uint64_t(theData.U32(theAt)) * 2;
        const uint16_t theFunction = theData.U16(theAt + 4);
        if (theSize < kRecordHeaderSize || theSize > inRecords.size() - theAt || theFunction == kEOF) break;
        if (theFunction == kSetWindowOrg) theBox.y = theData.I16(theAt + 6), theBox.x = theData.I16(theAt + 8);
        if (theFunction == kSetWindowExt) {
            theBox.height = theData.I16(theAt + 6), theBox.width = theData.I16(theAt + 8);
            break;
        }
        theAt += size_t(theSize);
    }
    return theBox;
}

// Plain Windows metafiles have no signature, so type, header size in words and version must all
// have expected values.
bool PlausibleWMFHeader(std::span<const uint8_t> inData) {
    if (inData.size() < kWMFHeaderSize) return false;
    RecordReader r(inData);
    return (r.U16(0) == 1 || r.U16(0) == 2) && r.U16(2) == 9 && (r.U16(4) == 0x0300 || r.U16(4) == 0x0100);
}

// The window is taken from the placeable header, else from the records, else from the target's
// size, where one logical unit is one pixel. A bad header or a passed deadline returns false; a
// malformed record just ends playback, and what was drawn before it counts as success.
bool PlayWindowsMetafile(gdi::HDC inDC, std::span<const uint8_t> inData, const IntRect& inTarget, MetafileStop inStopAt) {
    WindowBox theBox;
    std::span<const uint8_t> theMetafile = inData;
    if (IdentifyMetafile(inData) == MetafileKind::kPlaceable) {
        RecordReader r(inData);
        const int16_t theLeft = r.I16(6), theTop = r.I16(8), theRight = r.I16(10), theBottom = r.I16(12);
        // The differences are made as int, so edges at -30000 and 30000 give a width of 60000.
        theBox = {double(theLeft), double(theTop), double(theRight - theLeft), double(theBottom - theTop)};
        theMetafile = inData.subspan(kPlaceableHeaderSize);
    }
    if (!PlausibleWMFHeader(theMetafile)) return false;
    const size_t theHeaderSize = size_t(RecordReader(theMetafile).U16(2)) * 2;
    const std::span<const uint8_t> theRecords = theMetafile.subspan(std::min(theHeaderSize, theMetafile.size()));
    if (theBox.width == 0 || theBox.height == 0) theBox = FindWindow(theRecords);
    if (theBox.width == 0 || theBox.height == 0)
        theBox = {0, 0, double(RectWidth(inTarget)), double(RectHeight(inTarget))};

    // The window (whatever the records make it) lands on the target: viewport = target.
    const MetafileMatrix theTarget{double(RectWidth(inTarget)), 0, 0, double(RectHeight(inTarget)),
                                   double(inTarget.left), double(inTarget.top)};
    // theTarget maps the unit square onto the target: for one of 200 by 100 at 10, 20, the point
    // (0.5, 0.5) lands on 110, 70.
    MetafileContext theContext(inDC, MetafileContext::Mapping::kWindowToTarget, theTarget);
    // Set before the first record, so a metafile that sets no window of its own still lands on the
    // target; its records may replace these values.
    theContext.SetWindowOrg(theBox.x, theBox.y);
    theContext.SetWindowExt(theBox.width, theBox.height);
    size_t theAt = 0;
    while (theAt + kRecordHeaderSize <= theRecords.size()) {
        RecordReader theHead(theRecords.subspan(theAt));
        const uint64_t theSize = uint64_t(theHead.U32(0)) * 2;
        const uint16_t theFunction = theHead.U16(4);
        if (theSize < kRecordHeaderSize || theSize > theRecords.size() - theAt || theFunction == kEOF) break;
        // Tested between records, not inside one. Leaving here still runs the context's
        // destructor, but what has been drawn stays.
        if (std::chrono::steady_clock::now() >= inStopAt) return false;
        // The reader is limited to this record's parameters, so a read past them answers 0 and not
        // bytes of the next record.
        RecordReader theParameters(theRecords.subspan(theAt + kRecordHeaderSize, size_t(theSize) - kRecordHeaderSize));
        PlayWMFRecord(theContext, theFunction, theParameters);
        theAt += size_t(theSize);
    }
    return true;
}

}  // namespace

// Kinds with a signature are tried first and the loosest test, the plain Windows header, last. An
// enhanced metafile must match both its first record's type and the signature at offset 40.
MetafileKind IdentifyMetafile(std::span<const uint8_t> inData) {
    RecordReader r(inData);
    if (inData.size() > 21 && r.U32(0) == kPlaceableKey) return MetafileKind::kPlaceable;
    if (inData.size() >= 88 && r.U32(0) == kEMRHeader && r.U32(40) == kEMFSignature) return MetafileKind::kEnhanced;
    if (PlausibleWMFHeader(inData)) return MetafileKind::kWindows;
    return MetafileKind::kNone;
}

IntSize MetafileSize(std::span<const uint8_t> inData) {
    RecordReader r(inData);
    switch (IdentifyMetafile(inData)) {
        case MetafileKind::kPlaceable: {
            // The header gives logical units per inch; 0 is replaced by 1440, which also avoids a
            // division by zero. At 1440 per inch, a box 2880 units wide becomes 192 pixels at 96
            // dpi.
            const double theInch = r.U16(14) ? r.U16(14) : 1440;
            return {int32_t(std::lround(std::abs(r.I16(10) - r.I16(6)) * 96.0 / theInch)),
                    int32_t(std::lround(std::abs(r.I16(12) - r.I16(8)) * 96.0 / theInch))};
        }
        case MetafileKind::kEnhanced:
            // Subtracted in 64 bits, since edges at -2000000000 and 2000000000 lie further apart
            // than an int32_t can hold; the result is then limited to INT32_MAX.
            return {int32_t(std::min<int64_t>(std::abs(int64_t(r.I32(16)) - r.I32(8)), INT32_MAX)),
                    int32_t(std::min<int64_t>(std::abs(int64_t(r.I32(20)) - r.I32(12)), INT32_MAX))};
        case MetafileKind::kWindows: {
            const size_t theHeaderSize = size_t(r.U16(2)) * 2;
            const WindowBox theBox = FindWindow(inData.subspan(std::min(theHeaderSize, inData.size())));
            // With no resolution in the header, one logical unit counts as one pixel. Extents may
            // be negative to flip an axis, so their absolute values are used.
            return {int32_t(std::fabs(theBox.width)), int32_t(std::fabs(theBox.height))};
        }
        case MetafileKind::kNone: break;
    }
    return {};
}

// Identifies the bytes itself, so callers need not do so first; an unknown kind returns false with
// nothing drawn.
bool PlayMetafile(gdi::HDC inDC, std::span<const uint8_t> inData, const IntRect& inTarget, MetafileStop inStopAt) {
    switch (IdentifyMetafile(inData)) {
        case MetafileKind::kEnhanced: return PlayEnhancedMetafile(inDC, inData, inTarget, inStopAt);
        case MetafileKind::kPlaceable:
        case MetafileKind::kWindows: return PlayWindowsMetafile(inDC, inData, inTarget, inStopAt);
        case MetafileKind::kNone: break;
    }
    return false;
}
