/*
 * Writes the smaller x and y first whichever corners are stored: (10, 50) and (2, 8) come out in
 * the order 2, 8, 10, 50.
 */
#include "PDFLib/PDFRect.h"

#include "PDFLib/PDFBase.h"

#include <algorithm>

std::string PDFRect::GetText() const {
    char theNumbers[4][32];
    FormatPDFReal(std::min(x1, x2), theNumbers[0]);
    FormatPDFReal(std::min(y1, y2), theNumbers[1]);
    FormatPDFReal(std::max(x1, x2), theNumbers[2]);
    FormatPDFReal(std::max(y1, y2), theNumbers[3]);
    return std::string(theNumbers[0]) + " " + theNumbers[1] + " " + theNumbers[2] + " " + theNumbers[3];
}
