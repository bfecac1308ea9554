/*
 * Checks the two adapters that stand between a host's scan rows and a PageBuffer8. PixmapAdapter
 * hands out rows of the buffer, while RenderScanAdapter sends a row of coverage to the renderer
 * and brings the painted pixels back in the same row. Both tests start from grayPage, a white gray
 * page with black as its colour, and set mY, mFirst and mLast before the call.
 */
#include <gtest/gtest.h>

#include <memory>

#include "pssrc/pixel/ClrComp.h"
#include "pssrc/pixel/ScanAl16.h"
#include "pssrc/host/PixmapAdapter.h"
#include "pssrc/host/RenderScanAdapter.h"
#include "pssrc/raster/PageBuffer8.h"
#include "pssrc/raster/SpanBatch.h"

namespace {

std::unique_ptr<PageBuffer8> grayPage(int w, int h) {
    const int theSize[2] = {w, h};
    auto theBuffer = std::make_unique<PageBuffer8>(theSize, ClrDef(CS_DeviceGray));
    theBuffer->erase(nullptr, nullptr, nullptr);
    ClrComp theBlack;
    theBlack.initonly(ClrDef(CS_DeviceGray), ClrBlend());
    theBuffer->setcolor(&theBlack);
    return theBuffer;
}

TEST(PixmapAdapter, RowsPointIntoTheBufferOverTheCallersRange) {
    auto theBuffer = grayPage(8, 4);
    SpanBatch theBatch;
    theBatch.spans[0] = {2, kSpanBetweenCrossings, 3, 5};
    theBatch.count = 1;
    theBuffer->renderspans(&theBatch);
    const PixmapAdapter thePixmap(theBuffer.get());
    // The bounds follow what was painted, not the page, which starts at x 0.
    EXPECT_EQ(thePixmap.x0, 3);
    EXPECT_EQ(thePixmap.y1, 2);
    ScanAlClr8 theRow(ClrDef(CS_DeviceGray), 8);
    theRow.manageMem();
    theRow.mY = 2;
    theRow.mFirst = 1;
    theRow.mLast = 6;
    ASSERT_EQ(thePixmap.getscanline(&theRow), 1);
    EXPECT_EQ(theRow.mFirst, 1);
    EXPECT_EQ(theRow.mLast, 6);
    EXPECT_FALSE(theRow.ownsMem());  // the host's row borrows; its own block was given back
    EXPECT_EQ(theRow.mPlane[0][4], 0);
    EXPECT_EQ(theRow.mData[4], 128);
    // Rows run from 0 to 3, so row 4 is the first one past the page and 0 is returned.
    theRow.mY = 4;
    EXPECT_EQ(thePixmap.getscanline(&theRow), 0);
    ScanAlClr16 theWide(ClrDef(CS_DeviceGray), 8);
    EXPECT_EQ(thePixmap.getscanline(&theWide), 0);  // an 8-bit buffer has no 16-bit rows
}

TEST(RenderScanAdapter, PaintsTheCoverageThroughTheRendererAndCopiesItBack) {
    auto theRaster = grayPage(8, 2);
    const RenderScanAdapter theAdapter(theRaster.get(), theRaster.get());
    ScanAlClr8 theRow(ClrDef(CS_DeviceGray), 8);
    theRow.manageMem();
    theRow.mY = 1;
    theRow.mFirst = 2;
    theRow.mLast = 4;
    // Coverage runs from 0 to 128. Black at 64 covers half of the white 255, and 127.5 is stored
    // as 127.
    theRow.mData[2] = 0;
    theRow.mData[3] = 64;
    theRow.mData[4] = 128;
    ASSERT_EQ(theAdapter.renderalpha(&theRow), 1);
    EXPECT_EQ(theRow.mPlane[0][2], 255);
    EXPECT_EQ(theRow.mPlane[0][3], 127);
    EXPECT_EQ(theRow.mPlane[0][4], 0);
    EXPECT_EQ(theRow.mData[3], 64);
    EXPECT_EQ(theRow.mData[4], 128);
}

}  // namespace
