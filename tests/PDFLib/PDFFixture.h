// Small PDF files made in memory for the PDF library tests.
#pragma once

#include <string>
#include <vector>

#include "PDFLib/PDFDocInfo.h"

namespace pdftest {

// A file with the bodies as objects 1, 2, ... (each written "n 0 obj <body> endobj"), a classic
// cross-reference table and a trailer holding Size, Root 1 0 R and the extra entries.
std::string BuildPDF(const std::vector<std::string>& inObjects, const std::string& inTrailerExtra = "");

// The two-page document the oracle tests start from: a page tree with an inherited MediaBox and Rotate,
// a second page with its own boxes, two outline items, a text annotation and a form field.
std::string SampleDocument();

// The bytes written by the document.
std::string WriteDocument(PDFDocInfo& inDocument);

}  // namespace pdftest
