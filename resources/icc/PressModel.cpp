/*
 * Models a press both ways: ink coverages to the Lab colour they print, and a wanted colour back
 * to coverages. The constructor turns the solid inks into band densities and inverts them first,
 * because the gamut tests it then runs for the darkest neutral, the press hues and the cusp table
 * rely on those members. Print goes through Amount and PrintAmounts. Separate goes through
 * MapIntoGamut, then Amounts, then Coverage, the inverse of Amount. Apart from SetSourceHues,
 * which steers the perceptual hue turn, nothing changes the model after construction.
 */
#include "resources/icc/PressModel.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace pressmodel {

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;
using Vector = std::array<double, 3>;

// The order is shared by kSolid, kDotGain, the rows of mDensity and the entries of a Cmyk. Loops
// over the first three inks rely on black being last.
enum Ink { kCyan, kMagenta, kYellow, kBlack };

// The solids of a coated press on its paper, media-relative.
constexpr Lab kSolid[4] = {
    {56.0, -36.0, -51.0},  // cyan
    {48.0, 75.0, -4.0},    // magenta
    {90.0, -5.0, 94.0},    // yellow
    {17.0, 0.0, 0.0},      // black
};
constexpr Lab kPaper = {95.0, 0.0, -2.0};   // absolute
// A coverage of 0.5 with a gain of 0.14 acts as 0.5 + 4 x 0.14 x 0.25 = 0.64. A gain must lie
// above 0, as Coverage divides by it, and below 0.25, or the curve would pass 1 before full
// coverage.
constexpr double kDotGain[4] = {0.14, 0.14, 0.14, 0.17};  // added coverage at 50 %
constexpr double kReflectanceFloor = 0.010;  // light the ink surface reflects, per band
constexpr double kInkLimit = 3.0;            // 300 % total coverage
// Black generation, in amounts of black that could replace the gray part of C, M and Y (BlackFor).
constexpr double kBlackStart = 0.12;
constexpr double kBlackFull = 0.6;
constexpr double kBlackSlope = 0.85;
constexpr double kPi = 3.14159265358979323846;

// ROMM RGB primaries (x, y): red, green, blue.
constexpr double kPrimaries[3][2] = {{0.7347, 0.2653}, {0.1596, 0.8404}, {0.0366, 0.0001}};

Vector Apply(const Matrix& inMatrix, const Vector& inVector) {
    Vector theResult{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) theResult[r] += inMatrix[r][c] * inVector[c];
    return theResult;
}

// Inverts by cofactors over the determinant. A nearly singular matrix ends the program, since
// dividing by its determinant would give useless densities.
Matrix Invert(const Matrix& m) {
    const double theDet = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                          m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                          m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (std::fabs(theDet) < 1e-12) {
        std::fprintf(stderr, "press model: singular matrix\n");
        std::exit(1);
    }
    Matrix r;
    r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / theDet;
    r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / theDet;
    r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / theDet;
    r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / theDet;
    r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / theDet;
    r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / theDet;
    r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / theDet;
    r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / theDet;
    r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / theDet;
    return r;
}

// Linear ROMM RGB to XYZ under D50, scaled so that (1, 1, 1) is the D50 white.
Matrix BandsToXYZ() {
    const cmsCIEXYZ* theWhite = cmsD50_XYZ();
    Matrix thePrimaries;
    for (int c = 0; c < 3; ++c) {
        // Each column is a primary's XYZ with Y set to 1, so y must not be zero. Red, for
        // instance, gets X = 0.7347 / 0.2653 = 2.77 and Z = 0.
        const double x = kPrimaries[c][0], y = kPrimaries[c][1];
        thePrimaries[0][c] = x / y;
        thePrimaries[1][c] = 1.0;
        thePrimaries[2][c] = (1 - x - y) / y;
    }
    // Solves for the three factors that make the columns add up to the D50 white; without them,
    // (1, 1, 1) would not be paper white.
    const Vector theScale = Apply(Invert(thePrimaries), {theWhite->X, theWhite->Y, theWhite->Z});
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) thePrimaries[r][c] *= theScale[c];
    return thePrimaries;
}

const Matrix& ToXYZ() {
    static const Matrix kMatrix = BandsToXYZ();
    return kMatrix;
}

const Matrix& FromXYZ() {
    // Built once on first use, which in turn builds ToXYZ, so the two stay exact partners.
    static const Matrix kMatrix = Invert(ToXYZ());
    return kMatrix;
}

// The bands are not clamped: a strongly coloured or very dark Lab value can give a band below the
// floor or even negative, which callers must test before taking a density.
Vector LabToBands(const Lab& inColour) {
    const cmsCIELab theLab{inColour[0], inColour[1], inColour[2]};
    cmsCIEXYZ theXYZ;
    cmsLab2XYZ(cmsD50_XYZ(), &theXYZ, &theLab);
    return Apply(FromXYZ(), {theXYZ.X, theXYZ.Y, theXYZ.Z});
}

Lab BandsToLab(const Vector& inBands) {
    const Vector theXYZ = Apply(ToXYZ(), inBands);
    const cmsCIEXYZ theValue{theXYZ[0], theXYZ[1], theXYZ[2]};
    cmsCIELab theLab;
    cmsXYZ2Lab(cmsD50_XYZ(), &theLab, &theValue);
    return {theLab.L, theLab.a, theLab.b};
}

// Band density above the reflectance floor.
double Density(double inReflectance) {
    // Rescales so that the floor becomes 0 and the paper 1. The clamp keeps the logarithm finite:
    // anything at the floor reads as density 6, and rounding just above 1 reads as bare paper,
    // density 0.
    const double theRaw = (inReflectance - kReflectanceFloor) / (1 - kReflectanceFloor);
    return -std::log10(std::clamp(theRaw, 1e-6, 1.0));
}

// The inverse of Density: density 0 gives 1, density 1 gives 0.01 + 0.99 x 0.1 = 0.109, and no
// density goes below the floor.
double Reflectance(double inDensity) {
    return kReflectanceFloor + (1 - kReflectanceFloor) * std::pow(10.0, -inDensity);
}

}  // namespace

PressModel::PressModel() {
    for (int theInk = 0; theInk < 4; ++theInk) {
        const Vector theBands = LabToBands(kSolid[theInk]);
        mSolidDensity[theInk] = 0;
        for (int b = 0; b < 3; ++b) {
            if (theBands[b] <= kReflectanceFloor) {
                std::fprintf(stderr, "press model: ink %d lies outside the bands\n", theInk);
                std::exit(1);
            }
            mDensity[theInk][b] = Density(theBands[b]);
            // Amount and Coverage divide by this value, so an ink needs at least one band in which
            // it absorbs.
            mSolidDensity[theInk] = std::max(mSolidDensity[theInk], mDensity[theInk][b]);
        }
    }
    // With ink densities as columns, the matrix times (C, M, Y) amounts gives band densities; its
    // inverse turns densities back into amounts.
    Matrix theColumns;
    for (int b = 0; b < 3; ++b)
        for (int theInk = 0; theInk < 3; ++theInk) theColumns[b][theInk] = mDensity[theInk][b];
    mInverse = Invert(theColumns);
    mGrayBalance = Apply(mInverse, mDensity[kBlack]);
    // Amounts divides by these shares to find the replaceable gray, so each must be positive.
    for (double theShare : mGrayBalance)
        if (theShare <= 0) {
            std::fprintf(stderr, "press model: black is not neutral against the colour inks\n");
            std::exit(1);
        }
    // The darkest neutral the separation can print, with a little room.
    double theDark = 100, theLight = 100;
    // Steps up from L* 0 to the first printable gray. InGamut already needs the densities, inverse
    // and gray balance set above.
    for (theDark = 0; theDark < 100 && !InGamut({theDark, 0, 0}); theDark += 0.5) {}
    // Walks on to the paper to prove that the axis has no gap at any half step, because
    // MapIntoGamut uses grays on it as anchors.
    for (theLight = theDark; theLight < 100 && InGamut({theLight, 0, 0}); theLight += 0.5) {}
    if (theDark >= 100 || !InGamut({100, 0, 0}) || theLight < 100) {
        std::fprintf(stderr, "press model: the neutral axis is not printable\n");
        std::exit(1);
    }
    mBlackLightness = theDark + 0.5;

    // Same order as SetSourceHues expects: red, yellow, green, cyan, blue, magenta. TurnHue pairs
    // the two lists by index.
    const Cmyk kSolids[6] = {{0, 1, 1, 0}, {0, 0, 1, 0}, {1, 0, 1, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}, {0, 1, 0, 0}};
    for (int i = 0; i < 6; ++i) {
        const Lab theSolid = Print(kSolids[i]);
        mPressHues[i] = std::atan2(theSolid[2], theSolid[1]);
    }
    mSourceHues = mPressHues;

    // The lightness of each hue's most colourful printable colour, smoothed over 21 degrees.
    std::array<double, 360> theCusps;
    // The first chroma found is at least 0 and so beats -1, which fills the entry. Ties keep the
    // darker lightness.
    for (int theDegree = 0; theDegree < 360; ++theDegree) {
        const double theHue = theDegree * kPi / 180;
        double theBest = -1;
        for (double L = mBlackLightness; L < 100; L += 0.5) {
            const double theChroma = MaxChroma(L, theHue);
            if (theChroma > theBest) {
                theBest = theChroma;
                theCusps[theDegree] = L;
            }
        }
    }
    for (int theDegree = 0; theDegree < 360; ++theDegree) {
        double theSum = 0;
        // Adding 360 keeps the index positive across red: degree 0 with d = -10 reads entry 350.
        // The sums read the raw table, so smoothed values do not feed into their neighbours.
        for (int d = -10; d <= 10; ++d) theSum += theCusps[(theDegree + d + 360) % 360];
        mCuspLightness[theDegree] = theSum / 21;
    }
}

// Murray-Davies in the ink's strongest band with a parabolic dot gain, read back as a density amount.
double PressModel::Amount(int inInk, double inCoverage) const {
    const double a = std::clamp(inCoverage, 0.0, 1.0);
    const double theEffective = a + 4 * kDotGain[inInk] * a * (1 - a);
    const double theSolid = std::pow(10.0, -mSolidDensity[inInk]);
    // Maps 0 to 0 and a full solid to 1. With a solid density of 1, a cyan coverage of 0.5 acts as
    // 0.64, reflects 1 - 0.64 x 0.9 = 0.424 and gives an amount of 0.373.
    return -std::log10(1 - theEffective * (1 - theSolid)) / mSolidDensity[inInk];
}

double PressModel::Coverage(int inInk, double inAmount) const {
    const double u = std::clamp(inAmount, 0.0, 1.0);
    const double theSolid = std::pow(10.0, -mSolidDensity[inInk]);
    const double theEffective = (1 - std::pow(10.0, -u * mSolidDensity[inInk])) / (1 - theSolid);
    const double g = 4 * kDotGain[inInk];  // a + g a (1 - a) = effective
    const double theRoot = (1 + g) * (1 + g) - 4 * g * theEffective;
    // Takes the smaller root, the one within 0..1. For cyan with a solid density of 1, an amount
    // of 0.373 gives 0.64 effective, g = 0.56 and a root term of 1, so (1.56 - 1) / 1.12 = 0.5,
    // undoing Amount. The max guards against rounding below zero.
    return std::clamp(((1 + g) - std::sqrt(std::max(theRoot, 0.0))) / (2 * g), 0.0, 1.0);
}

Lab PressModel::Print(const Cmyk& inCoverage) const {
    Cmyk theAmounts;
    for (int theInk = 0; theInk < 4; ++theInk) theAmounts[theInk] = Amount(theInk, inCoverage[theInk]);
    return PrintAmounts(theAmounts);
}

Lab PressModel::PrintAmounts(const Cmyk& inAmounts) const {
    Vector theBands;
    for (int b = 0; b < 3; ++b) {
        double theDensity = 0;
        for (int theInk = 0; theInk < 4; ++theInk) theDensity += std::clamp(inAmounts[theInk], 0.0, 1.0) * mDensity[theInk][b];
        theBands[b] = Reflectance(theDensity);
    }
    return BandsToLab(theBands);
}

// Black generation: none below kBlackStart, then a parabola up to kBlackFull, then a line of slope
// kBlackSlope, capped at a full solid. Its slope stays below 1, so C, M and Y keep growing as a gray
// darkens.
double PressModel::BlackFor(double inGray) {
    // Chosen so that the parabola reaches slope kBlackSlope exactly at kBlackFull, joining the
    // line without a kink. A gray of 0.6 gets 0.204 black, a gray of 1 gets 0.204 + 0.85 x 0.4 =
    // 0.544.
    const double theCurve = kBlackSlope / (2 * (kBlackFull - kBlackStart));
    if (inGray <= kBlackStart) return 0;
    if (inGray <= kBlackFull) return theCurve * (inGray - kBlackStart) * (inGray - kBlackStart);
    const double theAtFull = theCurve * (kBlackFull - kBlackStart) * (kBlackFull - kBlackStart);
    return std::min(theAtFull + kBlackSlope * (inGray - kBlackFull), 1.0);
}

bool PressModel::Amounts(const Lab& inColour, Cmyk& outAmounts) const {
    const Vector theBands = LabToBands(inColour);
    Vector theDensity;
    for (int b = 0; b < 3; ++b) {
        // Returns before outAmounts is written, so the caller's values stay as they were.
        if (theBands[b] <= kReflectanceFloor) return false;
        theDensity[b] = Density(theBands[b]);
    }
    const Vector theColour = Apply(mInverse, theDensity);  // C, M, Y alone

    // The black that could stand in for the gray part of C, M and Y, and the black used for it.
    double theReplaceable = std::numeric_limits<double>::max();
    // The ink that runs out first sets the limit. If one ink is absent or negative, the gray part
    // is 0 and no black is used.
    for (int i = 0; i < 3; ++i) theReplaceable = std::min(theReplaceable, std::max(theColour[i], 0.0) / mGrayBalance[i]);
    const double theBlack = BlackFor(theReplaceable);
    // Densities add, so taking out the gray balance times the black leaves the printed colour
    // unchanged. BlackFor stays below the gray it is given, so this cannot turn a positive ink
    // negative.
    for (int i = 0; i < 3; ++i) outAmounts[i] = theColour[i] - mGrayBalance[i] * theBlack;
    outAmounts[kBlack] = theBlack;
    return true;
}

bool PressModel::InGamut(const Lab& inColour) const {
    constexpr double kSlack = 1e-9;
    Cmyk theAmounts;
    if (!Amounts(inColour, theAmounts)) return false;
    double theTotal = 0;
    for (int theInk = 0; theInk < 4; ++theInk) {
        // The slack lets paper and full solids count as printable although rounding puts their
        // amounts a hair outside 0..1.
        if (theAmounts[theInk] < -kSlack || theAmounts[theInk] > 1 + kSlack) return false;
        theTotal += Coverage(theInk, theAmounts[theInk]);
    }
    return theTotal <= kInkLimit + kSlack;
}

// Halves the range 0..200 24 times, to about 0.00001. It assumes that printable chromas run
// unbroken from the gray, and returns 0 when no tried chroma prints.
double PressModel::MaxChroma(double inLightness, double inHue) const {
    const double ca = std::cos(inHue), cb = std::sin(inHue);
    double theIn = 0, theOut = 200;
    for (int i = 0; i < 24; ++i) {
        const double theMid = (theIn + theOut) / 2;
        (InGamut({inLightness, theMid * ca, theMid * cb}) ? theIn : theOut) = theMid;
    }
    return theIn;
}

double PressModel::CuspLightness(double inHue) const {
    // atan2 yields negative hues, hence the added turn: -90.5 degrees becomes 269.5, halfway
    // between entries 269 and 270. Entry 359 blends into entry 0.
    const double theDegrees = std::fmod(inHue * 180 / kPi + 360, 360);
    const int theIndex = static_cast<int>(theDegrees) % 360;
    const double theShare = theDegrees - std::floor(theDegrees);
    return mCuspLightness[theIndex] * (1 - theShare) + mCuspLightness[(theIndex + 1) % 360] * theShare;
}

std::array<double, 6> PressModel::PressHues() const { return mPressHues; }

void PressModel::SetSourceHues(const std::array<double, 6>& inHues) { mSourceHues = inHues; }

// Both hue lists run counter-clockwise from red; between two neighbours the turn is linear.
double PressModel::TurnHue(double inHue) const {
    auto Wrap = [](double h) { return std::fmod(std::fmod(h, 2 * kPi) + 2 * kPi, 2 * kPi); };
    // Measured from the source's red, so the list starts at 0 and rises without a jump at the
    // atan2 seam.
    const double theHue = Wrap(inHue - mSourceHues[0]);
    for (int i = 0; i < 6; ++i) {
        const double theStart = Wrap(mSourceHues[i] - mSourceHues[0]);
        // The last stretch closes at red, which Wrap would turn into 0 instead of a full turn.
        const double theEnd = i == 5 ? 2 * kPi : Wrap(mSourceHues[i + 1] - mSourceHues[0]);
        if (theHue >= theStart && theHue <= theEnd) {
            const double theShare = theEnd > theStart ? (theHue - theStart) / (theEnd - theStart) : 0;
            const double theFrom = mPressHues[i];
            double theSpan = Wrap(mPressHues[(i + 1) % 6] - theFrom);
            // May lie beyond pi; MapIntoGamut reduces the difference to the shorter way round.
            return theFrom + theShare * theSpan;
        }
    }
    return inHue;
}

Lab PressModel::MapIntoGamut(const Lab& inColour, Intent inIntent) const {
    Lab theTarget = inColour;
    theTarget[0] = std::clamp(inColour[0], 0.0, 100.0);
    if (inIntent == Intent::Perceptual) {
        // With a darkest neutral of 10, L* 50 becomes 10 + 90 x 0.5 = 55.
        theTarget[0] = mBlackLightness + (100 - mBlackLightness) * theTarget[0] / 100;
        const double theChroma = std::hypot(inColour[1], inColour[2]);
        if (theChroma > 1e-9) {
            const double theHue = std::atan2(inColour[2], inColour[1]);
            const double theTurn = std::remainder(TurnHue(theHue) - theHue, 2 * kPi);
            // Chroma 25 takes half the turn. Fading it out towards gray avoids a jump where hue
            // loses its meaning.
            const double theNewHue = theHue + theTurn * std::min(theChroma / 50, 1.0);
            theTarget[1] = theChroma * std::cos(theNewHue);
            theTarget[2] = theChroma * std::sin(theNewHue);
        }
    }
    if (InGamut(theTarget)) return theTarget;
    // Towards the gray at the lightness of the hue's most colourful ink, to the last printable colour.
    const double theAnchor = CuspLightness(std::atan2(theTarget[2], theTarget[1]));
    // theIn holds the last share found printable, starting at the anchor gray itself; 40 halvings
    // bring it to the gamut's edge.
    double theIn = 0, theOut = 1;
    for (int i = 0; i < 40; ++i) {
        const double theMid = (theIn + theOut) / 2;
        const Lab thePoint = {theAnchor + theMid * (theTarget[0] - theAnchor), theMid * theTarget[1], theMid * theTarget[2]};
        (InGamut(thePoint) ? theIn : theOut) = theMid;
    }
    return {theAnchor + theIn * (theTarget[0] - theAnchor), theIn * theTarget[1], theIn * theTarget[2]};
}

Cmyk PressModel::Separate(const Lab& inColour, Intent inIntent) const {
    // Starts at zero because Amounts leaves its output alone when it refuses a colour.
    Cmyk theAmounts{};
    Amounts(MapIntoGamut(inColour, inIntent), theAmounts);
    Cmyk theCoverage;
    for (int theInk = 0; theInk < 4; ++theInk) theCoverage[theInk] = Coverage(theInk, theAmounts[theInk]);

    // Mapped colours lie inside the ink limit; this only keeps rounding from crossing it.
    const double theColour = theCoverage[kCyan] + theCoverage[kMagenta] + theCoverage[kYellow];
    // Only C, M and Y shrink, by one factor, so black and their ratio stay: with black 0.5 and 2.6
    // of colour, each is multiplied by 2.5 / 2.6.
    const double theRoom = kInkLimit - theCoverage[kBlack];
    if (theColour > theRoom)
        for (int i = 0; i < 3; ++i) theCoverage[i] *= theRoom / theColour;
    return theCoverage;
}

Lab PressModel::PaperColour() { return kPaper; }

}  // namespace pressmodel
