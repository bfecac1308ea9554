/*
 * Puts PDF text together in memory with a cross-reference table whose offsets are measured as the
 * text grows, and turns a document back into bytes, so that a test can build, change and write a
 * file without touching the disk.
 */
#include "tests/PDFLib/PDFFixture.h"

#include "PDFLib/PDFStream.h"

namespace pdftest {

std::string BuildPDF(const std::vector<std::string>& inObjects, const std::string& inTrailerExtra) {
    std::string theFile = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> theOffsets;
    for (size_t i = 0; i < inObjects.size(); ++i) {
        // The offset is taken before the object is appended, so it points at the object's number.
        // The first one is 15, just after the two header lines.
        theOffsets.push_back(theFile.size());
        theFile += std::to_string(i + 1) + " 0 obj\n" + inObjects[i] + "\nendobj\n";
    }
    const size_t theXRef = theFile.size();
    theFile += "xref\n0 " + std::to_string(inObjects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t theOffset : theOffsets) {
        char theLine[32];
        // A classic entry is exactly 20 bytes, so the space before the line feed counts: 10 + 1 +
        // 5 + 1 + 1 + 2.
        std::snprintf(theLine, sizeof theLine, "%010zu 00000 n \n", theOffset);
        theFile += theLine;
    }
    theFile += "trailer\n<< /Size " + std::to_string(inObjects.size() + 1) + " /Root 1 0 R " + inTrailerExtra +
               " >>\nstartxref\n" + std::to_string(theXRef) + "\n%%EOF\n";
    return theFile;
}

std::string SampleDocument() {
    // The stream's Length of 18 is 17 bytes of operators and the line feed before endstream. The
    // second title is UTF-16BE with a byte order mark and reads as U+03A9.
    return BuildPDF({
        "<< /Type /Catalog /Pages 2 0 R /Outlines 7 0 R /AcroForm << /Fields [10 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792] /Rotate 90 >>",
        "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Annots [6 0 R 10 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /CropBox [10 10 290 390] /Rotate 0 /Contents 5 0 R >>",
        "<< /Length 18 >>\nstream\n0 0 m 100 100 l S\nendstream",
        "<< /Type /Annot /Subtype /Text /Rect [10 10 50 50] /Contents (Note \\(one\\)) >>",
        "<< /Type /Outlines /First 8 0 R /Last 9 0 R /Count 2 >>",
        "<< /Title (First) /Parent 7 0 R /Next 9 0 R /Dest [3 0 R /Fit] >>",
        "<< /Title <FEFF03A9> /Parent 7 0 R /Prev 8 0 R /Dest [4 0 R /Fit] >>",
        "<< /FT /Tx /T (name) /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /P 3 0 R >>",
    });
}

std::string WriteDocument(PDFDocInfo& inDocument) {
    PDFMemStream theStream;
    // A failed write gives an empty string.
    if (!inDocument.Write(theStream))
        return {};
    return std::string(reinterpret_cast<const char*>(theStream.GetData()), static_cast<size_t>(theStream.GetLength()));
}

}  // namespace pdftest
