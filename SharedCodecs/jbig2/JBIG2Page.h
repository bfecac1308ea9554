// The JBIG2 document decoder: reads the file header and the segments of one stream (or of several
// streams in turn, global segments first, through SetReader), keeps dictionaries, intermediate regions
// and tables by segment number, and composes regions onto the page bitmap. A derived class takes each
// completed page in PageComplete. Failures are thrown ints (JBIG2Fault); the client catches them.
// Bitmaps above the pixel limit and unbounded work are refused (JBIG2Budget). One thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "SharedCodecs/jbig2/JBIG2Budget.h"
#include "SharedCodecs/jbig2/JBIG2ByteReader.h"
#include "SharedCodecs/jbig2/JBIG2Contexts.h"
#include "SharedCodecs/jbig2/JBIG2Data.h"
#include "SharedCodecs/jbig2/JBIG2Segment.h"

class JBIG2Page {
public:
    // The reader is borrowed and must outlive its use.
    explicit JBIG2Page(JBIG2ByteReader* inReader);
    virtual ~JBIG2Page();
    JBIG2Page(const JBIG2Page&) = delete;
    JBIG2Page& operator=(const JBIG2Page&) = delete;

    void SetReader(JBIG2ByteReader* inReader) { mReader = inReader; }
    void SetMaxPixels(uint64_t inMaxPixels) { mBudget.SetMaxPixels(inMaxPixels); }

    // True when the data begins with a JBIG2 file header (read past, with the organisation it names);
    // false for any other data or when the data ends.
    bool ReadFileHeader();
    bool IsSequential() const { return mSequential; }

    // Reads and processes segments until the data ends between segments, an end-of-file segment (true),
    // or, when asked, the first page information segment.
    bool DecodeSequential(bool inStopAfterPageInformation = false);
    // All segment headers first, then their data in the same order; true when an end-of-file segment
    // was processed.
    bool DecodeRandomAccess();

    JBIG2Bitmap* PageBitmap() { return mPage.get(); }
    std::unique_ptr<JBIG2Bitmap> TakePageBitmap() { return std::move(mPage); }
    uint32_t ResolutionX() const { return mResolutionX; }
    uint32_t ResolutionY() const { return mResolutionY; }

protected:
    // Called at each end of page; the page bitmap may be taken here.
    virtual void PageComplete() {}

private:
    // False when the data ends before the header's first byte.
    bool ReadSegmentHeader(JBIG2Segment& outSegment);
    std::vector<uint8_t> ReadSegmentData(const JBIG2Segment& inSegment);
    // Reads the data of an immediate generic region of unknown length, up to its end marker, with the
    // region height replaced by the row count that follows the marker.
    std::vector<uint8_t> ReadUnknownLengthData();
    bool ProcessSegment(const JBIG2Segment& inSegment, JBIG2Data inData);

    JBIG2RegionInfo ReadRegionInfo(JBIG2Data& ioData);
    void PageInformation(JBIG2Data& ioData);
    void EndOfPage();
    void EndOfStripe(JBIG2Data& ioData);
    void SymbolDictionary(const JBIG2Segment& inSegment, JBIG2Data& ioData);
    void TextRegion(const JBIG2Segment& inSegment, JBIG2Data& ioData);
    void PatternDictionary(const JBIG2Segment& inSegment, JBIG2Data& ioData);
    void HalftoneRegion(const JBIG2Segment& inSegment, JBIG2Data& ioData);
    void GenericRegion(const JBIG2Segment& inSegment, JBIG2Data& ioData);
    void RefinementRegion(const JBIG2Segment& inSegment, JBIG2Data& ioData);
    // An immediate region is composed onto the page; an intermediate one is stored.
    void FinishRegion(const JBIG2Segment& inSegment, const JBIG2RegionInfo& inInfo, std::unique_ptr<JBIG2Bitmap> inRegion);

    JBIG2StoredSegment& Stored(uint32_t inNumber);
    // The symbols (or patterns) of the referred segments of a type, in order.
    JBIG2SymbolList ReferredSymbols(const JBIG2Segment& inSegment, JBIG2SegmentType inType);
    std::vector<const JBIG2HuffmanTable*> ReferredTables(const JBIG2Segment& inSegment);

    JBIG2ByteReader* mReader;
    JBIG2Budget mBudget;
    JBIG2Contexts mContexts;
    bool mSequential = true;
    uint32_t mPageWidth = 0;
    uint32_t mPageHeight = 0;  // kUnknownLength while the page is striped without a known height
    uint32_t mResolutionX = 0;
    uint32_t mResolutionY = 0;
    int mDefaultPixel = 0;
    int64_t mEndRow = -1;  // the last end-of-stripe row of the page, -1 before any
    std::unique_ptr<JBIG2Bitmap> mPage;
    std::map<uint32_t, JBIG2StoredSegment> mSegments;
};
