// Fonts ("Morvellan6.Fonts"): "A collection object that contains the names of all the fonts currently
// available", as Gestalt lists them for its text charset.
#pragma once

#include "COM_Object/NameCollection.h"

struct IFonts : IDispatch {
    static constexpr IID kIID{0x35FD22FB, 0xB07E, 0x4EB4, {0xB7, 0x04, 0x36, 0x07, 0xCD, 0x27, 0x41, 0xCA}};
    virtual HRESULT get__NewEnum(IUnknown** outEnum) = 0;
    virtual HRESULT get_Item(int32_t inIndex, VARIANT* outName) = 0;
    virtual HRESULT get_Count(int32_t* outCount) = 0;

protected:
    ~IFonts() = default;
};

class Fonts final : public NameCollection<Fonts, IFonts> {
public:
    static constexpr CLSID kClassId{0xB413380F, 0x5377, 0x435C, {0xAC, 0xF9, 0xED, 0xB2, 0x67, 0x1F, 0x9A, 0xE4}};
    static constexpr std::string_view kClassHelp =
        "A collection object that contains the names of all the fonts currently available";
    static constexpr std::string_view kItemHelp = "Returns a particular Font referenced by index";
    static constexpr std::string_view kCountHelp = "The number of Fonts available";
    using NameCollection::NameCollection;
};
