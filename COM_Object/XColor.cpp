/*
 * Presents one ColorRec to scripts in three forms: a text, separate channel percentages and a
 * packed RGB number. All of them read and write the same mColor, whose channels are 16 bits wide,
 * so a change made through one form shows in the others. The percentage properties go through
 * GetPercent and SetPercent, the packed number through ToCOLORREF and SetFromRGBBytes, and the
 * text through FormatColor and ParseColor.
 */
#include "COM_Object/XColor.h"

#include <algorithm>
#include <cmath>

using platform::com::DispatchMember;
using platform::com::DispatchMembers;
using platform::com::DispatchTable;

const DispatchTable& XColor::Table() {
    using M = DispatchMembers<XColor>;
    static constexpr DispatchMember kMembers[] = {
        M::Property<&XColor::get_String, &XColor::put_String>(u"String", 1)
            .Help("A string representation of the color"),
        M::Property<&XColor::get_Red, &XColor::put_Red>(u"Red", 2)
            .Help("The red intensity of the color as a percentage"),
        M::Property<&XColor::get_Green, &XColor::put_Green>(u"Green", 3)
            .Help("The green intensity of the color as a percentage"),
        M::Property<&XColor::get_Blue, &XColor::put_Blue>(u"Blue", 4)
            .Help("The blue intensity of the color as a percentage"),
        M::Property<&XColor::get_Alpha, &XColor::put_Alpha>(u"Alpha", 5)
            .Help("The alpha opacity of the color as a percentage"),
        M::Property<&XColor::get_RGB, &XColor::put_RGB>(u"RGB", 6).Help("The standard RGB color representation"),
    };
    static constexpr DispatchTable kTable{IXColor::kIID, kMembers};
    return kTable;
}

double XColor::GetChannelPercent(uint16_t inChannel) {
    // 65280 is 0xFF00, the channel value SetFromRGBBytes makes from a byte of 255, so such a
    // channel reads as exactly 100. A channel of 0xFFFF would come to about 100.39 and is clamped
    // to 100; 0x8000 reads as about 50.2.
    return std::clamp(static_cast<double>(inChannel) * 100.0 / 65280.0, 0.0, 100.0);
}

uint16_t XColor::PercentToChannel(double inPercent) {
    // The negated comparison matters: comparisons with NaN are false, so NaN ends here and never
    // reaches the integer cast, where its result would be undefined.
    if (!(inPercent > 0.0)) return 0;  // NaN too
    constexpr float kHundredth = 0.01f;
    // The float constant is slightly below 0.01 and the cast truncates, so 100 stores 65534 and 50
    // stores 32767. A double 0.01 would store 65535 for 100.
    return static_cast<uint16_t>(std::min(inPercent, 100.0) * static_cast<double>(kHundredth) * 65535.0);
}

void XColor::SetChannelPercent(uint16_t& ioChannel, double inPercent) { ioChannel = PercentToChannel(inPercent); }

uint32_t XColor::ToCOLORREF() const {
    // Keeps the high byte of each channel, with red lowest: red 0xFF00, green 0x8000 and blue 0
    // give 0x000080FF. Alpha and pattern are not part of the number.
    return static_cast<uint32_t>(mColor.red >> 8) | static_cast<uint32_t>(mColor.green >> 8) << 8 |
           static_cast<uint32_t>(mColor.blue >> 8) << 16;
}

void XColor::SetFromRGBBytes(uint32_t inColor) {
    // Each byte becomes the high half of its channel with a zero low half, so ToCOLORREF returns
    // the same 24 bits. The top byte of inColor is ignored.
    mColor.red = static_cast<uint16_t>((inColor & 0xFF) << 8);
    mColor.green = static_cast<uint16_t>((inColor >> 8 & 0xFF) << 8);
    mColor.blue = static_cast<uint16_t>((inColor >> 16 & 0xFF) << 8);
    // Assigning RGB also resets alpha to full and the pattern to 0, so a script that wants partial
    // opacity must set Alpha after RGB.
    mColor.alpha = 0xFFFF;
    mColor.pattern = 0;
}

HRESULT XColor::get_String(BSTR* outText) {
    MV_SE_TRANSLATOR();
    if (!outText) return E_POINTER;
    return CallValue([&] {
        *outText = NewResultText(FormatColor(mColor));
        return S_OK;
    });
}

HRESULT XColor::put_String(BSTR inText) {
    MV_SE_TRANSLATOR();
    return CallValue([&] {
        const std::string theText = TextOf(inText);
        // Parsing into a copy keeps mColor untouched when the text is refused. The copy starts
        // from the current colour, so a field ParseColor does not write keeps its value.
        ColorRec theColor = mColor;
        if (ParseColor(theText, theColor)) {
            mColor = theColor;
            return S_OK;
        }
        // A refused text is recorded with its property name, and the list's ownership passes to
        // ReportErrorList along with E_FAIL.
        auto theList = std::make_unique<ErrorList>();
        theList->LogSet("XColor String", theText.c_str(), 0, 0);
        return ReportErrorList(std::move(theList), E_FAIL);
    });
}

HRESULT XColor::GetPercent(uint16_t inChannel, double* outPercent) {
    if (!outPercent) return E_POINTER;
    *outPercent = GetChannelPercent(inChannel);
    return S_OK;
}

// Out-of-range input is no error: -5 stores 0, and 250 stores the same as 100.
HRESULT XColor::SetPercent(uint16_t& ioChannel, double inPercent) {
    SetChannelPercent(ioChannel, inPercent);
    return S_OK;
}

HRESULT XColor::get_Red(double* outPercent) {
    MV_SE_TRANSLATOR();
    return GetPercent(mColor.red, outPercent);
}

HRESULT XColor::put_Red(double inPercent) {
    MV_SE_TRANSLATOR();
    return SetPercent(mColor.red, inPercent);
}

HRESULT XColor::get_Green(double* outPercent) {
    MV_SE_TRANSLATOR();
    return GetPercent(mColor.green, outPercent);
}

HRESULT XColor::put_Green(double inPercent) {
    MV_SE_TRANSLATOR();
    return SetPercent(mColor.green, inPercent);
}

HRESULT XColor::get_Blue(double* outPercent) {
    MV_SE_TRANSLATOR();
    return GetPercent(mColor.blue, outPercent);
}

HRESULT XColor::put_Blue(double inPercent) {
    MV_SE_TRANSLATOR();
    return SetPercent(mColor.blue, inPercent);
}

HRESULT XColor::get_Alpha(double* outPercent) {
    MV_SE_TRANSLATOR();
    return GetPercent(mColor.alpha, outPercent);
}

HRESULT XColor::put_Alpha(double inPercent) {
    MV_SE_TRANSLATOR();
    return SetPercent(mColor.alpha, inPercent);
}

// At most 24 bits are used, so the signed result is never negative.
HRESULT XColor::get_RGB(int32_t* outColor) {
    MV_SE_TRANSLATOR();
    if (!outColor) return E_POINTER;
    *outColor = static_cast<int32_t>(ToCOLORREF());
    return S_OK;
}

HRESULT XColor::put_RGB(int32_t inColor) {
    MV_SE_TRANSLATOR();
    SetFromRGBBytes(static_cast<uint32_t>(inColor));
    return S_OK;
}
