// How rows get, share and give back their memory. A row that frees memory it does not own, frees a
// block twice or forgets one shows up here as an AddressSanitizer or LeakSanitizer failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <utility>
#include <vector>

#include "pssrc/base/MemoryPool.h"
#include "pssrc/pixel/ClrComp.h"
#include "pssrc/pixel/ScanAl.h"

namespace {

// Measures the distance in bytes on a live object, so it does not need offsetof, which C++
// guarantees only for standard-layout types.
template <class Object, class Member>
size_t offsetIn(const Object& inObject, const Member& inMember) {
    return static_cast<size_t>(reinterpret_cast<const char*>(&inMember) - reinterpret_cast<const char*>(&inObject));
}

TEST(ScanRowMemory, FieldsLieInTheSharedOrder) {
    const ScanAlClrBW bw;
    const ScanAlClr8 c8;
    const ScanAlClr16 c16;
    const ScanAlClrD cd;
    const ClrComp comp;
    // Offsets assume 4-byte ints and 8-byte pointers. The table of 32 plane pointers takes 256
    // bytes, so the definition follows at 32 + 256 = 288, or at 48 + 256 = 304 where three alpha
    // pointers come first. The 16-bit and double rows list those three in opposite order, so
    // reading one kind as the other would swap shape and second alpha.
    const struct {
        const char* mName;
        size_t mActual, mExpected;
    } kFields[] = {
        {"y", offsetIn(c8, c8.mY), 0},           {"first", offsetIn(c8, c8.mFirst), 4},
        {"last", offsetIn(c8, c8.mLast), 8},     {"width", offsetIn(c8, c8.mWidth), 12},
        {"flags", offsetIn(c8, c8.mFlags), 16},  {"bw bytew", offsetIn(bw, bw.mBytew), 20},
        {"bw data", offsetIn(bw, bw.mData), 24}, {"bw planes", offsetIn(bw, bw.mPlane), 32},
        {"bw def", offsetIn(bw, bw.mDef), 288},  {"8 data", offsetIn(c8, c8.mData), 24},
        {"8 planes", offsetIn(c8, c8.mPlane), 32}, {"8 def", offsetIn(c8, c8.mDef), 288},
        {"16 second alpha", offsetIn(c16, c16.mAlpha2), 24}, {"16 first alpha", offsetIn(c16, c16.mAlpha1), 32},
        {"16 shape", offsetIn(c16, c16.mShape), 40},         {"16 planes", offsetIn(c16, c16.mPlane), 48},
        {"16 def", offsetIn(c16, c16.mDef), 304},            {"D shape", offsetIn(cd, cd.mShape), 24},
        {"D first alpha", offsetIn(cd, cd.mAlpha1), 32},     {"D second alpha", offsetIn(cd, cd.mAlpha2), 40},
        {"D planes", offsetIn(cd, cd.mPlane), 48},           {"D def", offsetIn(cd, cd.mDef), 304},
        {"comp values", offsetIn(comp, comp.mComp), 8},      {"comp blend", offsetIn(comp, comp.mBlend), 264},
        {"comp masks", offsetIn(comp, comp.mMask1), 288},    {"comp size", sizeof(ClrComp), 296},
    };
    for (const auto& f : kFields) EXPECT_EQ(f.mActual, f.mExpected) << f.mName;
}

TEST(ScanRowMemory, RequiredBytesPerRowKind) {
    ScanAlBW theBW(13);
    EXPECT_EQ(theBW.bytew(), 2);
    EXPECT_EQ(theBW.mLast, 12);
    // A coloured row needs its alpha plus one plane per component. The 1-bit and 8-bit kinds have
    // one alpha plane, so RGB at 100 columns takes 4 x 100 bytes. The 16-bit and double kinds have
    // three, so CMYK at 10 columns takes 7 x 2 x 10 = 140.
    const struct {
        const char* mName;
        size_t mActual, mExpected;
    } kCases[] = {
        {"1-bit 13", theBW.reqbytes(), 2},
        {"1-bit gray 13", ScanAlClrBW(ClrDef(CS_DeviceGray), 13).reqbytes(), 4},
        {"8-bit alpha 10", ScanAl8(10).reqbytes(), 10},
        {"8-bit RGB 100", ScanAlClr8(ClrDef(CS_DeviceRGB), 100).reqbytes(), 400},
        {"16-bit alpha 10", ScanAl16(10).reqbytes(), 60},
        {"16-bit CMYK 10", ScanAlClr16(ClrDef(CS_DeviceCMYK), 10).reqbytes(), 140},
        {"double alpha 10", ScanAlD(10).reqbytes(), 240},
        {"double 1 x 10", ScanAlClrD::reqbytes(1, 10), 320},
        // 64-bit sizes: no product wraps, however wide the row.
        {"double 32 x widest", ScanAlClrD::reqbytes(32, INT_MAX), size_t{INT_MAX} * 35 * 8},
        {"1-bit widest", ScanAlBW(INT_MAX).reqbytes(), (size_t{INT_MAX} + 7) / 8},
        // A count above the 32 planes a row has asks for 32.
        {"8-bit count 255", ScanAlClr8(ClrDef(CS_DeviceN, 255), 10).reqbytes(), 330},
        {"double count 255", ScanAlClrD::reqbytes(255, 1), 280},
        // A negative width holds nothing.
        {"8-bit width -5", ScanAlClr8(ClrDef(CS_DeviceRGB), -5).reqbytes(), 0},
        {"double width -5", ScanAlClrD::reqbytes(3, -5), 0},
    };
    for (const auto& c : kCases) EXPECT_EQ(c.mActual, c.mExpected) << c.mName;

    // A negative width is stored as 0 with last column -1. That is an empty range, the same as in
    // a default row.
    const ScanAlClr16 theNegative(ClrDef(CS_DeviceRGB), -5);
    EXPECT_EQ(theNegative.mWidth, 0);
    EXPECT_EQ(theNegative.mLast, -1);
    EXPECT_EQ(ScanAlClr8().mLast, -1);
}

TEST(ScanRowMemory, CallerMemoryIsNeverFreedByTheRow) {
    const int kWidth = 9;
    // One block serves the rows below in turn. If any row freed it, the vector's own release would
    // be a second one.
    std::vector<double> theBlock(64 * kWidth);  // aligned for every kind
    uint8_t* theBytes = reinterpret_cast<uint8_t*>(theBlock.data());
    {
        ScanAlClrBW bw(ClrDef(CS_DeviceRGB), kWidth);
        // distmem returns the address just behind the last plane, so its distance from the start
        // must equal reqbytes.
        EXPECT_EQ(bw.distmem(theBytes), theBytes + bw.reqbytes());
        // The alpha plane and planes 0 and 1 come first, so plane 2 starts three plane lengths in.
        EXPECT_EQ(bw.mPlane[2], theBytes + 3 * bw.bytew());
        ScanAlClr8 c8(ClrDef(CS_DeviceRGB), kWidth);
        EXPECT_EQ(c8.distmem(theBytes), theBytes + c8.reqbytes());
        EXPECT_EQ(c8.mPlane[2], theBytes + 3 * kWidth);
        ScanAlClr16 c16(ClrDef(CS_DeviceRGB), kWidth);
        EXPECT_EQ(c16.distmem(theBytes), theBytes + c16.reqbytes());
        EXPECT_EQ(reinterpret_cast<uint8_t*>(c16.mShape), theBytes);          // block order: shape,
        EXPECT_EQ(reinterpret_cast<uint8_t*>(c16.mAlpha2), theBytes + 4 * kWidth);  // first, second
        // Three alpha planes of 2 bytes per column put the first component plane at 6 x width.
        EXPECT_EQ(reinterpret_cast<uint8_t*>(c16.mPlane[0]), theBytes + 6 * kWidth);
        ScanAlClrD cd(ClrDef(CS_DeviceRGB), kWidth);
        EXPECT_EQ(cd.distmem(theBytes), theBytes + cd.reqbytes());
        EXPECT_EQ(reinterpret_cast<uint8_t*>(cd.mAlpha2), theBytes + 16 * kWidth);
        // Plane 1 is the fifth plane of doubles, after three alphas and plane 0, hence 4 x 8 = 32
        // bytes per column.
        EXPECT_EQ(reinterpret_cast<uint8_t*>(cd.mPlane[1]), theBytes + 32 * kWidth);
        ScanAl8 a8(kWidth);
        a8.distmem(theBytes);
        ScanAl16 a16(kWidth);
        a16.distmem(theBytes);
        ScanAlD ad(kWidth);
        ad.distmem(theBytes);
        ScanAlBW theRecycled(kWidth);
        theRecycled.distmem(theBytes);
        theRecycled.recycleMem();  // forgets the caller's block without freeing it
        EXPECT_EQ(theRecycled.mData, nullptr);
    }
    // The graphics library's way: the alpha plane at the start of its block, the colour after it.
    std::vector<uint8_t> theOwn(4 * kWidth);
    {
        ScanAlClr8 theRow(ClrDef(CS_DeviceRGB), kWidth);
        // The alpha pointer is set by hand and distmemclr spreads only the component planes. With
        // 9 columns these run from byte 9 to byte 36, the end of the block.
        theRow.mData = theOwn.data();
        EXPECT_EQ(theRow.distmemclr(theOwn.data() + kWidth), theOwn.data() + 4 * kWidth);
        theRow.setcolor(ClrComp(ClrDef(CS_DeviceRGB), ClrBlend(), 1));
        EXPECT_FALSE(theRow.ownsMem());
    }
    // Read after the row is gone, which shows that the block outlived it. The default blend gives
    // full alpha, 128.
    EXPECT_EQ(theOwn[0], 128);
    EXPECT_EQ(theOwn.back(), 255);
}

TEST(ScanRowMemory, CopiesBorrowButNeverOwn) {
    ScanAlClr8 theOwner(ClrDef(CS_DeviceRGB), 8);
    theOwner.manageMem();
    ASSERT_TRUE(theOwner.ownsMem());
    {
        // Copy construction of an 8-bit row takes over definition and range but no plane pointers.
        // Assignment, further down, does take the pointers, so the two are not interchangeable.
        const ScanAlClr8 theCopy(theOwner);
        EXPECT_FALSE(theCopy.ownsMem());
        EXPECT_EQ(theCopy.mData, nullptr);
        EXPECT_EQ(theCopy.mPlane[0], nullptr);
        EXPECT_EQ(theCopy.mDef, theOwner.mDef);
        EXPECT_EQ(theCopy.mLast, 7);

        ScanAlClr8 theAssigned(ClrDef(CS_DeviceGray), 4);
        theAssigned.manageMem();
        // Two rows now point at the same block, and only theOwner may free it. The borrowed
        // pointers are valid just as long as theOwner keeps its block.
        theAssigned = theOwner;  // its own block goes back to the pool; the owner's is borrowed
        EXPECT_FALSE(theAssigned.ownsMem());
        EXPECT_EQ(theAssigned.mPlane[2], theOwner.mPlane[2]);

        // Assigning through a ScanB reference must not carry the owning mark across, or both rows
        // would free the block.
        ScanB& theBase = theAssigned;
        theBase = theOwner;  // through the base too
        EXPECT_FALSE(theAssigned.ownsMem());
    }
    // Writes after the copies are destroyed. Had one of them freed the block, the sanitizer would
    // report this line.
    theOwner.mPlane[2][7] = 1;  // still the owner's

    ScanAlBW theBW(16);
    theBW.manageMem();
    {
        const ScanAlBW theShared(theBW);  // 1-bit copies share the alpha plane
        EXPECT_EQ(theShared.mData, theBW.mData);
        EXPECT_FALSE(theShared.ownsMem());
        // This row has not been given memory, so there is no plane for its copy to share.
        const ScanAlClrBW theClrBW(ClrDef(CS_DeviceGray), 16);
        const ScanAlClrBW theClrCopy(theClrBW);
        EXPECT_EQ(theClrCopy.mPlane[0], nullptr);
    }
    theBW.mData[1] = 0xFF;

    ScanAlClrD theDouble(ClrDef(CS_DeviceCMYK), 4);
    theDouble.manageMem();
    {
        const ScanAlClrD theCopy(theDouble);  // shares the component planes, not the alpha planes
        EXPECT_EQ(theCopy.mPlane[3], theDouble.mPlane[3]);
        EXPECT_EQ(theCopy.mShape, nullptr);
        EXPECT_FALSE(theCopy.ownsMem());
    }
    theDouble.mPlane[3][3] = 1;

    ScanAlClr16 theSelf(ClrDef(CS_DeviceGray), 4);
    theSelf.manageMem();
    const ScanAlClr16 theView = ScanAlClr16(theSelf);
    // Assigns the row to itself. An assignment that first released the target's block would lose
    // the memory it is about to take over.
    theSelf = std::as_const(theSelf);
    EXPECT_TRUE(theSelf.ownsMem());
    EXPECT_EQ(theView.mShape, nullptr);
}

TEST(ScanRowMemory, MovesHandTheBlockOn) {
    std::vector<ScanAlClr16> theRows;
    // std::vector moves its elements on growth only if the move constructor cannot throw, and
    // otherwise copies them when it can. Copies do not own memory, so the ownership check below
    // would also fail if the move lost its noexcept.
    for (int i = 0; i < 9; ++i) {  // the vector moves its rows as it grows
        theRows.emplace_back(ClrDef(CS_DeviceRGB), 4);
        theRows.back().manageMem();
        theRows.back().setcolor(ClrComp(ClrDef(CS_DeviceRGB), ClrBlend(), i / 10.0));
    }
    for (int i = 0; i < 9; ++i) {
        EXPECT_TRUE(theRows[i].ownsMem());
        // Adding 0.5 before the cast rounds to nearest: for i = 1, 6553.5 becomes 6554. The value
        // identifies the row, so a block that ended up in the wrong row is noticed.
        EXPECT_EQ(theRows[i].mPlane[1][3], static_cast<uint16_t>(i / 10.0 * 65535 + 0.5));
    }
    ScanAlClr16 theTaken(std::move(theRows[0]));
    EXPECT_TRUE(theTaken.ownsMem());
    EXPECT_FALSE(theRows[0].ownsMem());
    // Two blocks are involved here: the one theTaken got from row 0 is released, and the one of
    // row 1 changes hands.
    theTaken = std::move(theRows[1]);  // frees what it held, takes the other
    EXPECT_TRUE(theTaken.ownsMem());
    EXPECT_FALSE(theRows[1].ownsMem());

    ScanAlBW theBW(8);
    theBW.manageMem();
    ScanAlBW theBWTaken(std::move(theBW));
    EXPECT_TRUE(theBWTaken.ownsMem());
    ScanAl8 theAlpha(8);
    theAlpha.manageMem();
    ScanAl8 theAlphaTaken(std::move(theAlpha));
    EXPECT_TRUE(theAlphaTaken.ownsMem());
    ScanAlD theD(8);
    theD.manageMem();
    // The temporary has no memory, so theD gives up its own block and ends up owning nothing.
    theD = ScanAlD(4);
    EXPECT_FALSE(theD.ownsMem());
}

TEST(ScanRowMemory, NewMemoryReplacesAnOwnedBlock) {
    ScanAlClr8 theRow(ClrDef(CS_DeviceRGB), 8);
    theRow.manageMem();
    theRow.manageMem();                    // the first block goes back to the pool
    // The address passed in is the row's own block. distmem has to recognise it, because releasing
    // the old block first would leave the planes pointing at freed memory.
    theRow.distmem(theRow.basemem());      // spreading its own block again keeps it owned
    EXPECT_TRUE(theRow.ownsMem());
    // 32 bytes are exactly enough: alpha and three components at 8 columns.
    std::vector<uint8_t> theBlock(32);
    theRow.distmem(theBlock.data());       // a caller's block replaces the owned one
    EXPECT_FALSE(theRow.ownsMem());
    // init with RowAlloc::Yes allocates at once. Plane 0 follows 16 bytes of alpha, and plane 1
    // must be null because grey has one component and the RGB pointers would be stale.
    theRow.init(ClrDef(CS_DeviceGray), 16, RowAlloc::Yes);
    EXPECT_TRUE(theRow.ownsMem());
    EXPECT_EQ(theRow.mPlane[0], theRow.mData + 16);
    EXPECT_EQ(theRow.mPlane[1], nullptr);

    ScanAlClrBW theBW(ClrDef(CS_DeviceGray), 8);
    theBW.init(ClrDef(CS_DeviceCMYK), 20, RowAlloc::Yes);
    // 20 columns need 3 bytes per plane, and the alpha and planes 0 to 2 lie before plane 3.
    EXPECT_EQ(theBW.mPlane[3], theBW.mData + 4 * 3);
    // The arguments are data, y, first and last column, so the caller's plane covers columns
    // 0..19.
    theBW.init(theBlock.data(), 0, 0, 19);  // a caller's alpha plane: the owned block is released
    EXPECT_FALSE(theBW.ownsMem());
    theBW.recycleMem();
    // The component planes belonged to the released block, so a pointer left here would dangle.
    EXPECT_EQ(theBW.mPlane[0], nullptr);
}

TEST(ScanRowMemory, ACountAbove32SpreadsOnly32Planes) {
    ScanAlClr8 theRow(ClrDef(CS_DeviceN, 40), 4);
    std::vector<uint8_t> theBlock(theRow.reqbytes());
    // The block has room for one alpha plane and 32 component planes of 4 bytes, 132 in all,
    // although the count is 40.
    EXPECT_EQ(theRow.distmem(theBlock.data()), theBlock.data() + 33 * 4);
    EXPECT_EQ(theRow.mPlane[31], theBlock.data() + 32 * 4);
    // The definition lies directly behind the plane table in the object, so a 33rd pointer would
    // overwrite it. The stored count itself is not cut to 32.
    EXPECT_EQ(theRow.mDef.ncomp(), 40);  // nothing written past the plane table
    ClrComp theColour(ClrDef(CS_DeviceN, 40), ClrBlend(), 0);
    // The values are written directly into the colour's array, up to its limit kMaxClrComps. The
    // last byte of the block belongs to plane 31, so 255 there shows that the last plane was
    // filled.
    std::fill(theColour.mComp, theColour.mComp + kMaxClrComps, 1.0);
    theRow.setcoloronly(theColour);
    EXPECT_EQ(theBlock.back(), 255);
}

TEST(ScanRowMemory, FailedAllocationLeavesTheRowWithoutMemory) {
#if !defined(__SANITIZE_ADDRESS__)
    // GTEST_SKIP returns from the test body, so nothing below it runs in a build without the
    // sanitizer.
    GTEST_SKIP() << "a row's allocation fails for certain only under the sanitizer's size limit";
#endif
    // The test program refuses requests above 64 GiB (AsanOptions.cpp).
    ScanAlClrD theRow(ClrDef(CS_DeviceN), 8);
    // The row first gets a small block, so the failure later has old memory and old pointers to
    // deal with.
    theRow.manageMem();
    // CS_DeviceN defaults to 32 components, so the row asks for 35 planes of 8 x INT_MAX bytes,
    // about 560 GiB.
    theRow.init(ClrDef(CS_DeviceN), INT_MAX);
    // The exception is caught by hand instead of with EXPECT_THROW because its tag is examined
    // too.
    try {
        theRow.manageMem();
        FAIL() << "allocation did not fail";
    } catch (const VMerror& inError) {
        EXPECT_EQ(inError.tag, nullptr);
    }
    // After the failure no pointer may refer to the earlier block, and the destructor must find
    // nothing to free.
    EXPECT_FALSE(theRow.ownsMem());
    EXPECT_EQ(theRow.mShape, nullptr);
    EXPECT_EQ(theRow.mPlane[0], nullptr);

    ScanAlClr8 theWide;
    // Here 33 planes of INT_MAX bytes come to just under 66 GiB, still above the limit. The
    // allocation happens inside init, so init itself has to leave the row without memory when it
    // throws.
    EXPECT_THROW(theWide.init(ClrDef(CS_DeviceN), INT_MAX, RowAlloc::Yes), VMerror);
    EXPECT_FALSE(theWide.ownsMem());
    EXPECT_EQ(theWide.mData, nullptr);
}

}  // namespace
