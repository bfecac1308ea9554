// Colour reduction of a 2000 x 2000 photo-like picture to 256 colours: the adaptive table, the mapping
// with and without error diffusion, and the matcher's cache against a plain nearest-entry search.
//
//   palette_bench [benchmark options]               the timings
//   palette_bench --write-ppm OUT                   the picture the timings use, as a binary PPM
//   palette_bench --reduce IN OUT [--no-dither]     one adaptive 256-colour reduction of a PPM (run.sh
//                                                   times it as a whole process beside ImageMagick)
//   palette_bench --psnr REFERENCE OTHER            the PSNR of OTHER against REFERENCE, in dB
#include "Graphics/Palette/Ditherer.h"
#include "Graphics/Palette/OctreeQuantizer.h"
#include "Graphics/Palette/Paleteer.h"
#include "platform/gdi/Gdi.h"
#include "tests/support/PhotoLike.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace gdi = platform::gdi;

namespace {

constexpr int32_t Kind(PaletteType inType) { return int32_t(inType); }

constexpr int32_t kSide = 2000;

struct Picture {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;  // red, green, blue per pixel, rows top to bottom
};

Picture PhotoLike(int32_t inWidth, int32_t inHeight) { return {inWidth, inHeight, mvtest::PhotoLikeRGB(inWidth, inHeight)}; }

bool WritePpm(const char* inPath, const Picture& inPicture) {
    std::ofstream theFile(inPath, std::ios::binary);
    theFile << "P6\n" << inPicture.width << ' ' << inPicture.height << "\n255\n";
    theFile.write(reinterpret_cast<const char*>(inPicture.rgb.data()), std::streamsize(inPicture.rgb.size()));
    return bool(theFile);
}

// A binary PPM of maxval 255 without comments.
bool ReadPpm(const char* inPath, Picture& outPicture) {
    std::ifstream theFile(inPath, std::ios::binary);
    std::string theMagic;
    int32_t theMax = 0;
    theFile >> theMagic >> outPicture.width >> outPicture.height >> theMax;
    theFile.get();
    if (!theFile || theMagic != "P6" || theMax != 255 || outPicture.width < 1 || outPicture.height < 1 ||
        outPicture.width > 65535 || outPicture.height > 65535)
        return false;
    outPicture.rgb.resize(size_t(outPicture.width) * size_t(outPicture.height) * 3);
    theFile.read(reinterpret_cast<char*>(outPicture.rgb.data()), std::streamsize(outPicture.rgb.size()));
    return bool(theFile);
}

// A top-down 32-bit DIB section holding the picture, deleted with the holder.
class SourceDib {
public:
    explicit SourceDib(const Picture& inPicture) {
        gdi::BITMAPINFO theInfo{};
        theInfo.bmiHeader.biWidth = inPicture.width;
        theInfo.bmiHeader.biHeight = -inPicture.height;
        theInfo.bmiHeader.biBitCount = 32;
        void* theBits = nullptr;
        mBitmap = gdi::CreateDIBSection(theInfo, &theBits);
        if (!mBitmap) return;
        auto* thePixels = static_cast<uint8_t*>(theBits);
        for (size_t i = 0; i < inPicture.rgb.size() / 3; ++i) {
            thePixels[4 * i] = inPicture.rgb[3 * i + 2];
            thePixels[4 * i + 1] = inPicture.rgb[3 * i + 1];
            thePixels[4 * i + 2] = inPicture.rgb[3 * i];
        }
        gdi::GetObject(mBitmap, mRecord);
    }
    ~SourceDib() {
        if (mBitmap) gdi::DeleteObject(mBitmap);
    }
    SourceDib(const SourceDib&) = delete;
    SourceDib& operator=(const SourceDib&) = delete;

    gdi::HBITMAP handle() const { return mBitmap; }
    const gdi::DIBSECTION& record() const { return mRecord; }

private:
    gdi::HBITMAP mBitmap;
    gdi::DIBSECTION mRecord{};
};

// What the canvas engine does for a colour reduction: the Paleteer's table and 8-bit picture, filled by
// the Ditherer. The picture's colours go to outPicture when asked for.
int32_t Reduce(const SourceDib& inSource, int32_t inType, Dither inDither, Picture* outPicture = nullptr) {
    Paleteer thePaleteer;
    thePaleteer.SetType(inType);
    thePaleteer.SetNumColors(256);
    thePaleteer.SetSource(inSource.handle());
    std::array<gdi::RGBQUAD, 256> theTable{};
    const int32_t theCount = thePaleteer.Reduce(theTable);
    gdi::DIBSECTION theDest{};
    if (theCount <= 0 || gdi::GetObject(thePaleteer.GetHBITMAP(), theDest) != int32_t(sizeof theDest)) return 0;
    Ditherer theDitherer;
    theDitherer.SetPaletteType(inType);
    const UseCache theCache = inType == Kind(PaletteType::kExact) ? UseCache::No : UseCache::Yes;
    if (!theDitherer.Run(&inSource.record(), &theDest, theTable.data(), theCount, inDither, theCache)) return 0;
    if (outPicture) {
        const gdi::BITMAP& bm = theDest.dsBm;
        *outPicture = Picture{bm.bmWidth, bm.bmHeight, {}};
        for (int32_t y = 0; y < bm.bmHeight; ++y) {
            const uint8_t* theRow = static_cast<const uint8_t*>(bm.bmBits) + size_t(y) * size_t(bm.bmWidthBytes);
            for (int32_t x = 0; x < bm.bmWidth; ++x) {
                const gdi::RGBQUAD& q = theTable[theRow[x]];
                outPicture->rgb.insert(outPicture->rgb.end(), {q.rgbRed, q.rgbGreen, q.rgbBlue});
            }
        }
    }
    return theCount;
}

const SourceDib& BenchSource() {
    static const SourceDib sSource(PhotoLike(kSide, kSide));
    return sSource;
}

// A whole reduction, as the canvas engine's colour reduction and GIF export make it.
void BM_ReduceAdaptive(benchmark::State& ioState) {
    const Dither theDither = ioState.range(0) ? Dither::Yes : Dither::No;
    for (auto _ : ioState) benchmark::DoNotOptimize(Reduce(BenchSource(), Kind(PaletteType::kAdaptive), theDither));
    ioState.SetItemsProcessed(ioState.iterations() * int64_t(kSide) * kSide);
}
BENCHMARK(BM_ReduceAdaptive)->ArgName("dither")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The exact kind: an 8-bit octree, matched without the bucket cache.
void BM_ReduceExact(benchmark::State& ioState) {
    const Dither theDither = ioState.range(0) ? Dither::Yes : Dither::No;
    for (auto _ : ioState) benchmark::DoNotOptimize(Reduce(BenchSource(), Kind(PaletteType::kExact), theDither));
    ioState.SetItemsProcessed(ioState.iterations() * int64_t(kSide) * kSide);
}
BENCHMARK(BM_ReduceExact)->ArgName("dither")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The adaptive table alone.
void BM_AdaptiveTable(benchmark::State& ioState) {
    std::array<gdi::RGBQUAD, 256> theTable{};
    for (auto _ : ioState) benchmark::DoNotOptimize(BuildAdaptivePalette(BenchSource().handle(), 256, 5, theTable));
    ioState.SetItemsProcessed(ioState.iterations() * int64_t(kSide) * kSide);
}
BENCHMARK(BM_AdaptiveTable)->Unit(benchmark::kMillisecond);

// The mapping alone onto a fixed adaptive table: the bucket cache against a nearest search per pixel.
void BM_Map(benchmark::State& ioState) {
    const UseCache theCache = ioState.range(0) ? UseCache::Yes : UseCache::No;
    const Dither theDither = ioState.range(1) ? Dither::Yes : Dither::No;
    Paleteer thePaleteer;
    thePaleteer.SetNumColors(256);
    thePaleteer.SetSource(BenchSource().handle());
    std::array<gdi::RGBQUAD, 256> theTable{};
    const int32_t theCount = thePaleteer.Reduce(theTable);
    gdi::DIBSECTION theDest{};
    gdi::GetObject(thePaleteer.GetHBITMAP(), theDest);
    Ditherer theDitherer;
    for (auto _ : ioState)
        benchmark::DoNotOptimize(
            theDitherer.Run(&BenchSource().record(), &theDest, theTable.data(), theCount, theDither, theCache));
    ioState.SetItemsProcessed(ioState.iterations() * int64_t(kSide) * kSide);
}
BENCHMARK(BM_Map)->ArgNames({"cache", "dither"})->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

double Psnr(const Picture& inA, const Picture& inB) {
    double theSum = 0;
    for (size_t i = 0; i < inA.rgb.size(); ++i) {
        double d = double(inA.rgb[i]) - double(inB.rgb[i]);
        theSum += d * d;
    }
    const double theMse = theSum / double(inA.rgb.size());
    return theMse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / theMse);
}

int Usage() {
    std::fprintf(stderr, "usage: palette_bench [--write-ppm OUT | --reduce IN OUT [--no-dither] | --psnr A B | "
                         "benchmark options]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--write-ppm") == 0) {
        if (argc != 3) return Usage();
        return WritePpm(argv[2], PhotoLike(kSide, kSide)) ? 0 : 1;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--reduce") == 0) {
        const bool theNoDither = argc == 5 && std::strcmp(argv[4], "--no-dither") == 0;
        if (argc != 4 && !theNoDither) return Usage();
        Picture theInput, theOutput;
        if (!ReadPpm(argv[2], theInput)) return 1;
        SourceDib theSource(theInput);
        const Dither theDither = theNoDither ? Dither::No : Dither::Yes;
        if (!Reduce(theSource, Kind(PaletteType::kAdaptive), theDither, &theOutput)) return 1;
        return WritePpm(argv[3], theOutput) ? 0 : 1;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--psnr") == 0) {
        Picture a, b;
        if (argc != 4 || !ReadPpm(argv[2], a) || !ReadPpm(argv[3], b) || a.rgb.size() != b.rgb.size()) return Usage();
        std::printf("%.2f\n", Psnr(a, b));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return Usage();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
