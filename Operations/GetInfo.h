// GetInfo ("GetInfo:"): answers a question about the canvas. "selectionrect" gives the bounds of the
// selection (the pixels whose alpha is not 0) of a 32-bit canvas, or the whole canvas at other depths,
// as "left,top,right,bottom"; "palette" gives the colour table as red, green, blue bytes per entry. Any
// other kind answers nothing and reports nothing. Kinds compare without regard to case.
#pragma once

#include "Operations/Operation.h"

#include <cstdint>
#include <string>
#include <vector>

class GetInfo final : public Operation {
public:
    explicit GetInfo(std::unique_ptr<Params> inParams);

    // Stores the kind and logs it as "Type".
    void SetType(const std::string& inType);

    bool HasTextResult() const { return mHasText; }
    bool HasPaletteResult() const { return mHasPalette; }
    const std::string& GetText() const { return mText; }
    const std::vector<uint8_t>& GetPalette() const { return mPalette; }

    // The smallest rectangle holding every pixel whose alpha is not 0; (0,0,0,0) for none or when the
    // pixels cannot be locked. A 32-bit canvas only.
    static IntRect AlphaBounds(Bitmap& inCanvas);

protected:
    int32_t Do(Bitmap& inCanvas) override;

private:
    std::string mType;
    bool mHasText = false;
    bool mHasPalette = false;
    std::string mText;
    std::vector<uint8_t> mPalette;
};
