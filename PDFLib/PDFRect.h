// A rectangle of a PDF document: two corners, in points.
#pragma once

#include <string>

class PDFRect {
public:
    virtual ~PDFRect() = default;
    // "x y x y" of the normalised rectangle, numbers as PDF reals.
    std::string GetText() const;

    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
};
