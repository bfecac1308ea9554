/*
 * Computes the predefined halftone spot functions natively, as functions of x and y with one
 * result. The constructor turns a name into a routine once, by two special spellings or by its
 * index in the system names, and eval then only calls that routine. What is not recognised becomes
 * simpleDot, so construction reports no error.
 */
#include "pssrc/func/SpotFunction.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "pssrc/core/NameDictionary.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kFirstSpotName = 1859;  // SimpleDot; the 21 routines follow in the table's order

double sq(double inValue) { return inValue * inValue; }

double simpleDot(double x, double y) { return 1 - (x * x + y * y); }
double invertedSimpleDot(double x, double y) { return x * x + y * y - 1; }
// Halving the sum keeps the result within -1..1: (0.25, 0.25) gives 1.
double doubleDot(double x, double y) { return (std::sin(2 * kPi * x) + std::sin(2 * kPi * y)) / 2; }
double invertedDoubleDot(double x, double y) { return -(std::sin(2 * kPi * x) + std::sin(2 * kPi * y)) / 2; }
double cosineDot(double x, double y) { return (std::cos(kPi * x) + std::cos(kPi * y)) / 2; }
double doubleShape(double x, double y) { return (std::sin(kPi * x) + std::sin(2 * kPi * y)) / 2; }
double invertedDouble(double x, double y) { return -(std::sin(kPi * x) + std::sin(2 * kPi * y)) / 2; }
// x has no effect: y = 0 gives 1, and y = 1 or -1 gives -1.
double line(double, double y) { return 1 - 2 * std::fabs(y); }
double lineX(double x, double) { return x; }
double lineY(double, double y) { return y; }
double round(double x, double y) {
    const double ax = std::fabs(x), ay = std::fabs(y);
    // Measured from the centre inside the diamond |x| + |y| <= 1 and from the nearest corner
    // outside it: (0, 0) gives 1 and (1, 1) gives -1.
    return ax + ay <= 1 ? 1 - (x * x + y * y) : sq(ax - 1) + sq(ay - 1) - 1;
}
double ellipse(double x, double y) {
    const double ax = std::fabs(x), ay = std::fabs(y);
    // w chooses the region: (0, 0) has w = -3 and gives 1, (0.5, 0.5) has w = 0.5 and gives 0, and
    // (1, 1) has w = 4 and gives -1.
    const double w = 3 * ax + 4 * ay - 3;
    if (w < 0) return 1 - (x * x + sq(ay * (4.0 / 3))) / 4;
    if (w > 1) return (sq(1 - ax) + sq((1 - ay) * (4.0 / 3))) / 4 - 1;
    return 0.5 - w;
}
double ellipseA(double x, double y) { return 1 - (x * x + 0.9 * y * y); }
double invertedEllipseA(double x, double y) { return x * x + 0.9 * y * y - 1; }
double ellipseB(double x, double y) { return 1 - std::sqrt(x * x + 0.625 * y * y); }
double ellipseC(double x, double y) { return 1 - (0.9 * x * x + y * y); }
double invertedEllipseC(double x, double y) { return 0.9 * x * x + y * y - 1; }
double square(double x, double y) { return -std::max(std::fabs(x), std::fabs(y)); }
double cross(double x, double y) { return -std::min(std::fabs(x), std::fabs(y)); }
double rhomboid(double x, double y) { return (0.9 * std::fabs(x) + std::fabs(y)) / 2; }
double diamond(double x, double y) {
    const double ax = std::fabs(x), ay = std::fabs(y);
    const double s = ax + ay;
    if (s <= 0.75) return 1 - (x * x + y * y);
    // The band between the two shapes falls off linearly: (0.5, 0.5) has s = 1 and gives 1 - 0.925
    // = 0.075.
    if (s <= 1.23) return 1 - (0.85 * ax + ay);
    return sq(ax - 1) + sq(ay - 1) - 1;
}

// The position is the name index less kFirstSpotName, so the order must not change: index 1861 is
// slot 2, doubleDot.
constexpr SpotFunction::Routine kRoutines[] = {
    simpleDot, invertedSimpleDot, doubleDot, invertedDoubleDot, cosineDot, doubleShape, invertedDouble,
    line,      lineX,             lineY,     round,             ellipse,   ellipseA,    invertedEllipseA,
    ellipseB,  ellipseC,          invertedEllipseC, square,      cross,     rhomboid,    diamond,
};
constexpr int kRoutineCount = sizeof kRoutines / sizeof kRoutines[0];

// The routine of a name: by its system index, or by the common spellings of the two double dots
// (documents write DoubleDot where the table holds DoubeDot).
SpotFunction::Routine routineOfName(const PSObject& inName) {
    if (inName.type() != OT_NAME || !inName.mValue.name) return simpleDot;
    char theText[24];
    const std::string_view theName(theText, inName.getNameText(theText, sizeof theText));
    // Compared by text first, because the index lookup would turn these spellings into simpleDot.
    if (theName == "DoubleDot") return doubleDot;
    if (theName == "InvertedDoubleDot") return invertedDoubleDot;
    return SpotFunction::routineOf(inName.mValue.name->mIndex);
}

}  // namespace

SpotFunction::SpotFunction(const PSObject& inName) : PSFunction(2, 1), mRoutine(routineOfName(inName)) {}

SpotFunction::Routine SpotFunction::routineOf(int inNameIndex) {
    const int theSlot = inNameIndex - kFirstSpotName;
    // Both bounds are tested, since a name from outside the block can give a negative slot or one
    // past the table.
    return theSlot >= 0 && theSlot < kRoutineCount ? kRoutines[theSlot] : simpleDot;
}

bool SpotFunction::eval(const double* inValues, double* outValues) {
    // Neither the inputs nor the result are clamped.
    outValues[0] = mRoutine(inValues[0], inValues[1]);
    return true;
}
