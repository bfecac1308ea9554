// A one-bit image mask painted with its coverage, as the anti-aliased glyph filler paints outlines:
// every device pixel is sampled at the centres of its 4 x 4 sub-pixels, a centre is covered when the
// mask sample under it paints, and the count of covered centres becomes the pixel's alpha. A bitmap
// glyph drawn smaller than its bitmap keeps the share of each pixel its strokes cover, where sampling
// pixel centres alone loses every stroke thinner than a pixel.
#pragma once

class AACoverage;
class ImageMap;
class PageBufferBW;
class RenProc;

// Paints the set bits of inMask (its alpha plane, else its first plane), mapped to the device by inMap
// (imageMatrix then concatMatrix), over the device box inBox {x0, x1, y0, y1} (within the coverage's
// width and the target's rows) as alpha rows to inTarget. With inSpread > 0 a centre is also covered
// when the mask paints inSpread sub-pixels from it across, along or diagonally: the mask's strokes
// widened by inSpread at each edge. ioCoverage samples centres for the call and sends to inTarget; its
// sampling and next stage are given back afterwards.
void paintMaskCoverage(const PageBufferBW& inMask, const ImageMap& inMap, AACoverage& ioCoverage, RenProc* inTarget,
                       const int inBox[4], double inSpread);
// The same on an aliased raster: a pixel paints when the mask paints at its centre or inSpread pixels
// from it across, along or diagonally (the mask's strokes widened by inSpread at each edge); spans of
// whole pixels go to inTarget.
void paintMaskSpread(const PageBufferBW& inMask, const ImageMap& inMap, RenProc* inTarget, const int inBox[4], double inSpread);
