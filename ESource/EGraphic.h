// EGraphic: the engine behind Graphic. It keeps the format name of the picture last set and the four
// options that steer the next SetFile or SetData (ReadImages, ReadIPTC, ReadExif, AutoRotate), and holds
// a QuickTime reference while it lives (none is usable here). Lives inside its Graphic; one call at a time.
#pragma once

#include "ESource/EObject.h"

#include <cstdint>
#include <string>
#include <string_view>

class EGraphic : public EObject {
public:
    EGraphic();
    ~EGraphic();

    // Empties the format name; the options stay.
    void Reset() { mFormat.clear(); }
    // Keeps at most 255 characters.
    void SetFormat(std::string_view inFormat) { mFormat.assign(inFormat.substr(0, 255)); }
    const std::string& GetFormat() const { return mFormat; }

    // Each option is stored as 0 or 1.
    int32_t mReadImages = 1;
    int32_t mReadIPTC = 0;
    int32_t mReadExif = 0;
    int32_t mAutoRotate = 1;

private:
    std::string mFormat;
};
