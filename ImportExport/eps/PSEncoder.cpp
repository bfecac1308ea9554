/*
 * Builds the file in memory, front to back: header, colour space, matrix, image dictionary, then
 * the pixels. Write then asks the source to push its rows, which arrive in the PutRow methods and
 * go straight through the ASCII85 encoder into the channel. The encoder exists only from that
 * point, so rows may come only while Write runs its source. At the end the channel's contents are
 * copied into mData.
 */
#include "ImportExport/eps/PSEncoder.h"

#include "Utilities/Text/ASCII85Encoder.h"
#include "Utilities/Errors/Assertions.h"
#include "Utilities/Channels/FilChan.h"
#include "Utilities/Channels/MemBlockStore.h"
#include "pssrc/pixel/ScanAl.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* kProductName = "Morvellan";
constexpr int kRevision = 6116;

enum class ColorModel { Gray, RGB, Indexed };

}  // namespace

std::string FormatCreationDate(const std::tm* inTime) {
    if (!inTime) return "-";
    char theText[64];
    const int h = inTime->tm_hour;
    // tm_mon counts from 0 and tm_year from 1900, hence the additions. 15:05 gives "03:05 PM", and
    // 12:30 stays "12:30 PM".
    std::snprintf(theText, sizeof theText, "%02d/%02d/%04d %02d:%02d %s", inTime->tm_mon + 1, inTime->tm_mday,
                  inTime->tm_year + 1900, h <= 12 ? h : h - 12, inTime->tm_min, h < 12 ? "AM" : "PM");
    return theText;
}

PSEncoder::PSEncoder(int32_t inHRes, int32_t inVRes) : mHRes(inHRes), mVRes(inVRes) {}

PSEncoder::~PSEncoder() = default;

void PSEncoder::WriteHeader(double inWidth, double inHeight) {
    std::time_t theNow = std::time(nullptr);
    std::tm theLocal;
    const std::tm* theTime = localtime_r(&theNow, &theLocal);
    mChannel->Printf("%%!PS-Adobe-3.0 EPSF-3.0\r\n");
    mChannel->Printf("%%%%Creator: %s %d\r\n", kProductName, kRevision);
    mChannel->Printf("%%%%CreationDate: %s\r\n", FormatCreationDate(theTime).c_str());
    // This comment takes whole numbers, so the size is rounded here and kept exact in the next
    // line: 1001 pixels at 300 dpi are 240.24 points, written as 240 and then as 240.2400.
    mChannel->Printf("%%%%BoundingBox: %u %u %u %u\r\n", 0u, 0u, unsigned(inWidth + 0.5), unsigned(inHeight + 0.5));
    mChannel->Printf("%%%%HiResBoundingBox: %.4f %.4f %.4f %.4f\r\n", 0.0, 0.0, inWidth, inHeight);
    mChannel->PutString("%%EndComments\r\n%%\r\n");
}

int32_t PSEncoder::Write(const Picture& inPicture) {
    if (!inPicture.source || inPicture.width < 1 || inPicture.height < 1) return 1;
    mStore = std::make_unique<MemBlockStore>();
    mChannel = NewFilChan(mStore.get());
    if (!mChannel) return 1;
    const int32_t theWidth = inPicture.width, theHeight = inPicture.height;
    // A point is 1/72 inch, so 300 pixels at 150 dpi make 144 points and a scale of 0.48.
    const double W = mHRes != 0 ? double(theWidth) * 72.0 / mHRes : theWidth;
    const double H = mVRes != 0 ? double(theHeight) * 72.0 / mVRes : theHeight;
    const double sx = W / theWidth, sy = H / theHeight;
    WriteHeader(W, H);

    const platform::gdi::RGBQUAD* theTable = inPicture.table;
    const int32_t theEntries = theTable ? inPicture.entries : 0;
    const int32_t theBits = inPicture.bits;
    // A colour table decides first, whatever the depth; only then does a 1-bit picture count as
    // gray.
    const ColorModel theModel = theEntries > 0 ? ColorModel::Indexed : theBits == 1 ? ColorModel::Gray : ColorModel::RGB;
    const int bpc = theBits == 1 ? 1 : 8;
    MV_ASSERT(bpc == 1 || bpc == 8);
    mRowBuffer.assign(size_t(theBits == 1 ? 1 : 3) * size_t(theWidth), 0);

    switch (theModel) {
    case ColorModel::Gray: mChannel->PutString("/DeviceGray setcolorspace\r\n"); break;
    case ColorModel::RGB: mChannel->PutString("/DeviceRGB setcolorspace\r\n"); break;
    case ColorModel::Indexed: {
        // PostScript wants the highest index here, not the count: 256 entries give 255.
        mChannel->Printf("[/Indexed /DeviceRGB %d\r\n<~", theEntries - 1);
        ASCII85Encoder thePalette(mChannel.get());
        for (int32_t i = 0; i < theEntries; ++i) {
            // RGBQUAD stores blue first, while the DeviceRGB palette needs red, green, blue.
            const uint8_t theRGB[3] = {theTable[i].rgbRed, theTable[i].rgbGreen, theTable[i].rgbBlue};
            thePalette.Write(theRGB, 3);
        }
        thePalette.Finish();
        mChannel->PutString("] setcolorspace\r\n");
        break;
    }
    }
    // PostScript's y axis points up and the rows come from the top, so y is negated and moved by
    // the height. For 300 by 150 pixels at 150 dpi the matrix is [0.48 0 0 -0.48 0 72]: the top
    // edge lands at y = 72 and the bottom at 0.
    mChannel->Printf("[%g 0 0 -%g 0 %g] concat\n", sx, sy, H);
    mChannel->PutString("<<\r\n");
    mChannel->Printf("\t/ImageType %d\r\n", 1);
    mChannel->Printf("\t/Width %d\r\n", theWidth);
    mChannel->Printf("\t/Height %d\r\n", theHeight);
    mChannel->Printf("\t/BitsPerComponent %d\r\n", bpc);
    switch (theModel) {
    case ColorModel::Gray: mChannel->PutString("\t/Decode [0 1]\r\n"); break;
    case ColorModel::RGB: mChannel->PutString("\t/Decode [0 1 0 1 0 1]\r\n"); break;
    // The range equals the sample range, so each sample is used as the index itself: 0 to 255 for
    // 8 bits, 0 to 1 for one bit.
    case ColorModel::Indexed: mChannel->Printf("\t/Decode [0 %d]\r\n", (1 << bpc) - 1); break;
    }
    mChannel->PutString("\t/ImageMatrix [1 0 0 1 0 0]\r\n");
    mChannel->PutString("\t/DataSource currentfile /ASCII85Decode filter\r\n");
    // The data source is the file itself, read from just after this operator, so nothing but
    // encoded pixels may be written between here and the encoder's Finish.
    mChannel->PutString(">> image\n");

    mEncoder = std::make_unique<ASCII85Encoder>(mChannel.get());
    // The source belongs to the caller, so its former downstream is put back once the rows are
    // through.
    ScanFilter* theOld = inPicture.source->GetDownstream();
    inPicture.source->SetDownstream(this);
    inPicture.source->drawdownstream();
    inPicture.source->SetDownstream(theOld);
    mEncoder->Finish();
    mChannel->PutString("\r\n");

    mChannel->Flush();
    const int64_t theLength = mChannel->Length();
    mData.resize(size_t(theLength));
    mChannel->Rewind();
    mChannel->Read(mData.data(), mData.size());
    return 0;
}

RowFlow PSEncoder::PutRowClrBW(ScanAlClrBW* inRow) {
    const uint8_t* thePlane = inRow->mDef.ncomp() > 0 ? inRow->mPlane[0] : inRow->mData;
    // Rows of a PostScript image start on byte boundaries, so the packed row goes out in whole
    // bytes.
    mEncoder->Write(thePlane, size_t(inRow->bytew()));
    return RowFlow::Continue;
}

RowFlow PSEncoder::PutRowClr8(ScanAlClr8* inRow) {
    const int n = inRow->mDef.ncomp();
    // Both ends are inclusive: 0 to 9 is ten pixels. An empty range writes nothing.
    const int32_t theFirst = std::max(0, inRow->mFirst), theLast = inRow->mLast;
    if (theLast < theFirst) return RowFlow::Continue;
    const size_t theCount = size_t(theLast - theFirst + 1);
    if (n == 1) {
        mEncoder->Write(inRow->mPlane[0] + theFirst, theCount);
        return RowFlow::Continue;
    }
    if (mRowBuffer.size() < theCount * size_t(n)) mRowBuffer.resize(theCount * size_t(n));
    uint8_t* theOut = mRowBuffer.data();
    // Turns separate planes into the interleaved order the image operator reads by default: with
    // three components, all of pixel 0 first, then pixel 1.
    for (int32_t x = theFirst; x <= theLast; ++x)
        for (int c = 0; c < n; ++c) *theOut++ = inRow->mPlane[c][x];
    mEncoder->Write(mRowBuffer.data(), theCount * size_t(n));
    return RowFlow::Continue;
}
