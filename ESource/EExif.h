// EExif: the engine behind GraphicExif. It keeps a copy of the last Exif block loaded, reads it with the
// Exif reader into records by key (ascending key is the order of every list and text), finds records
// by name and writes the records as RDF/XML.
//
// Lives inside its GraphicExif and serves its calls, one at a time.
#pragma once

#include "ESource/EObject.h"
#include "Graphics/Metadata/ExifRecord.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

class EExif : public EObject {
public:
    // Removes every record; then, with data, copies and reads the block. A damaged block yields the
    // records that could be read; the reader's sentences go to an error text nothing reports.
    void Load(const uint8_t* inData, size_t inLength);
    const ExifRecordMap& GetRecords() const { return mRecords; }
    // The first record in key order whose name equals inName without regard to ASCII case; null when none.
    const ExifRecord* FindRecord(std::string_view inName) const;
    // The RDF/XML text of the records, dated inNow (UTC). Names and values are written with the XML
    // characters &, < and > escaped, so a picture's metadata cannot add markup.
    std::string GetXml(std::time_t inNow) const;
    // A text no operation fills: empty for every picture.
    const std::string& GetText() const { return mText; }

private:
    std::vector<uint8_t> mBlock;
    std::string mText;
    std::string mReaderErrors;
    ExifRecordMap mRecords;
};
