// Small ICC profiles written byte by byte for tests: a version 2 matrix/TRC RGB display profile with
// chosen primaries and gamma, a version 2 gray display profile of a gamma, and a version 2 CMYK output profile whose only table (A2B0, a 2-point
// lut16) turns CMYK into Lab by the plain subtractive rule.
#pragma once

#include <string>

namespace icctest {

struct Primaries {
    double red[2], green[2], blue[2];  // x, y
};

constexpr Primaries kSRGBPrimaries = {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}};
constexpr Primaries kWidePrimaries = {{0.7347, 0.2653}, {0.1152, 0.8264}, {0.1566, 0.0177}};

// A display-class RGB profile under D50 with a pure gamma curve; its description is inDescription.
std::string MakeRGBProfile(const std::string& inDescription, const Primaries& inPrimaries, double inGamma);
// A display-class gray profile under D50 with a pure gamma curve.
std::string MakeGrayProfile(const std::string& inDescription, double inGamma);
// An output-class CMYK profile with the given description.
std::string MakeCMYKProfile(const std::string& inDescription);

}  // namespace icctest
