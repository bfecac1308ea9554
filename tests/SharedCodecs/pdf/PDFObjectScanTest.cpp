// The damaged-file scan: which "n g obj" it takes (the newest of each number), which it leaves (not
// standing between white space, out of range, inside other words), and the trailer it offers: the
// newest naming a Root, or without any trailer keyword the newest cross-reference stream naming one.
#include <gtest/gtest.h>

#include <string>

#include "SharedCodecs/pdf/PDFObjectScan.h"

namespace {

PDFObjectScan Scan(const std::string& inText) {
    return ScanPDFObjects(reinterpret_cast<const uint8_t*>(inText.data()), inText.size());
}

// The objects found as "number generation @offset" lines.
std::string Objects(const PDFObjectScan& inScan) {
    // Entries keep the order of the scan's list, so comparing this text checks the sorting as well
    // as the contents. A scan without objects gives an empty string.
    std::string theText;
    for (const PDFScannedObject& theObject : inScan.objects)
        theText += std::to_string(theObject.number) + " " + std::to_string(theObject.generation) + " @" +
                   std::to_string(theObject.offset) + ";";
    return theText;
}

// Newest means last in the file, not highest generation: in the third case 3 0 at offset 34
// replaces the 3 1 before it. Offsets point at the first digit of the object number, so "(1 0
// obj)" is found at 1, which also shows that parentheses do not hide an object from the scan.
TEST(PDFObjectScanTest, ObjectsFoundAndLeft) {
    const struct {
        const char* text;
        const char* objects;
        const char* why;
    } kCases[] = {
        {"1 0 obj<<>>endobj\n2 0 obj 5 endobj", "1 0 @0;2 0 @18;", "objects at the start and after a line end"},
        {"%PDF\n7 3 obj\r(x)\rendobj", "7 3 @5;", "a generation and carriage returns"},
        {"3 0 obj 1 endobj 3 1 obj 2 endobj 3 0 obj 3 endobj", "3 0 @34;", "the newest definition wins"},
        {"2 0 obj 1 endobj 1 0 obj 2 endobj", "1 0 @17;2 0 @0;", "listed by number"},
        {"5 0 endobj 1 0 objx 2 0 obj(", "2 0 @20;", "endobj and words beginning with obj are no objects"},
        {"a1 0 obj 1a 0 obj x 1 0obj 1 0 obj", "1 0 @27;", "digits must stand between white space"},
        {"0 0 obj 8388608 0 obj 8388607 0 obj", "8388607 0 @22;", "numbers from 1 to the largest a file may use"},
        {"12345678901 0 obj 4 99999 obj 4 65535 obj", "4 65535 @30;", "eleven digits, a generation over 65535"},
        {"(1 0 obj) [2 0 obj]", "1 0 @1;2 0 @11;", "delimiters stand before numbers"},
        {"1 0 ob", "", "cut short"},
        {"", "", "empty"},
    };
    for (const auto& theCase : kCases)
        EXPECT_EQ(Objects(Scan(theCase.text)), theCase.objects) << theCase.why;
}

// The offset is that of the byte right after the keyword, not of the dictionary: in the second
// case the keyword starts at 24 and 31 is the line end before "<<". If no trailer names a Root in
// its own dictionary, the last one is still offered, as with offset 27 in the fourth case.
TEST(PDFObjectScanTest, TheNewestTrailerNamingARoot) {
    const struct {
        std::string text;
        int64_t trailer;   // -1: none
        // Counts the trailer keywords standing as words of their own, including those passed over
        // for lack of a Root.
        size_t trailers;
        const char* why;
    } kCases[] = {
        {"1 0 obj<<>>endobj trailer<</Root 1 0 R>>", 25, 1, "one trailer"},
        {"trailer <</Root 1 0 R>> trailer\n<</Root 2 0 R /Prev 0>>", 31, 2, "the newest of two"},
        {"trailer <</Root 1 0 R>> trailer <</Size 3>>", 7, 2, "the newest without a Root is passed over"},
        {"trailer <</Size 3>> trailer <</Info <</Root 1 0 R>> /T (/Root) /H </Root>>>", 27, 2,
         "a Root only in a nested dictionary, a string or hexadecimal text is none: the newest is offered"},
        {"trailer %c\n<</ID [<ab>] %/Root\n/Root 1 0 R>>", 7, 1, "comments skipped"},
        {"trailer <</Root 1 0 R", 7, 1, "an unclosed dictionary"},
        {"mytrailer <</Root 1 0 R>> trailers", -1, 0, "trailer inside a word"},
    };
    for (const auto& theCase : kCases) {
        const PDFObjectScan theScan = Scan(theCase.text);
        EXPECT_EQ(theScan.trailer, theCase.trailer) << theCase.why;
        EXPECT_EQ(theScan.trailers.size(), theCase.trailers) << theCase.why;
        // None of these texts holds a cross-reference stream, so the fallback has to stay at none,
        // even where no trailer is found.
        EXPECT_EQ(theScan.xrefStream, -1) << theCase.why;
    }
}

// Unlike a trailer's, this offset is where the object's number begins: 31 in the first case is the
// "9". Offset 0 is therefore a valid answer, and only -1 means none. The last case shows that a
// trailer keyword turns the search off even when its dictionary has no Root, although the stream
// after it names one.
TEST(PDFObjectScanTest, CrossReferenceStreamsWithoutTrailers) {
    const struct {
        std::string text;
        int64_t xrefStream;
        const char* why;
    } kCases[] = {
        {"1 0 obj<</Type/Catalog>>endobj\n9 0 obj\n<< /Type /XRef /Root 1 0 R /Size 10 >>\nstream\nxx\nendstream",
         31, "an xref stream holding Root"},
        {"9 0 obj<</Type/XRef/Root 1 0 R>>stream\nendstream 12 0 obj <</Type /XRef /Size 3 /Root 1 0 R /Prev 0>>",
         49, "the newest"},
        {"9 0 obj<</Type/XRef/Root 1 0 R>>stream\nendstream 12 0 obj <</Type /XRef /Size 3>>", 0,
         "the newest without a Root is passed over"},
        {"4 0 obj <</Type/ObjStm /Extends <</Root 1 0 R>> /X /XRef>>", -1, "Root nested in another stream"},
        {"4 0 obj <</Root 1 0 R>>", -1, "no XRef type"},
        {"4 0 obj <</Type/XRef 5 0 obj /Root 1 0 R>>", -1, "a dictionary read no further than the next object"},
        {"trailer <</Size 1>> 9 0 obj<</Type/XRef/Root 1 0 R>>", -1, "only looked for without trailers"},
    };
    for (const auto& theCase : kCases)
        EXPECT_EQ(Scan(theCase.text).xrefStream, theCase.xrefStream) << theCase.why;
}

// The length claims 100 bytes, so the null pointer itself has to be checked before anything is
// read; the answer is the same as for an empty file.
TEST(PDFObjectScanTest, NoDataScansEmpty) {
    const PDFObjectScan theScan = ScanPDFObjects(nullptr, 100);
    EXPECT_TRUE(theScan.objects.empty());
    EXPECT_EQ(theScan.trailer, -1);
}

}  // namespace
