// Finds the objects of a PDF file whose cross-reference data is unusable, by scanning its bytes for
// "n g obj" and for trailers. Only the bytes are looked at: the reader that asks parses what it finds.
// Work is linear in the buffer's length, memory in the number of objects found. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct PDFScannedObject {
    int32_t number;
    int32_t generation;
    int64_t offset;  // of the object number's first digit
};

struct PDFObjectScan {
    // Ascending by number; of the definitions of one number the last in the file (the newest) alone.
    std::vector<PDFScannedObject> objects;
    // Just past each "trailer" keyword, in file order.
    std::vector<int64_t> trailers;
    // Just past the newest "trailer" keyword whose dictionary names a Root (else the newest of all), or -1.
    int64_t trailer = -1;
    // Where the newest cross-reference stream object whose dictionary names a Root starts ("n g obj"),
    // or -1: the trailer of a file written with cross-reference streams only. Looked for only when the
    // file has no "trailer" keyword.
    int64_t xrefStream = -1;
};

// Object numbers above this are not taken (the largest a PDF file may use).
constexpr int32_t kMaxScannedObjectNumber = 8388607;

PDFObjectScan ScanPDFObjects(const uint8_t* inData, size_t inLength);

// Whether "n g obj" for the number and generation (white space allowed before it) starts at the offset.
bool PDFObjectStartsAt(const uint8_t* inData, size_t inLength, int64_t inOffset, int32_t inNumber, int32_t inGeneration);

// Of the scan's objects, the newest (in file order) whose dictionary names Catalog at its top level:
// the document's root when no trailer can be read. False when there is none. Linear in the buffer.
bool FindPDFCatalog(const uint8_t* inData, size_t inLength, const PDFObjectScan& inScan, PDFScannedObject& outCatalog);
