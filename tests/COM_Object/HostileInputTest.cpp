// Files from anyone, drawn as a server draws them: truncated and corrupted versions of every kind of
// picture the canvas reads, and pictures claiming huge sizes, go through DrawData; each is drawn or
// refused with an error text (never a crash or a hang), and the canvas draws the next request as if
// nothing had happened.
#include "tests/COM_Object/ScriptCalls.h"
#include "tests/ImportExport/metafile/MetafileFixtures.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using scriptcalls::Args;
using scriptcalls::Call;
using scriptcalls::CallFailure;
using scriptcalls::Create;
using scriptcalls::Value;

struct Sample {
    std::string name;
    std::string bytes;
};

// The ways a file arrives broken: cut at several lengths, and bytes overwritten at fixed pseudo-random
// places (the same every run).
std::vector<Sample> Broken(const Sample& inSample) {
    std::vector<Sample> theBroken;
    const size_t n = inSample.bytes.size();
    for (size_t theLength : {size_t(0), size_t(1), size_t(2), size_t(16), n / 4, n / 2, n - n / 8, n - 1})
        if (theLength < n) theBroken.push_back({inSample.name + " cut at " + std::to_string(theLength), inSample.bytes.substr(0, theLength)});
    std::mt19937 theRandom(20261214);
    for (int i = 0; i < 24; ++i) {
        Sample theCorrupt{inSample.name + " corrupted #" + std::to_string(i), inSample.bytes};
        const int theBytes = 1 + i % 4;
        for (int b = 0; b < theBytes; ++b) theCorrupt.bytes[theRandom() % n] = char(theRandom());
        theBroken.push_back(std::move(theCorrupt));
    }
    return theBroken;
}

// A baseline JPEG header (SOI, DQT, SOF0, DHT, SOS) claiming inWidth x inHeight, with a few bytes of scan.
std::string JPEGClaiming(uint16_t inWidth, uint16_t inHeight) {
    std::string j = "\xFF\xD8";
    j += std::string("\xFF\xDB\x00\x43\x00", 5) + std::string(64, '\x01');
    j += std::string("\xFF\xC0\x00\x0B\x08", 5);
    j += char(inHeight >> 8), j += char(inHeight & 0xFF), j += char(inWidth >> 8), j += char(inWidth & 0xFF);
    j += std::string("\x01\x01\x11\x00", 4);
    j += std::string("\xFF\xC4\x00\x14\x00\x01", 6) + std::string(15, '\0') + std::string("\x00", 1);
    j += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10) + std::string(32, '\0') + "\xFF\xD9";
    return j;
}

// A JBIG2 file (sequential organisation, one page) whose page information claims inWidth x inHeight.
std::string JBIG2Claiming(uint32_t inWidth, uint32_t inHeight) {
    std::string j = "\x97\x4A\x42\x32\x0D\x0A\x1A\x0A";
    j += std::string("\x01\x00\x00\x00\x01", 5);              // sequential, one page
    j += std::string("\x00\x00\x00\x00\x30\x00\x01", 7);      // segment 0: page information, page 1
    j += std::string("\x00\x00\x00\x13", 4);                  // 19 bytes of data
    for (uint32_t v : {inWidth, inHeight, 72u, 72u})
        for (int s = 24; s >= 0; s -= 8) j += char((v >> s) & 0xFF);
    j += std::string("\x00\x00\x00", 3);
    return j;
}

// A Photoshop document (RGB, 8 bits, raw data) whose header claims inWidth x inHeight, with no pixels.
std::string PSDClaiming(uint32_t inWidth, uint32_t inHeight) {
    std::string p = "8BPS";
    p += std::string("\x00\x01\x00\x00\x00\x00\x00\x00\x00\x03", 10);  // version 1, reserved, 3 channels
    for (uint32_t v : {inHeight, inWidth})
        for (int s = 24; s >= 0; s -= 8) p += char((v >> s) & 0xFF);
    p += std::string("\x00\x08\x00\x03", 4);                  // 8 bits, RGB
    p += std::string(12, '\0') + std::string("\x00\x00", 2);    // no colour data, resources, layers; raw
    return p;
}

void PutLittle(std::string& ioBytes, uint32_t inValue, int inBytes) {
    for (int i = 0; i < inBytes; ++i) ioBytes += char((inValue >> (8 * i)) & 0xFF);
}

// inCount grey pixels of 0x80, deflated.
std::string Deflated(size_t inCount) {
    const std::string thePixels(inCount, '\x80');
    uLongf theLength = compressBound(uLong(inCount));
    std::string theDeflated(theLength, '\0');
    compress(reinterpret_cast<Bytef*>(theDeflated.data()), &theLength, reinterpret_cast<const Bytef*>(thePixels.data()),
             uLong(inCount));
    theDeflated.resize(theLength);
    return theDeflated;
}

// A little-endian TIFF, 8-bit grey, whose directory claims inWidth x inHeight and holds the pixels of a 16 x
// 16 picture (or inPixels, deflated) in one strip, or in one tile of inTile x inTile; a DNG version makes it
// a DNG.
std::string TIFFClaiming(uint32_t inWidth, uint32_t inHeight, uint32_t inTile = 0, bool inDNG = false,
                         const std::string& inPixels = Deflated(256)) {
    struct Entry {
        uint16_t tag, type;
        uint32_t value;
    };
    constexpr uint16_t kShort = 3, kLong = 4, kByte = 1;
    const auto theLength = uint32_t(inPixels.size());
    std::vector<Entry> theEntries = {{256, kLong, inWidth}, {257, kLong, inHeight}, {258, kShort, 8},
                                     {259, kShort, 8},      {262, kShort, 1},       {277, kShort, 1}};
    if (inTile > 0)
        theEntries.insert(theEntries.end(), {{322, kLong, inTile}, {323, kLong, inTile}, {324, kLong, 0}, {325, kLong, theLength}});
    else
        theEntries.insert(theEntries.end(), {{273, kLong, 0}, {278, kLong, inHeight}, {279, kLong, theLength}});
    if (inDNG) theEntries.push_back({50706, kByte, 0x00000401});  // version 1.4.0.0, four bytes in the entry
    std::sort(theEntries.begin(), theEntries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    const uint32_t thePixels = 8 + 2 + 12 * uint32_t(theEntries.size()) + 4;
    std::string t = "II*";
    t += '\0';
    PutLittle(t, 8, 4);
    PutLittle(t, uint32_t(theEntries.size()), 2);
    for (Entry e : theEntries) {
        if (e.tag == 273 || e.tag == 324) e.value = thePixels;
        PutLittle(t, e.tag, 2), PutLittle(t, e.type, 2), PutLittle(t, e.tag == 50706 ? 4 : 1, 4);
        PutLittle(t, e.value, 4);
    }
    PutLittle(t, 0, 4);
    return t + inPixels;
}

// A DOS EPS file of a small bounding box whose preview (a TIFF or a metafile) claims far more.
std::string EPSWithPreview(const std::string& inPreview, bool inMetafile) {
    const std::string thePS = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 60 30\n%%EndComments\nshowpage\n";
    std::string e;
    PutLittle(e, 0xC6D3D0C5, 4);
    PutLittle(e, 30, 4), PutLittle(e, uint32_t(thePS.size()), 4);
    const uint32_t thePreviewAt = uint32_t(30 + thePS.size()), thePreviewLength = uint32_t(inPreview.size());
    PutLittle(e, inMetafile ? thePreviewAt : 0, 4), PutLittle(e, inMetafile ? thePreviewLength : 0, 4);
    PutLittle(e, inMetafile ? 0 : thePreviewAt, 4), PutLittle(e, inMetafile ? 0 : thePreviewLength, 4);
    e += "\xFF\xFF";
    return e + thePS + inPreview;
}

// A placeable metafile of one filled rectangle whose frame is inSide x inSide at inInch units an inch.
std::string MetafileClaiming(int16_t inSide, uint16_t inInch) {
    metafiletest::WMF theMetafile;
    theMetafile.Record(0x041B, {0, 0, 10, 10});  // Rectangle
    return theMetafile.Finish(true, inSide, inSide, inInch);
}

// A placeable metafile of 2000 x 2000 pixels whose records fill the whole frame inCount times.
std::string MetafileRepeating(int inCount) {
    metafiletest::WMF theMetafile;
    for (int i = 0; i < inCount; ++i) theMetafile.Record(0x041B, {2000, 2000, 0, 0});  // Rectangle
    return theMetafile.Finish(true, 2000, 2000, 96);
}

// PostScript whose header states a page of 10 x 10 points and whose job does more.
std::string PostScriptDoing(const std::string& inJob) {
    return "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 10 10\n%%EndComments\n" + inJob + "\nshowpage\n";
}

// A one-page PDF whose media box is inSide points a side.
std::string PDFClaiming(const std::string& inSide) {
    const std::string theObjects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + inSide + " " + inSide + "] >>",
    };
    std::string p = "%PDF-1.4\n";
    std::vector<size_t> theOffsets;
    for (size_t i = 0; i < std::size(theObjects); ++i) {
        theOffsets.push_back(p.size());
        p += std::to_string(i + 1) + " 0 obj\n" + theObjects[i] + "\nendobj\n";
    }
    const size_t theXref = p.size();
    p += "xref\n0 4\n0000000000 65535 f \n";
    for (size_t theOffset : theOffsets) {
        char theLine[24];
        std::snprintf(theLine, sizeof theLine, "%010zu 00000 n \n", theOffset);
        p += theLine;
    }
    return p + "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(theXref) + "\n%%EOF\n";
}

// Draws the bytes on a fresh canvas: "" when drawn, else the error text (which must not be empty).
std::string Draw(const std::string& inBytes) {
    auto theCanvas = Create("Morvellan6.Canvas");
    std::vector<Value> theArguments;
    theArguments.push_back(Value::Bytes(inBytes));
    theArguments.emplace_back(std::string(""));
    theArguments.emplace_back(std::string("width=64"));
    try {
        Call(theCanvas.get(), u"DrawData", std::move(theArguments));
        return "";
    } catch (const CallFailure& theFailure) {
        return theFailure.text;
    }
}

class HostileInput : public testing::Test {
protected:
    void SetUp() override {
        MV_REQUIRE_ORACLES(mvtest::kConvert);
        auto theRun = mvtest::RunProgram(mvtest::kConvert, {"-size", "96x64", "plasma:", "-quality", "85", "jpg:-"},
                                         mFolder.path());
        ASSERT_EQ(theRun.exitCode, 0) << theRun.err;
        mJPEG = theRun.out;
        mSamples.push_back({"JPEG", mJPEG});
        mSamples.push_back({"JBIG2", mvtest::ReadFileBytes(fs::path(MV_SOURCE_DIR) /
                                                           "tests/SharedCodecs/jbig2/fixtures/bitmap-symbol-textrefine-customat.jbig2")});
    }
    mvtest::TempDir mFolder;
    std::string mJPEG;
    std::vector<Sample> mSamples;
};

TEST_F(HostileInput, BrokenFilesAreDrawnOrRefusedWithAnErrorText) {
    for (const Sample& theSample : mSamples) {
        ASSERT_EQ(Draw(theSample.bytes), "") << theSample.name;
        for (const Sample& theBroken : Broken(theSample)) {
            const std::string theError = Draw(theBroken.bytes);
            // A refusal names its cause: more than the member's own "DrawData failed".
            if (!theError.empty()) {
                EXPECT_NE(theError.find("failed: "), std::string::npos) << theBroken.name << ": " << theError;
            }
        }
        EXPECT_EQ(Draw(theSample.bytes), "") << theSample.name << " after its broken versions";
    }
}

TEST_F(HostileInput, PicturesClaimingHugeSizesAreRefused) {
    const Sample kClaims[] = {
        {"JPEG of 65535 x 65535", JPEGClaiming(65535, 65535)},
        {"JBIG2 page of 4294967294 x 4294967294", JBIG2Claiming(0xFFFFFFFE, 0xFFFFFFFE)},
        {"JBIG2 page of 1000000 x 1000000", JBIG2Claiming(1000000, 1000000)},
        {"PSD of 262149 x 15875", PSDClaiming(262149, 15875)},
        {"PSD of 300000 x 300000", PSDClaiming(300000, 300000)},
    };
    for (const Sample& theClaim : kClaims) {
        const std::string theError = Draw(theClaim.bytes);
        EXPECT_NE(theError, "") << theClaim.name << " was drawn";
    }
    EXPECT_EQ(Draw(mJPEG), "") << "the next request";
}

// How a road must end a file that states one size and holds another.
enum class Ending {
    kRefused,          // with an error text
    kDrawn,            // within the canvas the call asked for
    kRefusedOrDrawn,   // either, within bounds
};

// Every road a file can take to a decoder, each given a file of its kind that states one size and holds
// another, through DrawData and DrawFile with the module list that reaches the road, and through the
// information search (Graphic.SetFile). Each ends as its row says, within a bound that only shows it did
// not hang, and the canvas draws a picture afterwards.
TEST_F(HostileInput, EveryRoadRefusesOrBoundsAFileStatingOneSizeAndHoldingAnother) {
    struct Road {
        std::string name, file, params;
        std::string bytes;
        Ending ending;
    };
    using enum Ending;
    const Road kRoads[] = {
        {"TIFF claiming 65535 x 65535", "claim.tif", "modules=TIF", TIFFClaiming(65535, 65535), kRefused},
        {"TIFF of 16 x 16 in a whole tile of 4096 x 4096", "tiles.tif", "modules=TIF",
         TIFFClaiming(16, 16, 4096, false, Deflated(4096 * 4096)), kRefused},
        {"DNG claiming 65535 x 65535", "claim.dng", "modules=DNG", TIFFClaiming(65535, 65535, 0, true), kRefused},
        {"JPEG claiming 65535 x 65535", "claim.jpg", "modules=IJL", JPEGClaiming(65535, 65535), kRefused},
        {"PSD claiming 300000 x 300000", "claim.psd", "modules=PSD", PSDClaiming(300000, 300000), kRefused},
        {"JBIG2 claiming 1000000 x 1000000", "claim.jb2", "modules=JB2", JBIG2Claiming(1000000, 1000000), kRefused},
        {"metafile of 32767 inches a side", "claim.wmf", "", MetafileClaiming(32767, 1), kRefused},
        {"metafile of 2000 x 2000 filled 4000 times, drawn 2000 wide", "work.wmf", "width=2000 timeout=1",
         MetafileRepeating(4000), kRefused},
        {"PostScript page of 10 x 10 that never ends", "loop.ps", "modules=APS timeout=1", PostScriptDoing("{ } loop"), kRefused},
        {"PostScript page of 10 x 10 asking for 100000 points", "page.ps", "modules=APS",
         PostScriptDoing("<< /PageSize [100000 100000] >> setpagedevice"), kRefusedOrDrawn},
        {"PDF page of 1000000 points", "claim.pdf", "modules=APS", PDFClaiming("1000000"), kRefusedOrDrawn},
        {"Ghostscript: page of 10 x 10 that never ends", "loop.ps", "modules=PS timeout=1", PostScriptDoing("{ } loop"), kRefused},
        {"Ghostscript: page of 10 x 10 asking for 100000 points", "page.ps", "modules=PS timeout=20",
         PostScriptDoing("<< /PageSize [100000 100000] >> setpagedevice 0 0 moveto 100000 100000 lineto stroke"), kDrawn},
        {"Ghostscript: page of 10 x 10 asking for 7200000 dpi", "dpi.ps", "modules=PS timeout=20",
         PostScriptDoing("<< /HWResolution [7200000 7200000] >> setpagedevice 0 0 moveto 10 10 lineto stroke"), kDrawn},
        {"EPS of 60 x 30 with a TIFF preview claiming 65535 x 65535", "tiff.eps", "modules=EPSF",
         EPSWithPreview(TIFFClaiming(65535, 65535), false), kRefusedOrDrawn},
        {"EPS of 60 x 30 with a metafile preview of 32767 inches", "wmf.eps", "modules=EPSF",
         EPSWithPreview(MetafileClaiming(32767, 1), true), kRefusedOrDrawn},
    };
    const auto Check = [](const Road& inRoad, const std::string& inWay, const std::string& inError, IDispatch* inCanvas) {
        const std::string theWhat = inRoad.name + " through " + inWay;
        if (inRoad.ending == Ending::kRefused) {
            EXPECT_NE(inError, "") << theWhat << " was drawn";
        }
        if (inRoad.ending == Ending::kDrawn) {
            EXPECT_EQ(inError, "") << theWhat;
        }
        if (!inError.empty()) {
            EXPECT_NE(inError.find("failed: "), std::string::npos) << theWhat << ": " << inError;
        }
        if (inError.empty() && inCanvas) {
            const auto Side = [inCanvas](const char16_t* inName) {
                const Value theSide = Call(inCanvas, inName);
                return theSide.v.vt == VT_I4 ? int64_t(theSide.v.lVal) : int64_t(-1);
            };
            for (const char16_t* theName : {u"Width", u"Height"}) {
                EXPECT_GT(Side(theName), 0) << theWhat;
                EXPECT_LE(Side(theName), 2000) << theWhat;
            }
        }
    };
    const auto Attempt = [](const std::function<void()>& inCall) {
        try {
            inCall();
            return std::string();
        } catch (const CallFailure& theFailure) {
            return theFailure.text;
        }
    };
    for (const Road& theRoad : kRoads) {
        const auto theStart = std::chrono::steady_clock::now();
        const fs::path thePath = mFolder.path() / theRoad.file;
        mvtest::WriteFileBytes(thePath, theRoad.bytes);
        const bool theWidthGiven = theRoad.params.find("width=") != std::string::npos;
        const std::string theParams = theWidthGiven ? theRoad.params : "width=64 " + theRoad.params;
        auto theCanvas = Create("Morvellan6.Canvas");
        std::vector<Value> theArguments;
        theArguments.push_back(Value::Bytes(theRoad.bytes));
        theArguments.emplace_back(fs::path(theRoad.file).extension().string());
        theArguments.emplace_back(theParams);
        Check(theRoad, "DrawData", Attempt([&] { Call(theCanvas.get(), u"DrawData", std::move(theArguments)); }), theCanvas.get());
        auto theFileCanvas = Create("Morvellan6.Canvas");
        Check(theRoad, "DrawFile",
              Attempt([&] { Call(theFileCanvas.get(), u"DrawFile", Args(thePath.string(), theParams)); }), theFileCanvas.get());
        auto theGraphic = Create("Morvellan6.Graphic");
        const std::string theInfoError = Attempt([&] { Call(theGraphic.get(), u"SetFile", Args(thePath.string())); });
        if (!theInfoError.empty()) {
            EXPECT_NE(theInfoError.find("failed: "), std::string::npos) << theRoad.name << ": " << theInfoError;
        }
        // Did not hang: far above what any of them takes.
        EXPECT_LT(std::chrono::steady_clock::now() - theStart, std::chrono::seconds(120)) << theRoad.name;
        EXPECT_EQ(Attempt([&] {
                      std::vector<Value> theNext;
                      theNext.push_back(Value::Bytes(mJPEG));
                      theNext.emplace_back(std::string(""));
                      theNext.emplace_back(std::string("width=64"));
                      Call(theCanvas.get(), u"DrawData", std::move(theNext));
                  }),
                  "")
            << "the canvas after " << theRoad.name;
    }
}

}  // namespace
