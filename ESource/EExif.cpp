/*
 * Copies an Exif block, has the reader turn the copy into keyed records, and answers lookups and
 * an XML rendering from those records. Load replaces the block and the records together, so a
 * lookup or rendering describes the latest block, or nothing when that load was refused. The
 * rendering is built afresh at each call from the time it is given.
 */
#include "ESource/EExif.h"

#include "Graphics/Metadata/ExifReader.h"
#include "Utilities/Params/ValueText.h"

#include <limits>

namespace {

// Each input character is examined once and the output is not scanned again, so an ampersand
// written here is not escaped twice: a<b&c becomes a&lt;b&amp;c.
void AppendEscaped(std::string& ioText, std::string_view inValue) {
    for (const char theChar : inValue) {
        switch (theChar) {
            case '&': ioText += "&amp;"; break;
            case '<': ioText += "&lt;"; break;
            case '>': ioText += "&gt;"; break;
            default: ioText += theChar; break;
        }
    }
}

}  // namespace

void EExif::Load(const uint8_t* inData, size_t inLength) {
    mRecords.clear();
    mReaderErrors.clear();
    // The reader takes a 32-bit length, so a longer block is refused rather than cut by the cast.
    // The records are already gone by then.
    if (!inData || inLength > std::numeric_limits<uint32_t>::max()) {
        mBlock.clear();
        return;
    }
    mBlock.assign(inData, inData + inLength);
    ExifReader theReader(mReaderErrors);
    theReader.Parse(mBlock.data(), uint32_t(mBlock.size()));
    theReader.CopyRecords(mRecords);
}

// Scans the whole map because it is ordered by key, not by name. The pointer refers into mRecords,
// so the next Load makes it dangle.
const ExifRecord* EExif::FindRecord(std::string_view inName) const {
    for (const auto& [theKey, theRecord] : mRecords)
        if (EqualsNoCase(theRecord.name, inName)) return &theRecord;
    return nullptr;
}

std::string EExif::GetXml(std::time_t inNow) const {
    std::string theXml =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\""
        " xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
        " xmlns:exif=\"http://ns.adobe.com/exif/1.0/#\">\n"
        "<rdf:Description>\n";
    // With a four-digit year the text takes 20 characters and a NUL, which fits.
    char theDate[32] = {};
    std::tm theTime{};
    gmtime_r(&inNow, &theTime);
    std::strftime(theDate, sizeof theDate, "%Y-%m-%dT%H-%M-%SZ", &theTime);
    theXml += "<dc:date>";
    theXml += theDate;
    theXml += "</dc:date>\n<dc:type>image</dc:type>\n<dc:format>image/jpeg</dc:format>\n<dc:source>Photo</dc:source>\n";
    for (const auto& [theKey, theRecord] : mRecords) {
        theXml += "    <exif:";
        AppendEscaped(theXml, theRecord.name);
        theXml += '>';
        AppendEscaped(theXml, theRecord.value);
        theXml += "</exif:";
        AppendEscaped(theXml, theRecord.name);
        theXml += ">\n";
    }
    theXml += "</rdf:Description>\n</rdf:RDF>\n";
    return theXml;
}
