// EPSFPreviewImporter: the import module "EPSF". Draws the preview an EPS file carries instead of its
// PostScript: the Windows metafile or the TIFF of a DOS EPS file, else the PICT resource 256 of a
// Macintosh file, each through the general drawing code into the file's bounding box. Sets
// `recognized` for every EPS file. One attempt, one thread.
#pragma once

#include "ImportExport/eps/EPSFImporter.h"

#include <memory>

class EPSFStream;

class EPSFPreviewImporter : public EPSFImporter {
public:
    EPSFPreviewImporter();
    ~EPSFPreviewImporter() override;

    // The bounding box when the file is EPS with a preview; else the empty rectangle with "Not a valid
    // image." or "EPSF does not contain preview.".
    IntRect GetBounds() override;
    IntRect GetNaturalRect() override;
    void Draw(Bitmap* inTarget, Params* inParams) override;

private:
    EPSFStream& Stream();
    void DrawPICT(Bitmap& ioTarget, std::span<const uint8_t> inFork, const IntRect& inRect, const Params& inParams);
    // Draws the bytes as a picture of the type into the rectangle, through the target's drawing route.
    void DrawPreviewData(Bitmap& ioTarget, std::span<const uint8_t> inData, const IntRect& inRect,
                         const char* inType, const Params& inParams);

    std::unique_ptr<EPSFStream> mStream;
};
