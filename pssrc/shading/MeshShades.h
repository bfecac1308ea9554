// Triangle meshes: free-form (type 4, each vertex's flag joins it to the previous triangle or starts
// a new one) and lattice (type 5, rows of VerticesPerRow vertices). Each vertex carries a position
// and either one parameter (with a Function) or colour components; inside a triangle every value is
// the plane through its three vertices.
#pragma once

#include <array>
#include <vector>

#include "pssrc/filter/FilterParams.h"
#include "pssrc/shading/ShadeCommon.h"

class MeshShade : public ShadeCommon {
public:
    // inType 4 or 5.
    explicit MeshShade(PSContext& ioContext) : mCharge(ioContext) {}
    PSError build(PSContext& ioContext, const PSObject& inDict, const DevGState& inGState, int inType);
    void setmatrix(const QPSMatrix& inToDevice) override;
    int extents(int outBox[4]) override;

    size_t vertexCount() const { return mVertices.size() / size_t(mStride); }
    size_t triangleCount() const { return mTriangles.size(); }
    // Vertex i's x, y and values (shading space).
    const double* vertex(size_t inIndex) const { return &mVertices[inIndex * size_t(mStride)]; }

protected:
    void shadeRow(int inY, int inX0, int inX1) override;

private:
    struct Triangle {
        std::array<uint32_t, 3> v;  // ordered by device y after setmatrix
        double yTop = 0, yBottom = 0;
        bool flat = true;  // no gradient: paints nothing
        std::vector<double> grad;  // A, B, C per value
    };

    PSError readStream(PSContext& ioContext, const PSObject& inDict, const PSObject& inSource, int inType);
    PSError readArray(const PSObject& inSource, int inType);
    // The triangles of the vertices read, by the free-form flags or by lattice rows.
    PSError joinFreeForm(const std::vector<int>& inFlags);
    PSError joinLattice();
    void addTriangle(uint32_t inA, uint32_t inB, uint32_t inC);

    int mStride = 2;  // x, y and the point's values
    int mPerRow = 0;
    std::vector<double> mVertices;   // shading space
    std::vector<double> mDevice;     // x, y in device pixels (mScale raster pixels each)
    int mScale = 1;
    std::vector<Triangle> mTriangles;
    MemoryCharge mCharge;
};
