// GraphicIPTC ("Morvellan6.GraphicIPTC"): "Data processor for the IPTC-NAA Information Interchange Model
// Version 4". The IPTC datasets of a picture as an ordered list of IPTCItem objects: loaded from the
// Photoshop resource 0x0404 found anywhere in the given bytes or file, read and changed by key (r:d or a
// record-2 dataset name), and embedded into JPEG pictures. Created by scripts, or the IPTC child of a
// Graphic. No engine object: its methods report their own errors.
#pragma once

#include "COM_Object/AutomationObject.h"
#include "COM_Object/IPTCItem.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Dispatch.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class ByteSource;

struct IGraphicIPTC : IDispatch {
    static constexpr IID kIID{0xF861C6F7, 0x6529, 0x410A, {0xB4, 0xCD, 0x4E, 0x60, 0xFB, 0x95, 0xDB, 0x8D}};
    virtual HRESULT get__NewEnum(IUnknown** outEnum) = 0;
    virtual HRESULT get_Item(VARIANT inIndex, IDispatch** outItem) = 0;
    virtual HRESULT get_Count(int32_t* outCount) = 0;
    virtual HRESULT SetData(VARIANT inData) = 0;
    virtual HRESULT SetFile(BSTR inPath) = 0;
    virtual HRESULT Add(BSTR inField, VARIANT_BOOL inReplace, IDispatch** outItem) = 0;
    virtual HRESULT Delete(BSTR inField) = 0;
    virtual HRESULT Embed(VARIANT inImage, VARIANT* outNewImage) = 0;
    virtual HRESULT Value(BSTR inIndex, BSTR* outValue) = 0;
    virtual HRESULT Values(BSTR inIndex, BSTR inDelimiter, BSTR* outValues) = 0;

protected:
    ~IGraphicIPTC() = default;
};

class GraphicIPTC final : public AutomationObject<GraphicIPTC, IGraphicIPTC> {
public:
    static constexpr CLSID kClassId{0xBECA5D47, 0x83BF, 0x46F7, {0x9B, 0x7D, 0xEA, 0xA9, 0x27, 0x1A, 0x79, 0xBC}};
    static constexpr std::string_view kClassHelp =
        "Data processor for the IPTC-NAA Information Interchange Model Version 4";

    using AutomationObject::AutomationObject;
    static const platform::com::DispatchTable& Table();

    // The Graphic's load: the items of the data (null or empty empties the list). Throws std::bad_alloc
    // when an item cannot be made.
    void Load(const uint8_t* inData, size_t inLength);

    HRESULT get__NewEnum(IUnknown** outEnum) override;
    // A position from 1 ("IPTC index out of range"), or the first item matching a key ("IPTC name not
    // found").
    HRESULT get_Item(VARIANT inIndex, IDispatch** outItem) override;
    HRESULT get_Count(int32_t* outCount) override;
    // Loads from a byte array; "Unable to access data" with the access error for anything else, and the
    // items stay as they were.
    HRESULT SetData(VARIANT inData) override;
    // Loads from a file; "Unable to access file" with 0x80040000 | the Windows error when it cannot be
    // opened, and the items stay as they were.
    HRESULT SetFile(BSTR inPath) override;
    // Appends an empty item for the key (after deleting the items matching it when inReplace is true);
    // "IPTC name not found" when the text is not a key.
    HRESULT Add(BSTR inField, VARIANT_BOOL inReplace, IDispatch** outItem) override;
    // Removes every item matching the key; a text that is not a key removes nothing.
    HRESULT Delete(BSTR inField) override;
    // Embeds the items into a JPEG given as a byte array (the result is a new array) or as a path (the file
    // is replaced by a new one written beside it, and the result is the path). The items replace the IPTC
    // resource of the picture's Photoshop resources, whose other resources are kept (IPTCEmbedding.h). The
    // set is written so that other readers read its texts as a script does: kept in its character set while
    // the script's texts fit it (Windows-1252 for undeclared Latin texts, ASCII for a declared ISO 8859
    // set), else converted whole to UTF-8 and declared so (1:90); a text beyond ASCII under a declaration
    // not known here is refused. Data that is not a JPEG and an IPTC block of 2 GiB or more are refused;
    // the set itself is not changed.
    HRESULT Embed(VARIANT inImage, VARIANT* outNewImage) override;
    // The text of the first item matching the key; empty when none does.
    HRESULT Value(BSTR inIndex, BSTR* outValue) override;
    // The texts of every matching item joined by the delimiter; empty when none matches.
    HRESULT Values(BSTR inIndex, BSTR inDelimiter, BSTR* outValues) override;

private:
    // The items of the IPTC resource in the data: among a JPEG picture's joined Photoshop APP13 resources,
    // else the first found anywhere in the data.
    void ReadStream(ByteSource& inSource);
    // Removes the items matching the key; false when the text is not a key.
    bool DeleteMatching(std::string_view inKey);

    std::vector<platform::com::ComPtr<IPTCItem>> mItemList;
};
