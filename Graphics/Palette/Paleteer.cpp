#include "Graphics/Palette/Paleteer.h"

#include "Graphics/Palette/OctreeQuantizer.h"
#include "Utilities/Errors/Assertions.h"
#include "Utilities/Files/WholeFiles.h"
#include "platform/gdi/Gdi.h"

#include <algorithm>
#include <memory>

namespace gdi = platform::gdi;

namespace {

void Report(int32_t inLine, const char* inExpression) { ReportAssertion(__FILE_NAME__, inLine, inExpression); }

// A palette file's colours are its first 256 triples; whatever follows is never read.
constexpr size_t kPaletteFileBytes = 256 * 3;

gdi::RGBQUAD Quad(uint8_t inRed, uint8_t inGreen, uint8_t inBlue) { return {inBlue, inGreen, inRed, 0}; }

// The cube of L levels per channel for a request of inNumColors: red outermost, then green, then blue,
// each running from 255 down to 0, so the first entry is white and the last black.
int32_t UniformCube(int32_t inNumColors, ColorTable outColors) {
    const int32_t L = inNumColors >= 216   ? 6
                      : inNumColors >= 125 ? 5
                      : inNumColors >= 64  ? 4
                      : inNumColors >= 27  ? 3
                                           : 2;
    auto Level = [L](int32_t k) { return uint8_t((L - 1 - k) * 255 / (L - 1)); };
    int32_t i = 0;
    for (int32_t r = 0; r < L; ++r)
        for (int32_t g = 0; g < L; ++g)
            for (int32_t b = 0; b < L; ++b) outColors[i++] = Quad(Level(r), Level(g), Level(b));
    return i;
}

// inNumColors entries (at least 2, at most the table) from black to white.
int32_t GrayRamp(int32_t inNumColors, ColorTable outColors) {
    const int32_t n = std::clamp(inNumColors, 2, int32_t(outColors.size()));
    for (int32_t i = 0; i < n; ++i) {
        uint8_t theGray = uint8_t(i * 255 / (n - 1));
        outColors[i] = Quad(theGray, theGray, theGray);
    }
    return n;
}

// The 6-level cube with its entries 215-254 replaced by red, green, blue and gray ramps, and black last.
int32_t MacintoshTable(ColorTable outColors) {
    static constexpr uint8_t kRamp[10] = {238, 221, 187, 170, 136, 119, 85, 68, 34, 17};
    UniformCube(216, outColors);
    for (int32_t i = 0; i < 10; ++i) {
        outColors[215 + i] = Quad(kRamp[i], 0, 0);
        outColors[225 + i] = Quad(0, kRamp[i], 0);
        outColors[235 + i] = Quad(0, 0, kRamp[i]);
        outColors[245 + i] = Quad(kRamp[i], kRamp[i], kRamp[i]);
    }
    outColors[255] = Quad(0, 0, 0);
    return 256;
}

// The halftone palette of a memory device context (the GDI layer's own table).
int32_t HalftoneTable(ColorTable outColors) {
    gdi::HDC theDC = gdi::CreateCompatibleDC(gdi::HDC());
    if (!theDC) return 0;
    gdi::HPALETTE thePalette = gdi::CreateHalftonePalette(theDC);
    gdi::PALETTEENTRY theEntries[256];
    uint32_t theCount = thePalette ? gdi::GetPaletteEntries(thePalette, 0, 256, theEntries) : 0;
    for (uint32_t i = 0; i < theCount; ++i)
        outColors[i] = Quad(theEntries[i].peRed, theEntries[i].peGreen, theEntries[i].peBlue);
    if (thePalette) gdi::DeleteObject(thePalette);
    gdi::DeleteDC(theDC);
    return int32_t(theCount);
}

}  // namespace

Paleteer::~Paleteer() {
    // The context goes first, so that the DIB section is no longer selected when it is deleted.
    if (mHDC) gdi::DeleteDC(mHDC);
    if (mHBM) gdi::DeleteObject(mHBM);
}

void Paleteer::SetSource(gdi::HBITMAP inSource) { mSrc = inSource; }
void Paleteer::SetNumColors(int32_t inNumColors) { mNumColors = inNumColors; }
void Paleteer::SetType(int32_t inType) { mType = inType; }
void Paleteer::SetPaletteFile(const char16_t* inPath) { mPaletteFile = inPath ? inPath : u""; }

int32_t Paleteer::GetColorTable(ColorTable outColors) {
    std::fill(outColors.begin(), outColors.end(), gdi::RGBQUAD{});
    switch (PaletteType(mType)) {
    case PaletteType::kWebSafe: return UniformCube(216, outColors);
    case PaletteType::kWindows: return HalftoneTable(outColors);
    case PaletteType::kMacintosh: return MacintoshTable(outColors);
    case PaletteType::kUniform: return UniformCube(mNumColors, outColors);
    case PaletteType::kAdaptive: return BuildAdaptivePalette(mSrc, mNumColors, 5, outColors);
    case PaletteType::kGrayscale: return GrayRamp(mNumColors, outColors);
    case PaletteType::kBlackAndWhite:
        outColors[0] = Quad(0, 0, 0);
        outColors[1] = Quad(255, 255, 255);
        return 2;
    case PaletteType::kFile: return ReadPaletteFile(outColors);
    case PaletteType::kExact: return BuildAdaptivePalette(mSrc, mNumColors, 8, outColors);
    default: Report(__LINE__, "FALSE"); return 0;
    }
}

int32_t Paleteer::ReadPaletteFile(ColorTable outColors) const {
    uint8_t theData[kPaletteFileBytes];
    size_t theLen = 0;
    if (!ReadFileStartW(mPaletteFile.c_str(), theData, sizeof theData, theLen)) {
        Report(__LINE__, "(theData) && (theLen >= 0)");
        return 0;
    }
    const int32_t theCount = int32_t(std::min<size_t>(theLen / 3, outColors.size()));
    for (int32_t i = 0; i < theCount; ++i)
        outColors[i] = Quad(theData[3 * i], theData[3 * i + 1], theData[3 * i + 2]);
    return theCount;
}

bool Paleteer::CreateDIB(gdi::BITMAPINFO& ioInfo, int32_t inWidth, int32_t inHeight) {
    if (mHBM || mHDC) {
        Report(__LINE__, "(!mHBM) && (!mHDC)");
        return false;  // made once: a second context would be lost
    }
    mHDC = gdi::CreateCompatibleDC(gdi::HDC());
    if (!mHDC) return false;
    ioInfo.bmiHeader = gdi::BITMAPINFOHEADER{};
    ioInfo.bmiHeader.biWidth = inWidth;
    ioInfo.bmiHeader.biHeight = inHeight;
    ioInfo.bmiHeader.biPlanes = 1;
    ioInfo.bmiHeader.biBitCount = 8;
    ioInfo.bmiHeader.biCompression = gdi::BI_RGB;
    const int32_t theCount = GetColorTable(ioInfo.bmiColors);
    ioInfo.bmiHeader.biClrUsed = uint32_t(std::max(theCount, 0));
    // No table, no DIB: a count of 0 would give a DIB of 256 black entries that looks like a result.
    if (theCount <= 0) return false;
    mHBM = gdi::CreateDIBSection(ioInfo, nullptr);
    if (!mHBM) return false;
    gdi::HGDIOBJ thePrevious = gdi::SelectObject(mHDC, mHBM);
    if (!thePrevious) {
        Report(__LINE__, "theBM");
        return false;
    }
    gdi::DeleteObject(thePrevious);
    return true;
}

int32_t Paleteer::Reduce(ColorTable outColors) {
    if (!mSrc) Report(__LINE__, "mSrc");
    gdi::BITMAP theSource{};
    if (gdi::GetObject(mSrc, theSource) == 0) return 0;
    gdi::BITMAPINFO theInfo{};
    CreateDIB(theInfo, theSource.bmWidth, theSource.bmHeight);
    if (!mHDC) return 0;
    if (!mHBM) {
        Report(__LINE__, "mHBM");
        return 0;
    }
    gdi::DIBSECTION theDib{};
    if (gdi::GetObject(mHBM, theDib) != int32_t(sizeof theDib)) return 0;
    const uint32_t theCount = std::min<uint32_t>(theDib.dsBmih.biClrUsed, 256);
    return int32_t(gdi::GetDIBColorTable(mHDC, 0, theCount, outColors.data()));
}
