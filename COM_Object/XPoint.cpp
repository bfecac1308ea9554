/*
 * Binds the point value to its dispatch rows and moves its coordinates in and out. The number
 * properties read and write mPoint directly, while the text property goes through FormatPoint and
 * ParsePoint on the same member, so a write by either route shows in both.
 */
#include "COM_Object/XPoint.h"

#include "Utilities/Params/ValueText.h"

using platform::com::DispatchMember;
using platform::com::DispatchMembers;
using platform::com::DispatchTable;

const DispatchTable& XPoint::Table() {
    using M = DispatchMembers<XPoint>;
    static constexpr DispatchMember kMembers[] = {
        M::Property<&XPoint::get_String, &XPoint::put_String>(u"String", 1)
            .Help("A string representation of the point"),
        M::Property<&XPoint::get_x, &XPoint::put_x>(u"x", 2)
            .Help("The horizontal offset of the point from the top left"),
        M::Property<&XPoint::get_y, &XPoint::put_y>(u"y", 3).Help("The vertical offset of the point from the top left"),
    };
    // Both tables are static, so the reference handed out stays valid for the life of the program.
    static constexpr DispatchTable kTable{IXPoint::kIID, kMembers};
    return kTable;
}

HRESULT XPoint::get_String(BSTR* outText) {
    MV_SE_TRANSLATOR();
    if (!outText) return E_POINTER;
    // By COM convention the string now belongs to the caller, who frees it with SysFreeString.
    return CallValue([&] {
        *outText = NewResultText(FormatPoint(mPoint));
        return S_OK;
    });
}

HRESULT XPoint::put_String(BSTR inText) {
    MV_SE_TRANSLATOR();
    return CallValue([&] {
        ParsePoint(TextOf(inText), mPoint);  // a text it cannot read gives 0,0, and no failure
        return S_OK;
    });
}

HRESULT XPoint::get_x(int32_t* outX) {
    MV_SE_TRANSLATOR();
    if (!outX) return E_POINTER;
    *outX = mPoint.x;
    return S_OK;
}

HRESULT XPoint::put_x(int32_t inX) {
    MV_SE_TRANSLATOR();
    mPoint.x = inX;
    return S_OK;
}

HRESULT XPoint::get_y(int32_t* outY) {
    MV_SE_TRANSLATOR();
    if (!outY) return E_POINTER;
    *outY = mPoint.y;
    return S_OK;
}

HRESULT XPoint::put_y(int32_t inY) {
    MV_SE_TRANSLATOR();
    mPoint.y = inY;
    return S_OK;
}
