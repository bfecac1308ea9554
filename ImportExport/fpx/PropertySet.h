// An OLE property set stream (one section): the property values of a storage in a structured
// storage file, serialised in the stream format with its header, section offsets and values padded
// to four bytes. Every set starts with the code-page property (1252). A plain value; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class PropertySet {
public:
    // The 16 bytes of a GUID in file order (Data1, Data2 and Data3 little-endian).
    using Guid = std::vector<uint8_t>;
    static Guid MakeGuid(uint32_t inData1, uint16_t inData2, uint16_t inData3, const uint8_t (&inData4)[8]);

    PropertySet();

    void AddUI4(uint32_t inId, uint32_t inValue);
    void AddR4(uint32_t inId, float inValue);
    void AddText(uint32_t inId, const std::string& inText);  // VT_LPSTR
    void AddBlob(uint32_t inId, const std::vector<uint8_t>& inBytes);
    void AddUI4Vector(uint32_t inId, const std::vector<uint32_t>& inValues);

    // The stream's bytes for the section's format id.
    std::vector<uint8_t> Serialize(const Guid& inFormatId) const;

private:
    struct Property {
        uint32_t id;
        std::vector<uint8_t> value;  // type word and value, padded
    };
    std::vector<Property> mProperties;
};
