// The CIE-based colour spaces (CIEBasedA, CIEBasedABC, CIEBasedDEF, CIEBasedDEFG, CalGray, CalRGB, Lab): stages
// from a space's components to CIE XYZ (CS_CIE3), at the CIE place of a chain, ahead of the stage that
// renders XYZ on the device (a colour rendering dictionary or the colour-management output). Also the
// transform and matrix they share with colour rendering dictionaries, and ClrConvert, XYZ to Lab scaled
// to the unit cube for devices that work in Lab.
//
// Rows of 16-bit XYZ hold 1.15 fixed point (kXYZ16Unit is 1.0), as the colour-management library's
// XYZ does, so white points above 1 (D65's Z is 1.089) pass through image rows unclipped.
//
// Counted stages (ClrStage); the procedures of their transforms run in the interpreter of their
// context, so a stage is used by that context's thread only.
#pragma once

#include "pssrc/colour/ClrStage.h"
#include "pssrc/func/PSFunction.h"

inline constexpr double kXYZ16Unit = 32768.0;

// A 3 x 3 matrix in PostScript order (XA YA ZA XB YB ZB XC YC ZC), or the one-component form (XA YA ZA).
struct CIEMatrix {
    double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    bool identity = true;
    bool single = false;

    // inCount numbers (9, or 3 for the one-component form) of an array; rangecheck for another
    // length, typecheck for an element that is no number.
    PSError read(const PSObject& inArray, int inCount);
    // (a, b, c) in place; the one-component form spreads io[0].
    void apply(double* io) const;
    // False when the determinant is 0 (no inverse).
    bool inverse(CIEMatrix& outInverse) const;
};

// A transform of 1 to 4 components: a clamp to the ranges, procedures, a matrix. Spaces decode (clamp,
// procedures, matrix); rendering dictionaries encode (matrix, procedures, clamp).
class CIEXform {
public:
    static constexpr int kMatrix = 1, kProcs = 2, kClamp = 4;

    int count = 3;
    int flags = kClamp;
    double range[8] = {0, 1, 0, 1, 0, 1, 0, 1};
    Ref<PSFunction> procs[4];
    CIEMatrix matrix;

    // Reads the keys of inDict (a null key is skipped): inRange (2 x count numbers, missing: 0..1),
    // inProcs (one procedure, or an array of count; rangecheck for a shorter array, typecheck for
    // another object) and inMatrix (missing: identity). Procedures take their component's range as
    // domain.
    PSError read(PSContext& ioContext, const PSObject& inDict, int inCount, const char* inRange, const char* inProcs,
                 const char* inMatrix);
    void decode(double* io) const;
    void encode(double* io) const;
    void markVM(PSContext& ioContext, int inMode) const;

private:
    void clamp(double* io) const;
    void runProcs(double* io) const;
};

// The base of the CIE spaces: WhitePoint, BlackPoint, Gamma and the LMN transform.
class CIEColor : public ClrStage {
public:
    const double* whitePoint() const { return mWhite; }
    const double* blackPoint() const { return mBlack; }
    const double* rangeLMN() const { return mLMN.range; }

    void markVM(PSContext& ioContext, int inMode) const override;
    void initColor(ClrComp& outColour, const ClrBlend& inBlend) const override;
    void convert(const ClrComp& inColour, ClrComp& outColour) const override;
    void convertLine16(ScanAlClr16& ioRow) const override;
    void convertLineD(ScanAlClrD& ioRow) const override;
    int stageIndex() const override { return kCIEPlace; }

    // The space's components (as many as its input has) into XYZ, in place.
    virtual void toXYZ(double* io) const = 0;

protected:
    CIEColor(PSContext& ioContext, ClrSpace inSpace, const PSObject& inDict);
    // The LMN transform's default range spans the white point (PDF spaces, which have no RangeLMN).
    void spanWhite();

    PSObject mDict;
    CIEXform mLMN;
    double mWhite[3] = {0, 0, 0};
    double mBlack[3] = {0, 0, 0};
    double mGamma[3] = {1, 1, 1};
};

class CIEBasedABC : public CIEColor {
public:
    CIEBasedABC(PSContext& ioContext, const PSObject& inDict);
    void markVM(PSContext& ioContext, int inMode) const override;
    void toXYZ(double* io) const override;
    void defaultRanges(int inBits, int inCount, double* outPairs) const override;

protected:
    CIEBasedABC(PSContext& ioContext, ClrSpace inSpace, const PSObject& inDict);
    CIEXform mABC;
};

class CIEBasedA : public CIEColor {
public:
    CIEBasedA(PSContext& ioContext, const PSObject& inDict);
    void markVM(PSContext& ioContext, int inMode) const override;
    void toXYZ(double* io) const override;
    void defaultRanges(int inBits, int inCount, double* outPairs) const override;

private:
    CIEXform mA;
};

// CIEBasedDEF (three components) and CIEBasedDEFG (four): a transform, then a table of ABC values.
class CIEBasedDEFG : public CIEBasedABC {
public:
    // The largest table: entries over all dimensions.
    static constexpr int64_t kMaxEntries = int64_t{1} << 24;

    CIEBasedDEFG(PSContext& ioContext, const PSObject& inDict, int inCount);
    void markVM(PSContext& ioContext, int inMode) const override;
    void toXYZ(double* io) const override;
    void defaultRanges(int inBits, int inCount, double* outPairs) const override;

private:
    PSError readTable(PSContext& ioContext);
    // The three bytes of an entry; null when the table lacks it (a short string).
    const uint8_t* entry(const int* inIndex) const;

    CIEXform mDEF;
    double mHIJ[8] = {0, 1, 0, 1, 0, 1, 0, 1};
    int mSize[4] = {1, 1, 1, 1};
    PSObject mTable;  // the array of strings (DEF) or of arrays of strings (DEFG)
};

class CIECalGray : public CIEColor {
public:
    CIECalGray(PSContext& ioContext, const PSObject& inDict);
    void toXYZ(double* io) const override;
};

// CalRGB as a CIE space: each component raised to its Gamma, then Matrix (the colour-management
// profile it stands for is the same curves and matrix).
class CIECalRGB : public CIEColor {
public:
    CIECalRGB(PSContext& ioContext, const PSObject& inDict);
    void toXYZ(double* io) const override;

private:
    CIEMatrix mMatrix;
};

class CIELab : public CIEColor {
public:
    CIELab(PSContext& ioContext, const PSObject& inDict);
    void toXYZ(double* io) const override;
    void defaultRanges(int inBits, int inCount, double* outPairs) const override;

private:
    double mAB[4] = {-100, 100, -100, 100};
};

// XYZ to Lab on the unit cube (L / 100, (a + 128) / 256, (b + 128) / 256), relative to a white point.
class ClrConvert : public ClrStage {
public:
    ClrConvert(PSContext* inCtx, const double* inWhite);
    void convert(const ClrComp& inColour, ClrComp& outColour) const override;
    void convertLine16(ScanAlClr16& ioRow) const override;
    void convertLineD(ScanAlClrD& ioRow) const override;
    int stageIndex() const override { return kRenderingPlace; }

    void toLab(double* io) const;

private:
    double mWhite[3];
};

// The CIE space of a dictionary operand ([/CIEBasedABC dict], [/Lab dict], ...); null with outError
// set when the dictionary is missing or wrong.
Ref<ClrStage> makeCIEColor(PSContext& ioContext, ClrSpace inSpace, const PSObject& inOperand, PSError& outError);

// Lab as the host gives it (L 0..100, a and b -128..128) on the unit cube.
void labToUnit(const double* inLab, double* outUnit);
