// The CMYK look of PostScript pages drawn by Ghostscript: each pixel turned to CMY by inversion (K 0),
// then back to RGB through the ICC profiles the parameters name ("iccRgb", "icccmyk", "intent").
#pragma once

class Bitmap;
class Params;

void SimulateCMYK(Bitmap& ioBitmap, const Params& inParams);
