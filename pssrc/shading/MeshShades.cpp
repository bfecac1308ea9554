/*
 * Paints shadings built from triangles whose values vary linearly, taken from a free-form (type 4)
 * or lattice (type 5) vertex list. build runs first: it reads the vertices, from literal numbers
 * or packed bits, into one flat array and joins them into index triples. setmatrix then maps the
 * vertices to device pixels, sorts the triangles by their top and works out a plane for each
 * value; extents and shadeRow rely on those results. shadeRow walks the sorted triangles for one
 * raster row, turns each into runs of columns and evaluates the planes at the pixel centres.
 */
#include "pssrc/shading/MeshShades.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "pssrc/core/CPSStream.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/filter/DataSources.h"

namespace {

bool oneOf(int inValue, std::initializer_list<int> inAllowed) {
    return std::find(inAllowed.begin(), inAllowed.end(), inValue) != inAllowed.end();
}

// An integer entry of the dictionary: undefined when missing, typecheck when not an integer.
PSError intEntry(PSContext& ioContext, const PSObject& inDict, const char* inKey, int& outValue) {
    PSObject theValue;
    if (inDict.dictGetByName(ioContext, inKey, theValue) != PSError::noerror) return PSError::undefined;
    if (!theValue.isInt()) return PSError::typecheck;
    outValue = theValue.mValue.i;
    return PSError::noerror;
}


}  // namespace

PSError MeshShade::build(PSContext& ioContext, const PSObject& inDict, const DevGState& inGState, int inType) {
    MV_TRY(readCommon(ioContext, inDict, inGState, 1));
    // readStream and shadeRow keep the values in stack arrays sized by kMaxClrComps, so a larger
    // count has to be stopped here.
    if (pointValues() > kMaxClrComps) return PSError::rangecheck;
    // The stride has to be set before reading, since both readers lay the vertices out by it and
    // vertexCount divides by it. Three colour components give 2 + 3 = 5 doubles per vertex.
    mStride = 2 + pointValues();
    if (inType == 5) {
        MV_TRY(intEntry(ioContext, inDict, "VerticesPerRow", mPerRow));
        // joinLattice divides by this number, and a single column would leave no cell to fill.
        if (mPerRow < 2) return PSError::rangecheck;
    }
    PSObject theSource;
    if (inDict.dictGetByName(ioContext, "DataSource", theSource) != PSError::noerror) return PSError::undefined;
    // A literal array holds the vertices as numbers; a procedure is a data source like a string or file.
    const bool theNumbers = (theSource.type() == OT_ARRAY || theSource.type() == OT_PACKEDARRAY) && !theSource.isExec();
    MV_TRY(theNumbers ? readArray(theSource, inType) : readStream(ioContext, inDict, theSource, inType));
    // Two doubles for each vertex read. setmatrix fills them in by index and does not resize the
    // array.
    mDevice.assign(vertexCount() * 2, 0.0);
    return PSError::noerror;
}

// In a type 4 array a flag leads each vertex, so with three components a vertex takes 6 numbers,
// against 5 in type 5. The length must be a whole number of vertices; an empty array passes and
// makes no triangles.
PSError MeshShade::readArray(const PSObject& inSource, int inType) {
    const int thePer = mStride + (inType == 4 ? 1 : 0);
    if (inSource.mLen % thePer) return PSError::typecheck;
    std::vector<int> theFlags;
    mCharge.set(size_t(inSource.mLen) * sizeof(double) * 2);
    for (int i = 0; i < inSource.mLen; i += thePer) {
        for (int k = 0; k < thePer; ++k) {
            PSObject theElement;
            if (inSource.get(i + k, theElement) != PSError::noerror || !theElement.isNumber()) return PSError::typecheck;
            const double theValue = theElement.numberValue();
            // Flags go to a list of their own so that mVertices keeps an even stride. A fraction
            // is cut off toward zero: 1.9 counts as 1.
            if (inType == 4 && k == 0) theFlags.push_back(static_cast<int>(std::trunc(theValue)));
            else mVertices.push_back(theValue);
        }
    }
    return inType == 4 ? joinFreeForm(theFlags) : joinLattice();
}

// Unpacks vertices stored as a flag (type 4 only), x, y and the values, each a raw integer that
// Decode maps to its range. The dictionary's entries are checked before the source is read.
PSError MeshShade::readStream(PSContext& ioContext, const PSObject& inDict, const PSObject& inSource, int inType) {
    int theCoordBits = 0, theCompBits = 0, theFlagBits = 0;
    MV_TRY(intEntry(ioContext, inDict, "BitsPerCoordinate", theCoordBits));
    MV_TRY(intEntry(ioContext, inDict, "BitsPerComponent", theCompBits));
    if (inType == 4) {
        MV_TRY(intEntry(ioContext, inDict, "BitsPerFlag", theFlagBits));
        if (!oneOf(theFlagBits, {2, 4, 8})) return PSError::rangecheck;
    }
    if (!oneOf(theCoordBits, {1, 2, 4, 8, 12, 16, 24, 32}) || !oneOf(theCompBits, {1, 2, 4, 8, 12, 16}))
        return PSError::rangecheck;
    const int theValues = pointValues();
    PSObject theDecodeObj;
    if (inDict.dictGetByName(ioContext, "Decode", theDecodeObj) != PSError::noerror) return PSError::undefined;
    double theDecode[4 + 2 * kMaxClrComps];
    // Decode holds a low and a high end for x, for y and for each value, so three values need
    // exactly 10 numbers.
    if (shadingNumbers(theDecodeObj, theDecode, 4 + 2 * theValues) != 4 + 2 * theValues) return PSError::rangecheck;

    std::vector<uint8_t> theData;
    MV_TRY(readMeshData(ioContext, inSource, mCharge, theData));
    if (theData.empty()) return PSError::rangecheck;
    // Each vertex fills whole bytes, so its bits are rounded up: a 2-bit flag, two 12-bit
    // coordinates and one 8-bit value make 34 bits, stored in 5 bytes.
    const int theBits = theFlagBits + 2 * theCoordBits + theValues * theCompBits;
    const size_t theSize = size_t(theBits + 7) / 8;
    if (theData.size() % theSize) {
        if (inType == 5) ioContext.message("%s", "AAShade5: len % bpvtx != 0\n");
        return PSError::typecheck;
    }
    const size_t theCount = theData.size() / theSize;
    // The data buffer and the vertices, as doubles.
    mCharge.set(theData.size() + theCount * size_t(mStride) * sizeof(double) * 2);
    mVertices.reserve(theCount * size_t(mStride));
    // The largest raw integer of each width, as a double so that 32 bits do not overflow an int.
    // An 8-bit component of 51 with the range 0 to 1 decodes to 51 / 255 = 0.2.
    const double theCoordMax = std::ldexp(1.0, theCoordBits) - 1, theCompMax = std::ldexp(1.0, theCompBits) - 1;
    std::vector<int> theFlags;
    BitReader theReader;
    for (size_t i = 0; i < theCount; ++i) {
        // Starting the reader afresh at each vertex skips the padding bits that end the one
        // before.
        theReader.init(theData.data() + i * theSize, theSize);
        if (theFlagBits) theFlags.push_back(static_cast<int>(theReader.readBits(theFlagBits)));
        for (int k = 0; k < 2; ++k) {
            const double theRaw = theReader.readBits(theCoordBits);
            mVertices.push_back(theDecode[2 * k] + theRaw * (theDecode[2 * k + 1] - theDecode[2 * k]) / theCoordMax);
        }
        for (int k = 0; k < theValues; ++k) {
            const double theRaw = theReader.readBits(theCompBits);
            const double* d = theDecode + 4 + 2 * k;
            mVertices.push_back(d[0] + theRaw * (d[1] - d[0]) / theCompMax);
        }
    }
    return inType == 4 ? joinFreeForm(theFlags) : joinLattice();
}

void MeshShade::addTriangle(uint32_t inA, uint32_t inB, uint32_t inC) {
    Triangle theTriangle;
    theTriangle.v = {inA, inB, inC};
    mTriangles.push_back(std::move(theTriangle));
}

// Flag 0 takes three vertices at once and ignores the flags of the second and third. Flag 1 joins
// a vertex to the last triangle's second and third corners, flag 2 to its first and third. Flags 0
// 0 0 1 2 thus give (0,1,2), (1,2,3) and (1,3,4).
PSError MeshShade::joinFreeForm(const std::vector<int>& inFlags) {
    const size_t theCount = inFlags.size();
    size_t i = 0;
    bool theHavePrevious = false;
    while (i < theCount) {
        const int theFlag = inFlags[i];
        if (theFlag == 0) {
            // An incomplete last triangle is dropped.
            if (i + 2 >= theCount) break;
            addTriangle(uint32_t(i), uint32_t(i + 1), uint32_t(i + 2));
            theHavePrevious = true;
            i += 3;
            continue;
        }
        // Until a first triangle exists there is nothing to join to, and back() below needs a list
        // that is not empty.
        if ((theFlag != 1 && theFlag != 2) || !theHavePrevious) return PSError::typecheck;
        // The corners are meant in reading order. setmatrix later reorders v by height, so all
        // joining has to be done before it.
        const std::array<uint32_t, 3> p = mTriangles.back().v;
        if (theFlag == 1) addTriangle(p[1], p[2], uint32_t(i));
        else addTriangle(p[0], p[2], uint32_t(i));
        ++i;
    }
    // The gradients are still empty here but are counted already: setmatrix gives each triangle
    // three doubles per value, and mStride * 3 covers that with some to spare.
    mCharge.set(mVertices.size() * sizeof(double) * 2 + mTriangles.size() * (sizeof(Triangle) + 8 * mStride * 3));
    return PSError::noerror;
}

// Cuts each cell between neighbouring rows and columns into two triangles along the same diagonal.
// With 3 per row and 6 vertices, the first cell gives (0,1,3) and (1,3,4), the second (1,2,4) and
// (2,4,5). The division drops a partial last row, which makes no triangles.
PSError MeshShade::joinLattice() {
    const size_t theRows = vertexCount() / size_t(mPerRow);
    for (size_t r = 1; r < theRows; ++r) {
        const size_t p = (r - 1) * size_t(mPerRow), c = r * size_t(mPerRow);
        for (size_t k = 0; k + 1 < size_t(mPerRow); ++k) {
            addTriangle(uint32_t(p + k), uint32_t(p + k + 1), uint32_t(c + k));
            addTriangle(uint32_t(p + k + 1), uint32_t(c + k), uint32_t(c + k + 1));
        }
    }
    mCharge.set(mVertices.size() * sizeof(double) * 2 + mTriangles.size() * (sizeof(Triangle) + 8 * mStride * 3));
    return PSError::noerror;
}

// Can be called again with another matrix, because mDevice is recomputed from the untouched
// shading-space vertices and a triangle's plane does not depend on the order of its corners.
void MeshShade::setmatrix(const QPSMatrix& inToDevice) {
    setDeviceToShading(inToDevice);
    mScale = std::max(1, rasterScale);
    QPSMatrix theToPixels(inToDevice);
    // From raster pixels to device pixels: with mScale 2, raster x 10 becomes 5.
    theToPixels.scale2(1.0 / mScale);
    const size_t theCount = vertexCount();
    for (size_t i = 0; i < theCount; ++i) theToPixels.mul(vertex(i), &mDevice[2 * i]);
    const int theValues = pointValues();
    for (Triangle& t : mTriangles) {
        // After this v[0] is the top corner and v[2] the bottom one, which shadeRow's edge test
        // depends on.
        std::sort(t.v.begin(), t.v.end(), [&](uint32_t a, uint32_t b) { return mDevice[2 * a + 1] < mDevice[2 * b + 1]; });
        const double *p0 = &mDevice[2 * t.v[0]], *p1 = &mDevice[2 * t.v[1]], *p2 = &mDevice[2 * t.v[2]];
        t.yTop = p0[1];
        t.yBottom = p2[1];
        // D is twice the signed area, zero when the corners lie on one line. The negated
        // comparison also catches a NaN, so such triangles stay flat and nothing is divided by D.
        const double D = (p2[1] - p1[1]) * p0[0] + (p0[1] - p2[1]) * p1[0] + (p1[1] - p0[1]) * p2[0];
        t.flat = !(std::fabs(D) > 1e-9) || !std::isfinite(D);
        if (t.flat) continue;
        t.grad.resize(size_t(theValues) * 3);
        for (int k = 0; k < theValues; ++k) {
            const double c0 = vertex(t.v[0])[2 + k], c1 = vertex(t.v[1])[2 + k], c2 = vertex(t.v[2])[2 + k];
            // Solves value = A * x + B * y + C through the three corners. For corners (0,0),
            // (4,0), (0,4) with values 0, 1, 0, D is -16, A is -4 / -16 = 0.25, and B and C are 0.
            const double A = (p0[1] * (c1 - c2) + p1[1] * (c2 - c0) + p2[1] * (c0 - c1)) / D;
            const double B = (p0[0] * (c2 - c1) + p1[0] * (c0 - c2) + p2[0] * (c1 - c0)) / D;
            t.grad[3 * k] = A;
            t.grad[3 * k + 1] = B;
            t.grad[3 * k + 2] = c0 - A * p0[0] - B * p0[1];
        }
    }
    // shadeRow stops at the first triangle that starts below its row, so the list must be ordered
    // by yTop. Triangles with equal tops keep their order.
    std::stable_sort(mTriangles.begin(), mTriangles.end(),
                     [](const Triangle& a, const Triangle& b) { return a.yTop < b.yTop; });
}

int MeshShade::extents(int outBox[4]) {
    const size_t theCount = vertexCount();
    if (theCount == 0 || mTriangles.empty()) return 0;
    double theX[2] = {INFINITY, -INFINITY}, theY[2] = {INFINITY, -INFINITY};
    for (size_t i = 0; i < theCount; ++i) {
        theX[0] = std::min(theX[0], mDevice[2 * i]);
        theX[1] = std::max(theX[1], mDevice[2 * i]);
        theY[0] = std::min(theY[0], mDevice[2 * i + 1]);
        theY[1] = std::max(theY[1], mDevice[2 * i + 1]);
    }
    // Comparisons with NaN are false, so NaN coordinates never enter the box. If no usable
    // coordinate was found it is still inverted, and there is nothing to paint.
    if (!(theX[0] <= theX[1]) || !(theY[0] <= theY[1])) return 0;
    // The device pixels the padded edges reach, as raster pixels.
    constexpr double kLimit = 1e8;
    // Half a pixel is added on each side to match the padding in shadeRow, and the clamp comes
    // before the conversion to int. With mScale 2, x from 2.2 to 5.8 reaches device columns 1 to
    // 6, raster pixels 2 to 13.
    outBox[0] = int(std::floor(std::clamp(theX[0] - 0.5, -kLimit, kLimit))) * mScale;
    outBox[1] = int(std::floor(std::clamp(theX[1] + 0.5, -kLimit, kLimit))) * mScale + mScale - 1;
    outBox[2] = int(std::floor(std::clamp(theY[0] - 0.5, -kLimit, kLimit))) * mScale;
    outBox[3] = int(std::floor(std::clamp(theY[1] + 0.5, -kLimit, kLimit))) * mScale + mScale - 1;
    return 1;
}

void MeshShade::shadeRow(int inY, int inX0, int inX1) {
    // Device pixel row and columns: on a supersampled raster each is a block of mScale raster pixels.
    const int theRow = int(std::floor(double(inY) / mScale));
    // Floor rather than integer division, so that negative positions fall in the right block:
    // raster -1 at mScale 2 is column -1, not 0.
    const int theFirst = int(std::floor(double(inX0) / mScale)), theLast = int(std::floor(double(inX1) / mScale));
    const double yc = theRow + 0.5;
    const int theValues = pointValues();
    double theRanges[2 * kMaxClrComps];
    for (int k = 0; k < theValues; ++k) valueRange(k, theRanges + 2 * k);
    double theValuesAt[kMaxClrComps], theDevice[kMaxClrComps];
    // Pixels whose centres the triangle covers, and those its padded edges reach.
    for (const Triangle& t : mTriangles) {
        if (t.yTop - 0.5 > yc) break;
        // A flat triangle has no gradients to read, so it must be skipped before the planes are
        // evaluated.
        if (t.flat || t.yBottom + 0.5 < yc) continue;
        const int theEdges[3][2] = {{0, 1}, {1, 2}, {0, 2}};
        // Room for one padding span per edge and one for the inside.
        double theSpans[4][2];
        int theCount = 0;
        double theInside[2] = {INFINITY, -INFINITY};
        for (const auto& e : theEdges) {
            const double *a = &mDevice[2 * t.v[e[0]]], *b = &mDevice[2 * t.v[e[1]]];
            if (edgePadding(a, b, yc, theSpans[theCount][0], theSpans[theCount][1])) ++theCount;
            // The half-open test leaves out horizontal edges, which would divide by zero, and
            // counts a row through the middle corner on only one of the two edges meeting there.
            if (!(a[1] < yc && yc <= b[1])) continue;
            const double x = a[0] + (yc - a[1]) * (b[0] - a[0]) / (b[1] - a[1]);
            theInside[0] = std::min(theInside[0], x);
            theInside[1] = std::max(theInside[1], x);
        }
        if (theInside[0] < theInside[1]) {
            theSpans[theCount][0] = theInside[0];
            theSpans[theCount++][1] = theInside[1];
        }
        // The spans' columns, overlapping ones joined, so that each pixel is evaluated once.
        std::array<std::array<int, 2>, 4> theColumns;
        int theRuns = 0;
        for (int n = 0; n < theCount; ++n) {
            int c0, c1;
            if (!centreColumns(theSpans[n][0], theSpans[n][1], theFirst, theLast, c0, c1)) continue;
            // Kept in order of their first columns.
            int m = theRuns++;
            for (; m > 0 && theColumns[m - 1][0] > c0; --m) theColumns[m] = theColumns[m - 1];
            theColumns[m] = {c0, c1};
        }
        int theJoined = 0;
        for (int n = 0; n < theRuns; ++n) {
            // The + 1 also joins runs that merely touch: 3 to 5 and 6 to 9 become 3 to 9.
            if (theJoined > 0 && theColumns[n][0] <= theColumns[theJoined - 1][1] + 1)
                theColumns[theJoined - 1][1] = std::max(theColumns[theJoined - 1][1], theColumns[n][1]);
            else
                theColumns[theJoined++] = theColumns[n];
        }
        for (int n = 0; n < theJoined; ++n) {
            const int c0 = theColumns[n][0], c1 = theColumns[n][1];
            for (int c = c0; c <= c1; ++c) {
                for (int k = 0; k < theValues; ++k) {
                    const double v = t.grad[3 * k] * (c + 0.5) + t.grad[3 * k + 1] * yc + t.grad[3 * k + 2];
                    // The padding reaches pixel centres outside the triangle, where the plane runs
                    // past the corner values. The range may be given high end first, hence the min
                    // and max.
                    theValuesAt[k] = std::clamp(v, std::min(theRanges[2 * k], theRanges[2 * k + 1]),
                                                std::max(theRanges[2 * k], theRanges[2 * k + 1]));
                }
                evalColour(theValuesAt, theDevice);
                // One colour serves the whole block, cut to the columns asked for: with mScale 4,
                // column 2 is raster 8 to 11, and inX0 = 10 leaves 10 and 11.
                const int x0 = std::max(c * mScale, inX0), x1 = std::min(c * mScale + mScale - 1, inX1);
                for (int x = x0; x <= x1; ++x) {
                    if (covered(x)) copyColour(x, theDevice);
                }
            }
        }
    }
}
