// Colour rendering dictionaries: CRDType1 takes CIE XYZ to device colour (PQR adaptation from the
// source's white and black points to the dictionary's, LMN and ABC encoding, an optional render
// table), at the rendering place of a chain after a CIE space. bindXYZOutput puts the rendering stage
// (a colour rendering dictionary's, else the colour-management output) and the device conversion
// after a chain's CIE space.
//
// A stage installed by setcolorrendering is never changed: each CIE space gets a copy bound to its
// points. Counted; TransformPQR and the Encode procedures run in the interpreter of the context, so a
// stage is used by that context's thread only.
#pragma once

#include <memory>

#include "pssrc/colour/CIEColor.h"

class ClrChain;

// The table of a render table: NA strings of m x NB x NC bytes.
class RenderTable : public RefCounted, public PoolObject {
public:
    static constexpr int64_t kMaxEntries = int64_t{1} << 24;

    int size[3] = {1, 1, 1};
    int outputs = 3;
    PSObject strings;
    Ref<PSFunction> procs[4];

    // The entry's bytes; null when the table lacks it (a string the page replaced by a shorter one).
    const uint8_t* entry(int inA, int inB, int inC) const;
};

class CRDType1 : public ClrStage {
public:
    // Reads the dictionary; the stage's error is the first the keys give.
    CRDType1(PSContext& ioContext, const PSObject& inDict);

    // A copy bound to a source's white and black points.
    Ref<CRDType1> bound(const double* inWhite, const double* inBlack) const;
    // Whether PQR adaptation runs (the source's points differ from the dictionary's).
    bool adapts() const { return !(mFlags & kSamePoints); }

    void markVM(PSContext& ioContext, int inMode) const override;
    void convert(const ClrComp& inColour, ClrComp& outColour) const override;
    void convertLine16(ScanAlClr16& ioRow) const override;
    void convertLineD(ScanAlClrD& ioRow) const override;
    int stageIndex() const override { return kRenderingPlace; }

    // XYZ into the output's components (3 or 4 written), in place.
    void render(double* io) const;

private:
    static constexpr int kBound = 1, kSamePoints = 2, kHasPQR = 4;

    CRDType1(const CRDType1& inOther);
    PSError readTable(PSContext& ioContext, const PSObject& inArray);
    // TransformPQR of component inIndex on inValue, with the points as the procedure receives them.
    double transformPQR(int inIndex, double inValue) const;

    PSObject mDict;
    CIEXform mLMN;
    CIEXform mABC;
    CIEMatrix mPQR;
    CIEMatrix mPQRInverse;
    double mRangePQR[6] = {0, 1, 0, 1, 0, 1};
    PSObject mTransformPQR[3];
    double mWhite[3] = {0, 0, 0};
    double mBlack[3] = {0, 0, 0};
    // Source white, source black, destination white, destination black: X Y Z P Q R each.
    double mPoints[4][6] = {};
    int mFlags = 0;
    Ref<RenderTable> mTable;
    // TransformPQR results by component, over 4096 cells of RangePQR (the points are fixed per copy).
    struct PQRCache;
    std::unique_ptr<PQRCache> mCache;
    mutable bool mRunningPQR = false;
};

// What setcolorrendering installs for a dictionary: by ColorRenderingType, 1 (or missing, or not a
// number) a CRDType1 into outStage; 5 no stage and the colour-management output with outIntent (the
// dictionary's RenderingIntent when it names a known intent, else -1: the graphics state's); false
// for another type (nothing changes). outError is the stage's error.
bool makeRendering(PSContext& ioContext, const PSObject& inDict, Ref<ClrStage>& outStage, int& outIntent,
                   PSError& outError);

// After a chain's CIE space (its stage at the CIE place ends in XYZ): inRendering (a CRDType1, or null
// for the colour-management output with inIntent) bound to the space, and the conversion on to
// inTarget. Nothing changes for a chain without such a space.
PSError bindXYZOutput(PSContext& ioContext, ClrChain& ioChain, const ClrStage* inRendering, ClrDef inTarget,
                      int inIntent);

// Rendering intent names (a string is taken as a name): Perceptual 0, RelativeColorimetric 1,
// Saturation 2, AbsoluteColorimetric 3, anything else 5.
int renderingIntentOf(const PSObject& inName);
