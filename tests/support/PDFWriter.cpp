/*
 * Builds a PDF in one growing string, where an object's offset is simply the string's length when
 * its writing begins. table() turns the offsets noted by object() into cross-reference entries, so
 * the objects must be appended before it. WritePDF runs that whole sequence for a list of bodies.
 */
#include "tests/support/PDFWriter.h"

#include <cstdio>

namespace mvtest {

// The length covers inData alone, not the newline put before endstream: "abc" gives /Length 3.
std::string PDFStream(const std::string& inData, const std::string& inEntries) {
    return "<< /Length " + std::to_string(inData.size()) + (inEntries.empty() ? "" : " " + inEntries) + " >>\nstream\n" + inData +
           "\nendstream";
}

PDFWriter& PDFWriter::object(int inNumber, const std::string& inBody) {
    // Noted before appending, so it points at the first digit of the object's number.
    mOffsets[inNumber] = mBytes.size();
    mBytes += std::to_string(inNumber) + " 0 obj\n" + inBody + "\nendobj\n";
    return *this;
}

PDFWriter& PDFWriter::raw(const std::string& inBytes) {
    mBytes += inBytes;
    return *this;
}

size_t PDFWriter::offsetOf(int inNumber) const {
    const auto theFound = mOffsets.find(inNumber);
    return theFound == mOffsets.end() ? 0 : theFound->second;
}

size_t PDFWriter::table(int inCount, const std::string& inTrailer) {
    const size_t theAt = mBytes.size();
    mBytes += "xref\n0 " + std::to_string(inCount) + "\n0000000000 65535 f \n";
    for (int n = 1; n < inCount; ++n) {
        const size_t theOffset = offsetOf(n);
        char theLine[32];
        // Both forms are exactly 20 bytes long, as the format requires, so that readers can jump
        // to an entry by its number. An object right after the 9-byte default header gives
        // "0000000009 00000 n " and a newline.
        if (theOffset == 0) std::snprintf(theLine, sizeof theLine, "0000000000 00000 f \n");
        else std::snprintf(theLine, sizeof theLine, "%010zu 00000 n \n", theOffset);
        mBytes += theLine;
    }
    mBytes += "trailer\n" + inTrailer + "\nstartxref\n" + std::to_string(theAt) + "\n%%EOF\n";
    return theAt;
}

std::string WritePDF(const std::vector<std::string>& inObjects, const std::string& inTrailerEntries, const std::string& inHeader,
                     size_t* outTable) {
    PDFWriter theWriter(inHeader);
    for (size_t i = 0; i < inObjects.size(); ++i) theWriter.object(static_cast<int>(i + 1), inObjects[i]);
    // Object 0, the head of the free list, counts too: three bodies give a size of 4.
    const int theSize = static_cast<int>(inObjects.size() + 1);
    const size_t theTable = theWriter.table(
        theSize, "<< /Size " + std::to_string(theSize) + (inTrailerEntries.empty() ? "" : " " + inTrailerEntries) + " >>");
    if (outTable) *outTable = theTable;
    return theWriter.bytes();
}

}  // namespace mvtest
