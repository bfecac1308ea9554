// The blend function B(Cb, Cs) of the sixteen blend modes, as the compositing renderers apply it to
// a painted line against the row it is composited over. Worked in long double, stored as double.
#pragma once

class ScanAlClrD;
class ScanAlClr16;

// Replaces the components of ioLine over its first..last by B(Cb, Cs), Cb being inBackdrop's
// component / 65535 at the same column; the alpha planes and the backdrop are left alone. Normal,
// numbers outside 1..15 and the non-separable modes of spaces other than gray, RGB and CMYK change
// nothing. A CMYK line and backdrop arrive complemented (the subtractive renderer does that).
void applyBlendMode(int inMode, ScanAlClrD* ioLine, const ScanAlClr16* inBackdrop);
