// What the GDI+ module hands the library for a picture. The library misreads pictures the other readers
// take, so those are rewritten first, from their bytes alone and within their size:
// - an icon: the library decodes the directory's last image and no PNG image; it gets the largest image
//   (the most colours among equals), a PNG image as the PNG itself, an image of 256 pixels a side (which
//   the directory writes 0) as a PNG of its pixels and their alpha (passed over when not of plain
//   pixels), any other as a one-image icon;
// - a palette shorter than the pixels' indices may reach (the library reads past it): a BMP's or icon
//   image's padded with its first colour to the depth's 2, 16 or 256 entries, a GIF's colour tables to
//   256, as the other readers show indices beyond a palette;
// - a BMP of 16 or 32 bits with colour masks (which the library misreads): a one-image icon of the same
//   pixels, alpha kept, up to the icon's 256 x 256; a larger one is refused with the reason;
// - a TIFF of unassociated alpha (the library multiplies the colours by it, and calls them straight):
//   marked associated, so that they come back as stored; a page stored associated comes back
//   multiplied, which the caller divides out (`premultiplied`); a gray page with alpha of 16 bits (the
//   library drops the alpha) is refused with the reason;
// - a TIFF of several pages is cut to the page drawn, a GIF to the frames up to the one drawn: the library
//   decodes every page and frame it is given.
// Plain functions; the result owns its bytes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct GDIPlusInput {
    // The bytes to hand over; empty when the picture's own bytes serve as they are.
    std::vector<uint8_t> bytes;
    // The page's colours come back multiplied by their alpha.
    bool premultiplied = false;
    // The page has alpha, whatever the library says of its pixels (it calls gray with alpha opaque).
    bool alpha = false;
    // The bytes hold the page drawn alone: the library is asked for the first.
    bool pageAlone = false;
    // Why the picture is not handed over at all; null when it is.
    const char* refusal = nullptr;
};

// inPage: the 0-based page (of a TIFF) or frame (of a GIF) that is drawn.
GDIPlusInput PrepareGDIPlusInput(std::span<const uint8_t> inBytes, uint32_t inPage);
