// SetChannel ("Set Channel:"): replaces one channel (red, green, blue or alpha) of every canvas pixel
// with the grey level (r + g + b) / 3 of another picture, given by handle as for DrawCanvas. A picture
// of the canvas's size at 32 bits is read directly; any other is first scaled to the canvas size
// through an 8-bit copy. Nothing happens while the canvas has no pixels.
#pragma once

#include "Operations/DrawCanvas.h"
#include "Utilities/Params/Keywords.h"
#include "platform/gdi/GdiHandles.h"
#include "platform/gdi/GdiRecords.h"

#include <string_view>

class SetChannel final : public DrawCanvas {
public:
    explicit SetChannel(std::unique_ptr<Params> inParams);

    // "red", "green", "blue" or "alpha"; any other name adds "Unable to understand channel.". Logged
    // as "Channel".
    void SetChannelName(std::string_view inName);

protected:
    int32_t Do(Bitmap& inCanvas) override;

private:
    // The picture's rectangle scaled onto the canvas through an 8-bit copy; a Windows error or 0.
    int32_t SetChannelFromImage(Bitmap& inCanvas, platform::gdi::HDC inPicture, const IntRect& inSource);
    // A 32-bit picture of the canvas's size, read directly; a Windows error or 0.
    int32_t SetChannelFromDIB(Bitmap& inCanvas, const platform::gdi::DIBSECTION& inPicture);

    ColorChannel mChannel = ColorChannel::kRed;
};
