/*
 * Serves one rectangle in several views: single edges, the whole text, two corner texts and two
 * extents. All of them work on mRect, so a write through one view changes what the others read.
 * The private helpers hold the null checks and conversions that the properties share. They do not
 * set up the translator themselves, so a public method does that before it calls one.
 */
#include "COM_Object/XRect.h"

#include "Utilities/Params/ValueText.h"

#include <limits>

using platform::com::DispatchMember;
using platform::com::DispatchMembers;
using platform::com::DispatchTable;

const DispatchTable& XRect::Table() {
    using M = DispatchMembers<XRect>;
    // The ids run Right, Top, Left, Bottom, unlike the left, top, right, bottom order of the text.
    // Callers may have bound to the numbers, so keep them when rows are added or moved. Width and
    // Height have no write half, being worked out from the edges.
    static constexpr DispatchMember kMembers[] = {
        M::Property<&XRect::get_String, &XRect::put_String>(u"String", 1)
            .Help("A string representation of the rectangle"),
        M::Property<&XRect::get_Right, &XRect::put_Right>(u"Right", 2).Help("The offset of the right edge"),
        M::Property<&XRect::get_Top, &XRect::put_Top>(u"Top", 3).Help("The offset of the top edge"),
        M::Property<&XRect::get_Left, &XRect::put_Left>(u"Left", 4).Help("The offset of the left edge"),
        M::Property<&XRect::get_Bottom, &XRect::put_Bottom>(u"Bottom", 5).Help("The offset of the bottom edge"),
        M::Property<&XRect::get_TopLeft, &XRect::put_TopLeft>(u"TopLeft", 6)
            .Help("A string representation of the location of the top left corner point"),
        M::Property<&XRect::get_BottomRight, &XRect::put_BottomRight>(u"BottomRight", 7)
            .Help("A string representation of the location of the bottom right corner point"),
        M::PropertyGet<&XRect::get_Width>(u"Width", 8).Help("The width of the rectangle"),
        M::PropertyGet<&XRect::get_Height>(u"Height", 9).Help("The height of the rectangle"),
    };
    static constexpr DispatchTable kTable{IXRect::kIID, kMembers};
    return kTable;
}

HRESULT XRect::get_String(BSTR* outText) {
    MV_SE_TRANSLATOR();
    if (!outText) return E_POINTER;
    return CallValue([&] {
        *outText = NewResultText(FormatRect(mRect));
        return S_OK;
    });
}

HRESULT XRect::put_String(BSTR inText) {
    MV_SE_TRANSLATOR();
    return CallValue([&] {
        ParseRect(TextOf(inText), mRect);  // a text it cannot read gives the zero rectangle, and no failure
        return S_OK;
    });
}

// Takes the edge by value and does the null check for the four edge reads.
HRESULT XRect::GetEdge(int32_t inEdge, int32_t* outEdge) {
    if (!outEdge) return E_POINTER;
    *outEdge = inEdge;
    return S_OK;
}

HRESULT XRect::get_Right(int32_t* outRight) {
    MV_SE_TRANSLATOR();
    return GetEdge(mRect.right, outRight);
}

HRESULT XRect::put_Right(int32_t inRight) {
    MV_SE_TRANSLATOR();
    mRect.right = inRight;
    return S_OK;
}

HRESULT XRect::get_Top(int32_t* outTop) {
    MV_SE_TRANSLATOR();
    return GetEdge(mRect.top, outTop);
}

HRESULT XRect::put_Top(int32_t inTop) {
    MV_SE_TRANSLATOR();
    mRect.top = inTop;
    return S_OK;
}

HRESULT XRect::get_Left(int32_t* outLeft) {
    MV_SE_TRANSLATOR();
    return GetEdge(mRect.left, outLeft);
}

HRESULT XRect::put_Left(int32_t inLeft) {
    MV_SE_TRANSLATOR();
    mRect.left = inLeft;
    return S_OK;
}

HRESULT XRect::get_Bottom(int32_t* outBottom) {
    MV_SE_TRANSLATOR();
    return GetEdge(mRect.bottom, outBottom);
}

HRESULT XRect::put_Bottom(int32_t inBottom) {
    MV_SE_TRANSLATOR();
    mRect.bottom = inBottom;
    return S_OK;
}

HRESULT XRect::GetCorner(int32_t inX, int32_t inY, BSTR* outPoint) {
    if (!outPoint) return E_POINTER;
    return CallValue([&] {
        *outPoint = NewResultText(FormatPoint(IntPoint{inX, inY}));
        return S_OK;
    });
}

// The references bind to two edges of mRect, so the opposite corner stays where it is and the
// rectangle is resized, not moved. With edges 0,0,10,10, writing "4,5" to TopLeft gives 4,5,10,10,
// and Width drops from 10 to 6.
HRESULT XRect::SetCorner(BSTR inPoint, int32_t& outX, int32_t& outY) {
    return CallValue([&] {
        IntPoint thePoint;
        ParsePoint(TextOf(inPoint), thePoint);  // 0,0 for a text it cannot read
        outX = thePoint.x;
        outY = thePoint.y;
        return S_OK;
    });
}

HRESULT XRect::get_TopLeft(BSTR* outPoint) {
    MV_SE_TRANSLATOR();
    return GetCorner(mRect.left, mRect.top, outPoint);
}

HRESULT XRect::put_TopLeft(BSTR inPoint) {
    MV_SE_TRANSLATOR();
    return SetCorner(inPoint, mRect.left, mRect.top);
}

HRESULT XRect::get_BottomRight(BSTR* outPoint) {
    MV_SE_TRANSLATOR();
    return GetCorner(mRect.right, mRect.bottom, outPoint);
}

HRESULT XRect::put_BottomRight(BSTR inPoint) {
    MV_SE_TRANSLATOR();
    return SetCorner(inPoint, mRect.right, mRect.bottom);
}

// The extent arrives in 64 bits because two 32-bit edges can lie further apart than an int32_t can
// hold. Left -2147483648 and right 1 give 2147483649, which takes the error branch and leaves
// outExtent unwritten.
HRESULT XRect::GetExtent(const char* inLabel, int64_t inExtent, int32_t* outExtent) {
    if (!outExtent) return E_POINTER;
    return CallValue([&] {
        if (inExtent >= std::numeric_limits<int32_t>::min() && inExtent <= std::numeric_limits<int32_t>::max()) {
            *outExtent = static_cast<int32_t>(inExtent);
            return S_OK;
        }
        // The label names the property in the logged entry. The list is built only on this path,
        // and its ownership passes to ReportErrorList.
        auto theList = std::make_unique<ErrorList>();
        theList->LogGet(inLabel, 0, 0);
        return ReportErrorList(std::move(theList), E_FAIL);
    });
}

HRESULT XRect::get_Width(int32_t* outWidth) {
    MV_SE_TRANSLATOR();
    return GetExtent("XRect Width", RectWidth(mRect), outWidth);
}

HRESULT XRect::get_Height(int32_t* outHeight) {
    MV_SE_TRANSLATOR();
    return GetExtent("XRect Height", RectHeight(mRect), outHeight);
}
