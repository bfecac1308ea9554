// One Exif entry as the Exif reader hands it out: the tag, its name, its value as text and its raw value
// bytes. Names are ASCII; value texts are single-byte Windows-1252 texts. The data pointer points into
// the caller's copy of the Exif block, which must outlive the record. Copied by value.
#pragma once

#include <cstdint>
#include <map>
#include <string>

struct ExifRecord {
    uint16_t tag = 0;               // the key's low half
    std::string name;
    std::string value;
    const uint8_t* data = nullptr;  // the value bytes as they stand in the block, in its byte order
    uint32_t length = 0;            // bytes at data
};

// Records by key: the tag for image directories, tag + 0x10000 for the Exif and interoperability
// directories, tag + 0x20000 for GPS, tag + 0x80000 for the Olympus and tag + 0x100000 for the Canon
// maker note. Ascending keys are the order every list of records follows.
using ExifRecordMap = std::map<int32_t, ExifRecord>;
