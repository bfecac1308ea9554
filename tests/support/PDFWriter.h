// Small PDF files for tests, written byte by byte: numbered objects, streams with their Length, a
// classic cross-reference table, the trailer and startxref.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace mvtest {

// A stream object's body: the dictionary with /Length first, then the data between the keywords.
std::string PDFStream(const std::string& inData, const std::string& inEntries = "");

// A file written in order. Objects not written before the table are listed as free.
class PDFWriter {
public:
    explicit PDFWriter(const std::string& inHeader = "%PDF-1.4\n") : mBytes(inHeader) {}

    // Appends "n 0 obj", the body and "endobj", noting the object's offset.
    PDFWriter& object(int inNumber, const std::string& inBody);
    PDFWriter& raw(const std::string& inBytes);
    // The offset of the object's last writing; 0 when it was not written.
    size_t offsetOf(int inNumber) const;
    // Appends a table of one subsection over the objects 0 .. inCount - 1, "trailer" with the
    // dictionary, startxref and %%EOF; answers the table's offset.
    size_t table(int inCount, const std::string& inTrailer);

    const std::string& bytes() const { return mBytes; }

private:
    std::string mBytes;
    std::map<int, size_t> mOffsets;  // of each object's last writing
};

// The objects numbered from 1 in order, then the table and a trailer of /Size and the extra entries.
// outTable (when given) receives the table's offset.
std::string WritePDF(const std::vector<std::string>& inObjects, const std::string& inTrailerEntries = "/Root 1 0 R",
                     const std::string& inHeader = "%PDF-1.4\n", size_t* outTable = nullptr);

}  // namespace mvtest
