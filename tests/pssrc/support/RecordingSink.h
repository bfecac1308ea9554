// A render procedure that records what reaches it: span batches, alpha rows and the row range. A test
// double for the render procedures of the devices.
#pragma once

#include <string>
#include <vector>

#include "pssrc/pixel/ScanAl8.h"
#include "pssrc/raster/RenProc.h"
#include "pssrc/raster/SpanBatch.h"

class RecordingSink : public RenProc {
public:
    struct AlphaRow {
        int y, first, last;
        std::vector<int> alpha;  // first..last
    };

    int width, height;
    std::vector<Span> spans;
    std::vector<int> batchSizes;
    std::vector<AlphaRow> alphaRows;
    int rangeFirst = -1, rangeLast = -1;
    int figures = 0;

    RecordingSink(int inWidth, int inHeight) : width(inWidth), height(inHeight) {}

    void getInfo(BufferInfo* outInfo) override {
        outInfo->width = width;
        outInfo->height = height;
    }
    void setrange(int inY0, int inY1) override {
        rangeFirst = inY0;
        rangeLast = inY1;
    }
    void reserved2() override { ++figures; }
    void renderspans(const SpanBatch* inBatch) override {
        batchSizes.push_back(inBatch->count);
        spans.insert(spans.end(), inBatch->spans, inBatch->spans + inBatch->count);
    }
    void renderalpha(const ScanAl8* inRow) override {
        AlphaRow theRow{inRow->mY, inRow->mFirst, inRow->mLast, {}};
        for (int x = inRow->mFirst; x <= inRow->mLast; ++x) theRow.alpha.push_back(inRow->mData[x]);
        alphaRows.push_back(std::move(theRow));
    }

    // The spans of one row.
    std::vector<Span> row(int inY) const {
        std::vector<Span> theRow;
        for (const Span& s : spans) {
            if (s.y == inY) theRow.push_back(s);
        }
        return theRow;
    }
};
