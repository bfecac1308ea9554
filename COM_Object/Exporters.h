// Exporters ("Morvellan6.Exporters"): "A collection object that contains the names of all the QuickTime
// Graphics Exporters currently available": the graphics exporters Gestalt lists.
#pragma once

#include "COM_Object/NameCollection.h"

struct IExporters : IDispatch {
    static constexpr IID kIID{0xF31C10ED, 0x6C0E, 0x42BA, {0xA3, 0x5F, 0x74, 0xFB, 0x70, 0xA5, 0x8D, 0x78}};
    virtual HRESULT get__NewEnum(IUnknown** outEnum) = 0;
    virtual HRESULT get_Item(int32_t inIndex, VARIANT* outName) = 0;
    virtual HRESULT get_Count(int32_t* outCount) = 0;

protected:
    ~IExporters() = default;
};

class Exporters final : public NameCollection<Exporters, IExporters> {
public:
    static constexpr CLSID kClassId{0x38C9019B, 0x6569, 0x4217, {0xAA, 0x64, 0x07, 0x26, 0x86, 0x16, 0x8D, 0xDF}};
    static constexpr std::string_view kClassHelp =
        "A collection object that contains the names of all the QuickTime Graphics Exporters currently available";
    static constexpr std::string_view kItemHelp = "Returns a particular QuickTime Graphic Exporter referenced by index";
    static constexpr std::string_view kCountHelp = "The number of QuickTime Graphic Exporters available";
    using NameCollection::NameCollection;
};
