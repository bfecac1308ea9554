// IPTC-NAA records and Photoshop image resources: naming datasets, finding a resource in a resource
// block, reading the resolution resource, walking the datasets of an IPTC block, building an IPTC
// block and a one-resource APP13 payload, and replacing one resource of a block.
//
// Readers take a byte source over the caller's data and never read past it: a walk that runs out of
// bytes ends with the results described below, never a throw. Builders answer new buffers whose sizes
// are computed in size_t. No state: any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class ByteSource;
class MemSource;

inline constexpr uint16_t kIPTCResourceId = 0x0404;
inline constexpr uint16_t kResolutionResourceId = 0x03ED;
// The longest value the standard dataset form holds (a two-byte length below 0x8000); longer values take
// the extended form, whose length field is 0x8004 followed by a four-byte length.
inline constexpr size_t kMaxStandardIPTCDataSet = 0x7FFF;

// The coded character set dataset of the envelope record: the character set of the texts of the set.
inline constexpr int32_t kIPTCCharsetRecord = 1, kIPTCCharsetDataSet = 90;
// Its value declaring UTF-8.
inline constexpr uint8_t kIPTCUtf8Declaration[] = {0x1B, '%', 'G'};

// What a coded character set value declares, read from its ISO 2022 escape sequences: UTF-8 (ESC % G, or
// ESC % / G, H or I); a single-byte set, as the code page that converts it: an ISO 8859 set designated as
// a 96-character set (ESC - F, ESC . F or ESC / F, the final byte naming it: A for ISO 8859-1, L for
// ISO 8859-5 ...), or ASCII alone (ESC ( B); or a set this reader does not know (anything else, a value
// without an escape sequence included).
struct IPTCCharset {
    enum Kind { kUndeclared, kUtf8, kSingleByte, kUnknown };
    Kind kind = kUndeclared;
    uint32_t codePage = 0;  // kSingleByte: 20127 ASCII, 28591 .. 28606 ISO 8859-1 .. 16
    friend bool operator==(const IPTCCharset&, const IPTCCharset&) = default;
};
IPTCCharset ReadIPTCCharset(std::span<const uint8_t> inValue);
// Whether the dataset holds a text, which a character set applies to: record 2 except its version and the
// preview's format, version and data (0, 200, 201, 202), and the texts of the envelope record (1:5, 30,
// 40, 50, 60, 70, 80, 100). Numbers, object data and the other records are bytes.
bool IsIPTCTextDataSet(int32_t inRecord, int32_t inDataSet);

// The name of a dataset: the table's name for record 2, empty for other records and unnamed datasets.
const char* IPTCDataSetName(int32_t inRecord, int32_t inDataSet);

// Reads a dataset key: "r:d" (a one-digit record from 1, a dataset from 0 to 255, the whole key under 256
// characters) or a record-2 dataset name compared without regard to case. False, with zeros and an empty
// name, when it is neither (a dataset beyond 255 included: a byte cannot hold it).
bool ParseIPTCField(std::string_view inKey, int32_t& outRecord, int32_t& outDataSet, std::string& outName);

// Four bytes big-endian; -1 when any is missing.
int32_t ReadBE32(ByteSource& inSource);
// A length byte (the text's length modulo 256) and that many bytes of the text.
void WritePascalString(std::vector<uint8_t>& ioBuffer, std::string_view inText);

// Scans the resource block from its start for the "8BIM" resource inId and points outSource at its data
// in place (no copy); a resource whose data runs past the block gives what is there. outSource stays
// empty when the resource is absent. Answers the number of other resources passed.
int32_t FindPhotoshopResource(ByteSource& inBlock, int32_t inId, MemSource& outSource);
// The horizontal and vertical resolution of resource 0x03ED; 72 when the data is shorter than 16
// bytes or a value is 0.
void ReadPhotoshopResolution(ByteSource& inResource, double& outHorizontal, double& outVertical);

// Called once per dataset with its record, dataset number, name and value bytes (inside the block).
using IPTCDataSetProc = std::function<void(int32_t inRecord, int32_t inDataSet, const char* inName,
                                           const uint8_t* inData, uint32_t inLength)>;
// Walks the datasets of an IPTC block, standard and extended. Bytes before the first dataset are skipped.
// Answers the number of datasets delivered when the block ends cleanly between datasets, 0 at an extended
// length field of no or more than four bytes, -1 at any other damage (a stray byte after the first
// dataset, data running past the end); datasets delivered before a stop stay delivered.
int32_t EnumIPTCDataSets(ByteSource& inBlock, const IPTCDataSetProc& inProc);

struct IPTCItemView {
    int32_t record = 0;
    int32_t dataSet = 0;
    const uint8_t* data = nullptr;
    size_t length = 0;
};
// The IPTC block of the items: records in ascending number up to 100, each opened by its Record Version
// dataset (value 4) and followed by its items in order, each in the standard form up to
// kMaxStandardIPTCDataSet bytes and in the extended form beyond. Items of dataset 0 or of records above
// 100 are left out; records without items get no version dataset. A value's length must fit 32 bits.
std::vector<uint8_t> BuildIPTCBlock(std::span<const IPTCItemView> inItems);
// "Photoshop 3.0" and its NUL, then one "8BIM" resource holding the data, padded to even offsets.
std::vector<uint8_t> BuildPhotoshopResource(uint16_t inId, std::string_view inName, std::span<const uint8_t> inData);
// The resource block (resources without the "Photoshop 3.0" header) with the first resource inId replaced
// by one holding inData, named inName, and any further resource inId left out; without one, the new
// resource goes first. Every other byte of the block is kept in its order. The data must fit 32 bits.
std::vector<uint8_t> ReplacePhotoshopResource(std::span<const uint8_t> inBlock, uint16_t inId, std::string_view inName,
                                              std::span<const uint8_t> inData);
