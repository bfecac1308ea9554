// InvertCanvas ("Invert Canvas:"): inverts red, green and blue of every pixel (the colour-table entries
// of a canvas of 8 bits or fewer); alpha is kept.
#pragma once

#include "Operations/Operation.h"

class InvertCanvas final : public Operation {
public:
    explicit InvertCanvas(std::unique_ptr<Params> inParams);

protected:
    // Bitmap::Invert; its error becomes the list's Windows code.
    int32_t Do(Bitmap& inCanvas) override;
};
