// GSImporter: the import module "PS". Draws a PostScript, EPS or PDF page into a Bitmap through
// Ghostscript: at twice the resolution and averaged down when anti-aliasing is asked for, rotated PDF
// pages upright at their displayed size, PostScript through the CMYK simulation unless another colour
// space is asked for. Sets `recognized` for PDF and for PostScript that is not EPS. One attempt, one
// thread; the renderer and its BMP go with the importer.
#pragma once

#include "ImportExport/eps/EPSFImporter.h"
#include "ImportExport/ghostscript/GSRenderer.h"

class GSImporter : public EPSFImporter {
public:
    // Measures once a source opens ("Not a valid image." and the empty rectangle for anything else), at
    // the page, resolution, anti-aliasing, time-out and pixel limit of the target's draw.
    IntRect GetNaturalRect() override;
    // The outcome is in the importer's ErrorList.
    void Draw(Bitmap* inTarget, Params* inParams) override;

private:
    GSRenderer mRenderer;
    bool mOpened = false;
};
