// The grid a scan converter samples and a clip region is made on: rows and columns `scale` times
// finer than device pixels. Sampling centres, grid row r samples y = (r + 0.5) / scale and a span
// covers the columns whose centre it holds; otherwise row r samples its top (y = r / scale), a span
// covers the columns it touches and an edge that crosses no sample row paints its extent on the row
// above it (the plain filler's rule).
#pragma once

struct SampleGrid {
    int scale = 1;
    bool centres = false;
    // Added to a scaled y so that grid rows sample where they should.
    double rowOffset() const { return centres ? -0.5 : 0.0; }
    bool operator==(const SampleGrid&) const = default;
};
