/*
 * Plays an enhanced metafile by walking its records and turning them into GDI calls. The header
 * yields a matrix that fits the frame into the target, a MetafileContext is built on it, and
 * PlayEMFRecord then handles the records in file order, with helpers for point lists, text and
 * bitmaps. Mapping changes, saved states and numbered objects go through the context, which tracks
 * them itself, while many other records go straight to the DC.
 */
#include "ImportExport/metafile/EMFRecords.h"

#include "ImportExport/metafile/MetafileContext.h"
#include "ImportExport/metafile/RecordReader.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiDraw.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace gdi = platform::gdi;

namespace {

constexpr size_t kRecordHeaderSize = 8;  // type, size (bytes)
// Set in an object index that means a stock object of GDI and not a slot of the metafile's own
// table.
constexpr uint32_t kStockObject = 0x80000000;

enum : uint32_t {
    kPolyBezier = 2, kPolygon = 3, kPolyline = 4, kPolyBezierTo = 5, kPolylineTo = 6, kPolyPolyline = 7,
    kPolyPolygon = 8, kSetWindowExtEx = 9, kSetWindowOrgEx = 10, kSetViewportExtEx = 11, kSetViewportOrgEx = 12,
    kEOF = 14, kSetMapMode = 17, kSetBkMode = 18, kSetPolyFillMode = 19, kSetTextAlign = 22, kSetTextColor = 24,
    kSetBkColor = 25, kMoveToEx = 27, kSetMetaRgn = 28, kExcludeClipRect = 29, kIntersectClipRect = 30,
    kSaveDC = 33, kRestoreDC = 34, kSetWorldTransform = 35, kModifyWorldTransform = 36, kSelectObject = 37,
    kCreatePen = 38, kCreateBrushIndirect = 39, kDeleteObject = 40, kEllipse = 42, kRectangle = 43,
    kRoundRect = 44, kArc = 45, kChord = 46, kPie = 47, kLineTo = 54, kSetArcDirection = 57, kSetMiterLimit = 58,
    kBeginPath = 59, kEndPath = 60, kCloseFigure = 61, kFillPath = 62, kStrokeAndFillPath = 63, kStrokePath = 64,
    kFlattenPath = 65, kSelectClipPath = 67, kAbortPath = 68, kBitBlt = 76, kStretchBlt = 77,
    kSetDIBitsToDevice = 80, kStretchDIBits = 81, kExtCreateFontIndirectW = 82, kExtTextOutA = 83,
    kExtTextOutW = 84, kPolyBezier16 = 85, kPolygon16 = 86, kPolyline16 = 87, kPolyBezierTo16 = 88,
    kPolylineTo16 = 89, kPolyPolyline16 = 90, kPolyPolygon16 = 91, kExtCreatePen = 95,
};

// Points of 32 (inShort false) or 16 bits each; empty when they do not all fit.
std::vector<gdi::POINT> ReadPoints(RecordReader& r, size_t inAt, uint32_t inCount, bool inShort) {
    std::vector<gdi::POINT> thePoints;
    const size_t theSize = inShort ? 4 : 8;
    // The bytes are checked against the record before the reserve, so a damaged count such as
    // 0xFFFFFFFF cannot ask for gigabytes of memory.
    if (r.Bytes(inAt, inCount, theSize).size() != size_t(inCount) * theSize) return thePoints;
    thePoints.reserve(inCount);
    for (uint32_t i = 0; i < inCount; ++i) {
        const size_t at = inAt + i * theSize;
        thePoints.push_back(inShort ? gdi::POINT{r.I16(at), r.I16(at + 2)} : gdi::POINT{r.I32(at), r.I32(at + 4)});
    }
    return thePoints;
}

MetafileMatrix ReadXForm(RecordReader& r, size_t at) {
    // Six consecutive floats, 24 bytes in all; callers check the record's size before they use the
    // matrix.
    return {r.F32(at), r.F32(at + 4), r.F32(at + 8), r.F32(at + 12), r.F32(at + 16), r.F32(at + 20)};
}

// The polyline family: count at 24 (after the bounds), points after it.
void PlayPoly(gdi::HDC dc, uint32_t inType, RecordReader& r) {
    const bool theShort = inType >= kPolyBezier16;
    // The 16-bit types run in the same order as the 32-bit ones, so a shift folds them together:
    // 87 - 85 + 2 = 4, a polyline.
    const uint32_t theKind = theShort ? inType - kPolyBezier16 + kPolyBezier : inType;
    // Since r starts after the 8-byte record header, the count at record offset 24 is read at 16
    // and the points begin at 20.
    const std::vector<gdi::POINT> thePoints = ReadPoints(r, 20, r.U32(16), theShort);
    if (thePoints.empty()) return;
    // A record's size is a 32-bit number and a point takes at least 4 bytes, so the count stays
    // below 2^30 and fits.
    const auto n = int32_t(thePoints.size());
    switch (theKind) {
        case kPolyBezier: gdi::PolyBezier(dc, thePoints.data(), n); break;
        case kPolygon: gdi::Polygon(dc, thePoints.data(), n); break;
        case kPolyline: gdi::Polyline(dc, thePoints.data(), n); break;
        case kPolyBezierTo: gdi::PolyBezierTo(dc, thePoints.data(), n); break;
        case kPolylineTo: gdi::PolylineTo(dc, thePoints.data(), n); break;
        default: break;
    }
}

void PlayPolyPoly(gdi::HDC dc, uint32_t inType, RecordReader& r) {
    const bool theShort = inType == kPolyPolyline16 || inType == kPolyPolygon16;
    const uint32_t theFigures = r.U32(16), theTotal = r.U32(20);
    // Proves that the counts lie inside the record before the loop below grows two vectors by
    // them.
    if (r.Bytes(24, theFigures, 4).size() != size_t(theFigures) * 4) return;
    std::vector<int32_t> theCounts;
    std::vector<uint32_t> theLineCounts;
    // 64 bits keep damaged counts from wrapping to a matching total: 0xFFFFFFFF and 2 would add up
    // to 1 in 32 bits.
    uint64_t theSum = 0;
    for (uint32_t i = 0; i < theFigures; ++i) {
        theLineCounts.push_back(r.U32(24 + 4 * size_t(i)));
        // PolyPolygon takes signed counts and PolyPolyline unsigned ones, so both lists are
        // filled. The cap keeps the cast from going negative; counts that pass the sum and point
        // checks below are too small to be changed by it.
        theCounts.push_back(int32_t(std::min<uint32_t>(theLineCounts.back(), INT32_MAX)));
        theSum += theLineCounts.back();
    }
    // GDI walks the point array by these counts, so a sum above the number of points read would
    // take it past the end of the array.
    if (theSum != theTotal) return;
    // The points follow the last count: with 3 figures they start at 24 + 12 = 36.
    const std::vector<gdi::POINT> thePoints = ReadPoints(r, 24 + 4 * size_t(theFigures), theTotal, theShort);
    if (thePoints.empty()) return;
    if (inType == kPolyPolygon || inType == kPolyPolygon16)
        gdi::PolyPolygon(dc, thePoints.data(), theCounts.data(), int32_t(theFigures));
    else
        gdi::PolyPolyline(dc, thePoints.data(), theLineCounts.data(), int32_t(theFigures));
}

void PlayText(MetafileContext& ioContext, uint32_t inType, RecordReader& r) {
    // EMRTEXT after the bounds (16), graphics mode and two scales (12): reference point, count, offset of
    // the string, options, rectangle, offset of the advances; offsets count from the record's start.
    constexpr size_t kText = 28;
    const int32_t x = r.I32(kText), y = r.I32(kText + 4);
    const uint32_t theCount = r.U32(kText + 8), theOffset = r.U32(kText + 12), theOptions = r.U32(kText + 16);
    const gdi::RECT theRect{r.I32(kText + 20), r.I32(kText + 24), r.I32(kText + 28), r.I32(kText + 32)};
    const uint32_t theDxOffset = r.U32(kText + 36);
    // The offsets count from the record's start but r begins 8 bytes later. An offset below 8
    // would wrap to a huge number in the subtractions further down, so such a record is dropped.
    if (r.Overrun() || theOffset < kRecordHeaderSize || theDxOffset < kRecordHeaderSize) return;
    const bool theWide = inType == kExtTextOutW;
    const std::span<const uint8_t> theBytes = r.Bytes(theOffset - kRecordHeaderSize, theCount, theWide ? 2 : 1);
    if (theBytes.size() != size_t(theCount) * (theWide ? 2 : 1)) return;
    std::u16string theText;
    for (uint32_t i = 0; i < theCount; ++i)
        theText += theWide ? char16_t(theBytes[2 * i] | theBytes[2 * i + 1] << 8) : char16_t(theBytes[i]);
    std::vector<int32_t> theDx;
    // Advances that do not fit the record leave theDx empty, and the text is then drawn with a
    // null advance pointer instead of being lost.
    if (theDxOffset > kRecordHeaderSize && r.Bytes(theDxOffset - kRecordHeaderSize, theCount, 4).size() == size_t(theCount) * 4)
        for (uint32_t i = 0; i < theCount; ++i) theDx.push_back(r.I32(theDxOffset - kRecordHeaderSize + 4 * size_t(i)));
    // Of the options just these two are passed on. Both refer to the rectangle, which is why it is
    // given when either is set and left null otherwise.
    const uint32_t theUsed = theOptions & (gdi::ETO_OPAQUE | gdi::ETO_CLIPPED);
    // Has to stay alive across the ExtTextOut call: its destructor puts the mirrored transform
    // back.
    const MetafileContext::UprightText theUpright(ioContext, x, y);
    gdi::ExtTextOut(ioContext.DC(), x, y, theUsed, theUsed ? &theRect : nullptr, theText.data(), int32_t(theText.size()),
                    theDx.empty() ? nullptr : theDx.data());
}

// A bitmap record: the BITMAPINFO and the bits at offsets from the record's start.
void PlayBitmap(MetafileContext& ioContext, RecordReader& r, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx,
                int32_t sy, int32_t sw, int32_t sh, size_t inOffsets) {
    // inOffsets is the place in r of four words: offset and size of the BITMAPINFO, then offset
    // and size of the bits.
    const uint32_t theInfoAt = r.U32(inOffsets), theInfoSize = r.U32(inOffsets + 4);
    const uint32_t theBitsAt = r.U32(inOffsets + 8), theBitsSize = r.U32(inOffsets + 12);
    // A BitBlt record without a bitmap has an info size of 0 and ends here, drawing nothing. The
    // offset tests guard the subtractions of 8 that follow.
    if (r.Overrun() || theInfoSize == 0 || theInfoAt < kRecordHeaderSize || theBitsAt < kRecordHeaderSize) return;
    const std::span<const uint8_t> theInfo = r.Bytes(theInfoAt - kRecordHeaderSize, theInfoSize);
    const std::span<const uint8_t> theBits = r.Bytes(theBitsAt - kRecordHeaderSize, theBitsSize);
    // The second test covers the two spans, since the first one ran before they were read.
    if (r.Overrun()) return;
    ioContext.StretchDIB(x, y, w, h, sx, sy, sw, sh, theInfo, theBits);
}

// One record; r holds its bytes after the 8-byte header.
void PlayEMFRecord(MetafileContext& ioContext, uint32_t inType, RecordReader& r) {
    const gdi::HDC dc = ioContext.DC();
    switch (inType) {
        case kPolyBezier: case kPolygon: case kPolyline: case kPolyBezierTo: case kPolylineTo:
        case kPolyBezier16: case kPolygon16: case kPolyline16: case kPolyBezierTo16: case kPolylineTo16:
            PlayPoly(dc, inType, r);
            break;
        case kPolyPolyline: case kPolyPolygon: case kPolyPolyline16: case kPolyPolygon16: PlayPolyPoly(dc, inType, r); break;
        case kSetWindowExtEx: ioContext.SetWindowExt(r.I32(0), r.I32(4)); break;
        case kSetWindowOrgEx: ioContext.SetWindowOrg(r.I32(0), r.I32(4)); break;
        case kSetViewportExtEx: ioContext.SetViewportExt(r.I32(0), r.I32(4)); break;
        case kSetViewportOrgEx: ioContext.SetViewportOrg(r.I32(0), r.I32(4)); break;
        case kSetMapMode: ioContext.SetMapMode(r.I32(0)); break;
        case kSetBkMode: gdi::SetBkMode(dc, r.I32(0)); break;
        case kSetPolyFillMode: gdi::SetPolyFillMode(dc, r.I32(0)); break;
        case kSetTextAlign: gdi::SetTextAlign(dc, r.U32(0)); break;
        // A colour is the low 24 bits; the mask clears the top byte, which GDI would read as a
        // kind of colour reference.
        case kSetTextColor: gdi::SetTextColor(dc, r.U32(0) & 0xFFFFFF); break;
        case kSetBkColor: gdi::SetBkColor(dc, r.U32(0) & 0xFFFFFF); break;
        case kSetArcDirection: gdi::SetArcDirection(dc, r.I32(0)); break;
        case kSetMiterLimit: gdi::SetMiterLimit(dc, float(r.U32(0)), nullptr); break;
        case kMoveToEx: gdi::MoveToEx(dc, r.I32(0), r.I32(4), nullptr); break;
        case kLineTo: gdi::LineTo(dc, r.I32(0), r.I32(4)); break;
        case kSetMetaRgn: gdi::ResetClip(dc); break;
        case kExcludeClipRect: gdi::ExcludeClipRect(dc, r.I32(0), r.I32(4), r.I32(8), r.I32(12)); break;
        case kIntersectClipRect: gdi::IntersectClipRect(dc, r.I32(0), r.I32(4), r.I32(8), r.I32(12)); break;
        case kSaveDC: ioContext.Save(); break;
        case kRestoreDC: ioContext.Restore(r.I32(0)); break;
        case kSetWorldTransform: if (r.Size() >= 24) ioContext.SetWorldTransform(ReadXForm(r, 0)); break;
        // The mode follows the six floats at offset 24, hence 28 bytes where SetWorldTransform
        // needs 24.
        case kModifyWorldTransform: if (r.Size() >= 28) ioContext.ModifyWorldTransform(ReadXForm(r, 0), r.U32(24)); break;
        case kSelectObject: {
            // 0x80000005 selects stock object 5, while 5 selects slot 5 of the context's table.
            const uint32_t theIndex = r.U32(0);
            if (theIndex & kStockObject)
                gdi::SelectObject(dc, gdi::GetStockObject(int32_t(theIndex & ~kStockObject)));
            else
                ioContext.SelectObject(theIndex);
            break;
        }
        // A stock index is far beyond the table, so the context ignores a request to delete one.
        case kDeleteObject: ioContext.DeleteObject(r.U32(0)); break;
        case kCreatePen:
            if (r.Size() >= 20)
                ioContext.PutObject(r.U32(0), gdi::CreatePen(r.U32(4) & gdi::PS_STYLE_MASK, std::max(r.I32(8), 0), r.U32(16) & 0xFFFFFF));
            break;
        case kExtCreatePen: {
            if (r.Size() < 36) break;
            // A pen whose brush is not BS_NULL is drawn solid in its colour, so hatches and
            // patterns are reduced to that. The colour ends at byte 36, which is the size asked
            // for above.
            const gdi::LOGBRUSH theBrush{r.U32(28) == gdi::BS_NULL ? gdi::BS_NULL : gdi::BS_SOLID, r.U32(32) & 0xFFFFFF, 0};
            ioContext.PutObject(r.U32(0), gdi::ExtCreatePen(r.U32(20), r.U32(24), theBrush));
            break;
        }
        case kCreateBrushIndirect: {
            if (r.Size() < 16) break;
            const uint32_t theStyle = r.U32(4);
            // Solid, null and hatched are the styles from 0 to 2; a higher one would need a bitmap
            // that is not read here, so it becomes a solid brush of the record's colour.
            const gdi::LOGBRUSH theBrush{theStyle <= gdi::BS_HATCHED ? theStyle : gdi::BS_SOLID, r.U32(8) & 0xFFFFFF, r.U32(12)};
            ioContext.PutObject(r.U32(0), gdi::CreateBrushIndirect(theBrush));
            break;
        }
        case kExtCreateFontIndirectW:
            // 4 bytes of object index, then the 92 bytes of a wide LOGFONT: 28 of numbers and
            // flags and 32 UTF-16 units of face name.
            if (r.Size() >= 4 + 92) ioContext.PutObject(r.U32(0), gdi::CreateFontIndirect(ReadLogFont(r, 4, 4)));
            break;
        case kRectangle: gdi::Rectangle(dc, r.I32(0), r.I32(4), r.I32(8), r.I32(12)); break;
        case kEllipse: gdi::Ellipse(dc, r.I32(0), r.I32(4), r.I32(8), r.I32(12)); break;
        case kRoundRect: gdi::RoundRect(dc, r.I32(0), r.I32(4), r.I32(8), r.I32(12), r.I32(16), r.I32(20)); break;
        case kArc:
        case kChord:
        case kPie: {
            // The three functions share one signature, so a pointer serves them: the bounding box,
            // then the points that fix the start and the end.
            auto theShape = inType == kArc ? &gdi::Arc : inType == kChord ? &gdi::Chord : &gdi::Pie;
            theShape(dc, r.I32(0), r.I32(4), r.I32(8), r.I32(12), r.I32(16), r.I32(20), r.I32(24), r.I32(28));
            break;
        }
        case kBeginPath: gdi::BeginPath(dc); break;
        case kEndPath: gdi::EndPath(dc); break;
        case kCloseFigure: gdi::CloseFigure(dc); break;
        case kFillPath: gdi::FillPath(dc); break;
        case kStrokeAndFillPath: gdi::StrokeAndFillPath(dc); break;
        case kStrokePath: gdi::StrokePath(dc); break;
        case kFlattenPath: gdi::FlattenPath(dc); break;
        case kAbortPath: gdi::AbortPath(dc); break;
        case kSelectClipPath: gdi::SelectClipPath(dc, r.I32(0)); break;
        case kExtTextOutA:
        case kExtTextOutW: PlayText(ioContext, inType, r); break;
        case kBitBlt:  // bounds, dest x y w h, rop, src x y, xform, bk colour, usage, offsets
            // The record has no source size, so the destination's width and height are passed
            // twice and the bitmap is not scaled.
            PlayBitmap(ioContext, r, r.I32(16), r.I32(20), r.I32(24), r.I32(28), r.I32(36), r.I32(40), r.I32(24),
                       r.I32(28), 76);
            break;
        case kStretchBlt:  // as BitBlt, then the source width and height
            // The four offset words fill 76 to 91, which puts the source size at 92 and 96.
            PlayBitmap(ioContext, r, r.I32(16), r.I32(20), r.I32(24), r.I32(28), r.I32(36), r.I32(40), r.I32(92),
                       r.I32(96), 76);
            break;
        case kStretchDIBits:  // bounds, dest x y, src x y w h, offsets, usage, rop, dest w h
            // Here the destination size comes last, at 64 and 68, after the offsets, usage and
            // raster operation.
            PlayBitmap(ioContext, r, r.I32(16), r.I32(20), r.I32(64), r.I32(68), r.I32(24), r.I32(28), r.I32(32),
                       r.I32(36), 40);
            break;
        case kSetDIBitsToDevice:  // bounds, dest x y, src x y w h, offsets, usage, first scan, scans
            // The source size at 32 and 36 also serves as the destination size, since this record
            // copies without scaling.
            PlayBitmap(ioContext, r, r.I32(16), r.I32(20), r.I32(32), r.I32(36), r.I32(24), r.I32(28), r.I32(32),
                       r.I32(36), 40);
            break;
        default: break;  // comments, colour management, palettes ...
    }
}

}  // namespace

bool PlayEnhancedMetafile(gdi::HDC inDC, std::span<const uint8_t> inData, const IntRect& inTarget, MetafileStop inStopAt) {
    RecordReader theHeader(inData);
    // This reader starts at the first byte of the data, so its offsets include the 8-byte record
    // header, unlike those in PlayEMFRecord.
    const uint32_t theHeaderSize = theHeader.U32(4);
    // The frame (0.01 mm) in pixels of the reference device is what lands on the target.
    const double theFrame[4] = {double(theHeader.I32(24)), double(theHeader.I32(28)), double(theHeader.I32(32)),
                                double(theHeader.I32(36))};
    const double theDeviceX = theHeader.I32(72), theDeviceY = theHeader.I32(76);
    const double theMillimetresX = theHeader.I32(80), theMillimetresY = theHeader.I32(84);
    // 88 bytes reach just past the device size in millimetres, the last field used. The positive
    // sizes keep the divisions below from failing.
    if (theHeader.Overrun() || theHeaderSize < 88 || theHeaderSize > inData.size() || theMillimetresX <= 0 ||
        theMillimetresY <= 0 || theDeviceX <= 0 || theDeviceY <= 0)
        return false;
    // Example for x: 1920 pixels over 480 mm are 4 per mm, and a frame from 1000 to 11000 starts
    // at 40 and is 400 pixels wide. On a target 800 wide the scale is 2, and the offset is the
    // target's left minus 80.
    const double thePerMMX = theDeviceX / theMillimetresX, thePerMMY = theDeviceY / theMillimetresY;
    const double theLeft = theFrame[0] / 100 * thePerMMX, theTop = theFrame[1] / 100 * thePerMMY;
    const double theWidth = (theFrame[2] - theFrame[0]) / 100 * thePerMMX;
    const double theHeight = (theFrame[3] - theFrame[1]) / 100 * thePerMMY;
    // Near-zero sizes would make the scale explode. Negative ones pass, giving a mirrored picture.
    if (!(std::fabs(theWidth) >= 1e-6 && std::fabs(theHeight) >= 1e-6)) return false;
    const double theScaleX = RectWidth(inTarget) / theWidth, theScaleY = RectHeight(inTarget) / theHeight;
    const MetafileMatrix thePlayback{theScaleX, 0, 0, theScaleY, inTarget.left - theLeft * theScaleX,
                                     inTarget.top - theTop * theScaleY};
    MetafileContext theContext(inDC, MetafileContext::Mapping::kDevice, thePlayback);
    // Safe to set after construction without applying anew: the context still is in MM_TEXT, which
    // does not use these numbers.
    theContext.SetReferenceDevice(thePerMMX, thePerMMY);
    size_t theAt = theHeaderSize;
    while (theAt + kRecordHeaderSize <= inData.size()) {
        RecordReader theHead(inData.subspan(theAt));
        const uint32_t theType = theHead.U32(0);
        const uint64_t theSize = theHead.U32(4);
        // A damaged size or the end record stops playback but still counts as success, keeping
        // what was drawn. The minimum of 8 guarantees that the loop advances, and the loop
        // condition keeps the subtraction from wrapping.
        if (theSize < kRecordHeaderSize || theSize % 4 != 0 || theSize > inData.size() - theAt || theType == kEOF) break;
        // Tested between records, so one slow record can overrun the limit. Leaving early is fine
        // for the DC, since the destructor of theContext restores it.
        if (std::chrono::steady_clock::now() >= inStopAt) return false;
        RecordReader theRecord(inData.subspan(theAt + kRecordHeaderSize, size_t(theSize) - kRecordHeaderSize));
        PlayEMFRecord(theContext, theType, theRecord);
        theAt += size_t(theSize);
    }
    return true;
}
