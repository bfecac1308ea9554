// EraseCanvas ("Erase Canvas:"): brings the canvas to its recorded size and depth and paints it all
// with its background colour.
#pragma once

#include "Operations/Operation.h"

class EraseCanvas final : public Operation {
public:
    explicit EraseCanvas(std::unique_ptr<Params> inParams);

protected:
    // Bitmap::Clear; its error becomes the list's Windows code.
    int32_t Do(Bitmap& inCanvas) override;
};
