// Select ("Select:"): builds a selection in the alpha channel of the 32-bit canvas. Each pixel's new
// value (255 selected, 0 not) is combined with its present alpha by the "mode": replaced (copy), added,
// subtracted or intersected, so that selections can be built up. Types: "color" (the pixels within the
// tolerance of the key colour), "notcolor" (the others), "all", "none".
#pragma once

#include "Operations/Operation.h"
#include "Utilities/Params/Keywords.h"

#include <cstdint>
#include <string>

class Select final : public Operation {
public:
    explicit Select(std::unique_ptr<Params> inParams);

    // Sets the "selectiontype" key and logs it as "Type".
    void SetType(const std::string& inType);

    // The alpha that a pixel with alpha inOld gets for the new value under the mode; inLevel is the
    // limit of the pinned modes. Always 0..255.
    static int32_t Combine(int32_t inOld, int32_t inNew, CombineMode inMode, int32_t inLevel);

protected:
    int32_t Do(Bitmap& inCanvas) override;

private:
    // Makes the canvas 32-bit and, without a size, 256 x 256; 0 or the Windows error.
    int32_t EnsureCanvas(Bitmap& inCanvas);
    void SelectByColor(Bitmap& inCanvas, int32_t inRed, int32_t inGreen, int32_t inBlue, int32_t inTolerance,
                       bool inInverted);
    void SelectAll(Bitmap& inCanvas, int32_t inValue);
};
