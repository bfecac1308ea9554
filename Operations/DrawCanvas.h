// DrawCanvas ("Draw Canvas:"): draws another picture, given by the handle of its bitmap or of its
// memory device context (another canvas's Image), onto the canvas through the placement of the
// parameters: resampled by IPLWarp when "ipl", the copy mode, the setting IPLTransform and a 32-bit
// picture allow it and the placement moves or resizes the picture, else by the transformed copy. An
// empty canvas takes the picture's size first. The handle is a number from a script:
// it is looked up in the handle table and anything but a bitmap or a memory device context is refused.
#pragma once

#include "Operations/Operation.h"

#include <cstdint>

class DrawCanvas : public Operation {
public:
    explicit DrawCanvas(std::unique_ptr<Params> inParams);

    // Keeps the handle and logs it as "0x%08lx" under "Image(HBITMAP)" or "Image(Memory HDC)"; any
    // other handle is logged as "Image" with the error "Unable to understand image provided".
    void SetImage(uint32_t inImage);

protected:
    DrawCanvas(const char* inName, std::unique_ptr<Params> inParams);
    int32_t Do(Bitmap& inCanvas) override;

    uint32_t mImage = 0;
};
