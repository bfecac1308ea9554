// The printing model behind the built-in CMYK output profile: a coated offset press described by its
// four solid inks, their dot gain, the ink limit and a black-generation rule.
//
// Colour travels in three broad bands (the linear channels of the wide-gamut ROMM RGB primaries under
// D50), where every real surface colour is positive. Relative to the paper, each ink's coverage becomes
// an amount u in 0..1 through its dot-gain curve, and the band densities of overprinted inks add up:
// D_band = sum over inks of u_ink x density(ink, band), with the darkest reflectance held above a floor
// for the light the ink surface itself reflects. Both directions are closed forms, so the tables of the
// profile are sampled straight from them. Used only by the build-time profile generator.
#pragma once

#include <array>

namespace pressmodel {

using Lab = std::array<double, 3>;   // media-relative CIE L*a*b* under D50
using Cmyk = std::array<double, 4>;  // coverage 0..1

class PressModel {
public:
    PressModel();

    // The colour a coverage prints, relative to the paper (paper white is L* 100).
    Lab Print(const Cmyk& inCoverage) const;
    // The same from the inks' amounts (coverage through Amount).
    Lab PrintAmounts(const Cmyk& inAmounts) const;
    // An ink's dot-gain curve (0 cyan, 1 magenta, 2 yellow, 3 black): coverage to amount, both 0..1.
    double Amount(int inInk, double inCoverage) const;
    // How a separation treats colours: perceptual maps the source's lightness range onto the press's and
    // turns the hues of the source's primaries and secondaries onto those of the press's; colorimetric
    // keeps every printable colour as it is.
    enum class Intent { Perceptual, Colorimetric };

    // The hues (radians) of the source's red, yellow, green, cyan, blue and magenta, for the perceptual
    // separation. Until set, the press's own (no hue is turned).
    void SetSourceHues(const std::array<double, 6>& inHues);

    // The coverage that prints the colour, with the black generation and ink limit applied, after the
    // colour is mapped into the press's gamut (MapIntoGamut).
    Cmyk Separate(const Lab& inColour, Intent inIntent) const;
    // Perceptual: the lightness is scaled from 0..100 onto the press's darkest neutral..100 and the hue
    // turned (in proportion to chroma, fully from chroma 50 on). Then a colour out of the press's gamut
    // moves in a straight line towards the gray at the lightness of its hue's most colourful printable
    // colour, to the last printable colour on the way. Continuous, so the sampled tables interpolate
    // well.
    Lab MapIntoGamut(const Lab& inColour, Intent inIntent) const;
    bool InGamut(const Lab& inColour) const;

    // The hues (radians) the press prints its red (M + Y), yellow, green (C + Y), cyan, blue (C + M)
    // and magenta solids at.
    std::array<double, 6> PressHues() const;

    // The paper's own colour (absolute, D50), for the profile's media white point.
    static Lab PaperColour();

private:
    double Coverage(int inInk, double inAmount) const;  // the dot-gain curve's inverse
    // The inks' amounts (C, M, Y, K) for a colour, unclipped; false when a band lies at or below the
    // reflectance floor.
    bool Amounts(const Lab& inColour, Cmyk& outAmounts) const;
    double MaxChroma(double inLightness, double inHue) const;  // hue in radians
    double CuspLightness(double inHue) const;
    double TurnHue(double inHue) const;
    static double BlackFor(double inGray);  // amount of black for an amount of replaceable gray  // source hue to press hue, piecewise linear between primaries

    std::array<std::array<double, 3>, 4> mDensity;  // by ink (C, M, Y, K), by band
    std::array<double, 4> mSolidDensity;            // each ink's strongest band density
    std::array<std::array<double, 3>, 3> mInverse;  // inverse of the C, M, Y density columns
    std::array<double, 3> mGrayBalance;             // C, M, Y amounts that match one unit of black
    double mBlackLightness = 0;                     // L* of the darkest printable neutral
    std::array<double, 360> mCuspLightness;         // by hue in degrees
    std::array<double, 6> mPressHues;
    std::array<double, 6> mSourceHues;
};

}  // namespace pressmodel
