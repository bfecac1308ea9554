/*
 * Answers a script's questions about one image, such as its depth, size and rotation, from a
 * record already held in mRecord. Each getter works out its value and passes it to one of two
 * helpers, GetText for formatted texts and GetValue for numbers and flags. The null check on the
 * out pointer lies in the helpers, so a new getter that bypasses them needs its own.
 */
#include "COM_Object/GraphicImage.h"

#include "Utilities/Params/Keywords.h"
#include "Utilities/Params/ValueText.h"

using platform::com::DispatchMember;
using platform::com::DispatchMembers;
using platform::com::DispatchTable;

const DispatchTable& GraphicImage::Table() {
    using M = DispatchMembers<GraphicImage>;
    // Ids start at 1. Id 0, the automation default member, is not used, so the object has no
    // default value.
    static constexpr DispatchMember kMembers[] = {
        M::PropertyGet<&GraphicImage::get_Depth>(u"Depth", 1).Help("Color depth of the image"),
        M::PropertyGet<&GraphicImage::get_Resolution>(u"Resolution", 2)
            .Help("Resolution of the image in dots per inch (dpi)"),
        M::PropertyGet<&GraphicImage::get_ColorSpace>(u"ColorSpace", 3).Help("The natural color space of the image"),
        M::PropertyGet<&GraphicImage::get_ColorProfile>(u"ColorProfile", 4)
            .Help("Whether the image contains an ICC profile"),
        M::PropertyGet<&GraphicImage::get_Rectangle>(u"Rectangle", 5).Help("Natural rectangle of the image"),
        M::PropertyGet<&GraphicImage::get_Width>(u"Width", 6).Help("Natural width of the image"),
        M::PropertyGet<&GraphicImage::get_Height>(u"Height", 7).Help("Natural height of the image"),
        M::PropertyGet<&GraphicImage::get_Time>(u"Time", 8).Help("Natural duration of the movie in seconds"),
        M::PropertyGet<&GraphicImage::get_Rotation>(u"Rotation", 9)
            .Help("The rotation (in degrees) required to properly view this image"),
    };
    static constexpr DispatchTable kTable{IGraphicImage::kIID, kMembers};
    return kTable;
}

HRESULT GraphicImage::GetText(const std::string& inText, BSTR* outText) {
    if (!outText) return E_POINTER;
    return CallValue([&] {
        *outText = NewResultText(inText);
        return S_OK;
    });
}

// T is deduced from both arguments and they must agree exactly, which is why the 64-bit results in
// get_Width and get_Height are cast to int32_t first.
template <class T>
HRESULT GraphicImage::GetValue(T inValue, T* outValue) {
    if (!outValue) return E_POINTER;
    *outValue = inValue;
    return S_OK;
}

HRESULT GraphicImage::get_Depth(BSTR* outDepth) {
    MV_SE_TRANSLATOR();
    return GetText(FormatDepth(mRecord.depth), outDepth);
}

HRESULT GraphicImage::get_Resolution(int32_t* outResolution) {
    MV_SE_TRANSLATOR();
    // Adding 0.5 and cutting off the fraction rounds to the nearest whole number: 71.6 becomes
    // 72.1 and then 72.
    const double theRounded = mRecord.resolution + 0.5;
    // Converting a double outside the int32_t range is undefined, so the range is tested first.
    // NaN fails both comparisons and gives 0 as well.
    return GetValue(theRounded > -2147483648.0 && theRounded < 2147483648.0 ? int32_t(theRounded) : 0, outResolution);
}

HRESULT GraphicImage::get_ColorSpace(BSTR* outColorSpace) {
    MV_SE_TRANSLATOR();
    return GetText(FormatColorSpace(mRecord.colorSpace), outColorSpace);
}

HRESULT GraphicImage::get_ColorProfile(VARIANT_BOOL* outProfile) {
    MV_SE_TRANSLATOR();
    // Only the value 1 counts as having a profile; any other gives VARIANT_FALSE.
    return GetValue(VARIANT_BOOL(mRecord.profile == 1 ? VARIANT_TRUE : VARIANT_FALSE), outProfile);
}

HRESULT GraphicImage::get_Rectangle(BSTR* outRectangle) {
    MV_SE_TRANSLATOR();
    return GetText(FormatRect(mRecord.rect), outRectangle);
}

HRESULT GraphicImage::get_Width(int32_t* outWidth) {
    MV_SE_TRANSLATOR();
    // Subtracted in 64 bits, as edges far apart could overflow 32. A left of -10 and a right of 90
    // give 100.
    return GetValue(int32_t(int64_t(mRecord.rect.right) - mRecord.rect.left), outWidth);
}

HRESULT GraphicImage::get_Height(int32_t* outHeight) {
    MV_SE_TRANSLATOR();
    return GetValue(int32_t(int64_t(mRecord.rect.bottom) - mRecord.rect.top), outHeight);
}

HRESULT GraphicImage::get_Time(double* outTime) {
    MV_SE_TRANSLATOR();
    return GetValue(mRecord.time, outTime);
}

HRESULT GraphicImage::get_Rotation(int32_t* outRotation) {
    MV_SE_TRANSLATOR();
    return GetValue(mRecord.rotation, outRotation);
}
