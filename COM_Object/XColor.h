// XColor ("Morvellan6.XColor"): a creatable colour value. A script sets the colour text and reads the
// channels as percentages, or sets the parts and reads the text; the texts are those every canvas call
// accepts. Holds nothing but its colour (opaque black when new); no engine object.
#pragma once

#include "COM_Object/AutomationObject.h"
#include "Utilities/Params/ColorRec.h"
#include "platform/com/Dispatch.h"

// The dual interface, in the order of its dispatch ids (each property's read before its write).
struct IXColor : IDispatch {
    static constexpr IID kIID{0xB36D7C02, 0xD669, 0x44AE, {0xB9, 0x12, 0x94, 0xBF, 0x10, 0x59, 0xF7, 0x8F}};
    virtual HRESULT get_String(BSTR* outText) = 0;
    virtual HRESULT put_String(BSTR inText) = 0;
    virtual HRESULT get_Red(double* outPercent) = 0;
    virtual HRESULT put_Red(double inPercent) = 0;
    virtual HRESULT get_Green(double* outPercent) = 0;
    virtual HRESULT put_Green(double inPercent) = 0;
    virtual HRESULT get_Blue(double* outPercent) = 0;
    virtual HRESULT put_Blue(double inPercent) = 0;
    virtual HRESULT get_Alpha(double* outPercent) = 0;
    virtual HRESULT put_Alpha(double inPercent) = 0;
    virtual HRESULT get_RGB(int32_t* outColor) = 0;
    virtual HRESULT put_RGB(int32_t inColor) = 0;

protected:
    ~IXColor() = default;
};

class XColor final : public AutomationObject<XColor, IXColor> {
public:
    static constexpr CLSID kClassId{0x04ED248D, 0xEA2C, 0x480C, {0xA9, 0x4D, 0x25, 0xA4, 0xF9, 0x48, 0x17, 0xB3}};
    static constexpr std::string_view kClassHelp = "An object that describes a color";

    using AutomationObject::AutomationObject;
    static const platform::com::DispatchTable& Table();

    HRESULT get_String(BSTR* outText) override;
    HRESULT put_String(BSTR inText) override;
    HRESULT get_Red(double* outPercent) override;
    HRESULT put_Red(double inPercent) override;
    HRESULT get_Green(double* outPercent) override;
    HRESULT put_Green(double inPercent) override;
    HRESULT get_Blue(double* outPercent) override;
    HRESULT put_Blue(double inPercent) override;
    HRESULT get_Alpha(double* outPercent) override;
    HRESULT put_Alpha(double inPercent) override;
    HRESULT get_RGB(int32_t* outColor) override;
    HRESULT put_RGB(int32_t inColor) override;

    // A channel as a percentage: channel x 100 / 65280 in double precision, clamped to 0..100.
    static double GetChannelPercent(uint16_t inChannel);
    // A percentage as a channel: clamped to 0..100 (NaN counts as 0), times 0.01 held in single
    // precision, times 65535, truncated; 100 gives 65534.
    static uint16_t PercentToChannel(double inPercent);
    // Stores PercentToChannel(inPercent) in the channel; the others and the pattern flag stay.
    static void SetChannelPercent(uint16_t& ioChannel, double inPercent);
    // The high byte of red, green and blue in bits 0-7, 8-15 and 16-23.
    uint32_t ToCOLORREF() const;
    // Red, green and blue from bits 0-7, 8-15 and 16-23, each times 256; alpha 65535; not a pattern.
    void SetFromRGBBytes(uint32_t inColor);

    const ColorRec& GetColor() const { return mColor; }

private:
    HRESULT GetPercent(uint16_t inChannel, double* outPercent);
    HRESULT SetPercent(uint16_t& ioChannel, double inPercent);

    ColorRec mColor;
};
