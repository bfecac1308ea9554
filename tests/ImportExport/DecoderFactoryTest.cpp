// The factory's choice: extension rules in module-list order, the fallback walk, enable tests and
// modules not built yet; and the base decoder's pull loop.
#include "Graphics/QuickTimeAvailability.h"
#include "ImportExport/DecoderFactory.h"
#include "ImportExport/GDIPlusAvailability.h"
#include "ImportExport/ImageDecoder.h"
#include "ImportExport/ImageInfo.h"
#include "ImportExport/registry/DecoderModules.h"
#include "Utilities/Params/Params.h"
#include "Utilities/Settings/Settings.h"
#include "pssrc/pixel/ScanAl.h"
#include "tests/Utilities/Errors/EventFileFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

namespace {

// Every module a fake stands in for, and what it does when tried.
std::vector<DecoderType> gAttempts;
std::set<DecoderType> gAccepting;

class FakeDecoder : public ImageDecoder {
public:
    FakeDecoder(DecoderType inType, ErrorList* inErrors, Params* inParams)
        : ImageDecoder(inErrors, inParams, 16, InfoOnly::No), mType(inType) {}
    DecodeStatus OpenFile(const char*) override { return DecodeStatus::Ok; }
    DecodeStatus OpenData(const char*, int32_t, const char* inType) override {
        mOpenedType = inType;
        return DecodeStatus::Ok;
    }
    DecodeStatus OpenFileBytes(const char* inData, int32_t inLength, const char* inPath) override {
        mOpenedBytes.assign(inData, size_t(inLength));
        mOpenedPath = inPath;
        return DecodeStatus::Ok;
    }
    DecodeStatus Load(int32_t) override {
        gAttempts.push_back(mType);
        return gAccepting.contains(mType) ? DecodeStatus::Ok : DecodeStatus::Failed;
    }
    DecoderType GetType() override { return mType; }
    DecoderType mType;
    std::string mOpenedType;
    std::string mOpenedBytes;  // a file's bytes, read by the caller, and its path
    std::string mOpenedPath;
};

template <DecoderType kType>
std::unique_ptr<ImageDecoder> MakeFake(ErrorList* inErrors, Params* inParams, InfoOnly) {
    return std::make_unique<FakeDecoder>(kType, inErrors, inParams);
}

using enum DecoderType;

// The rules with QuickTime off (its modules' own rules are the QuickTime modules' tests).
class DecoderFactoryTest : public EventFileFixture {
protected:
    void SetUp() override {
        ShutDownQuickTime();
        ASSERT_EQ(0, WritePrefLong("UseQuickTime", 0));
        gAttempts.clear();
        gAccepting.clear();
        Install<kTIF>(), Install<kIJL>(), Install<kJB2>(), Install<kPSD>(), Install<kDNG>(), Install<kAPS>();
        Install<kPS>(), Install<kEPSF>(), Install<kWMF>(), Install<kQTI>(), Install<kGDI>(), Install<kIM>();
        Install<kQTM>();
    }
    void TearDown() override {
        for (size_t i = 0; i < mSaved.size(); ++i) SetDecoderMakerForTesting(DecoderType(i), mSaved[i]);
    }
    template <DecoderType kType>
    void Install() { mSaved[size_t(kType)] = SetDecoderMakerForTesting(kType, &MakeFake<kType>); }

    Params WithModules(const char* inList) {
        Params theParams;
        theParams.mModules = inList;
        EXPECT_EQ(1, theParams.ParseModuleOrder());
        return theParams;
    }

    std::array<DecoderMaker, 14> mSaved{};
};

struct ChoiceCase {
    const char* what;
    const char* modules;
    const char* path;
    std::set<DecoderType> accepting;
    std::vector<DecoderType> attempts;
    DecoderType chosen;  // kBase: none
};

void PrintTo(const ChoiceCase& inCase, std::ostream* outStream) { *outStream << inCase.what; }

class FileChoiceTest : public DecoderFactoryTest, public testing::WithParamInterface<ChoiceCase> {};

TEST_P(FileChoiceTest, TriesCandidatesInModuleOrder) {
    const ChoiceCase& c = GetParam();
    gAccepting = c.accepting;
    Params theParams = WithModules(c.modules);
    auto theDecoder = CreateDecoderFromFile(c.path, 0xFFFF, nullptr, &theParams);
    EXPECT_EQ(c.attempts, gAttempts);
    EXPECT_EQ(c.chosen, theDecoder ? theDecoder->GetType() : kBase);
}

// A file the caller has read already is chosen by the same rules, and the decoder gets its bytes.
TEST_P(FileChoiceTest, AFileAlreadyReadIsChosenAlike) {
    const ChoiceCase& c = GetParam();
    gAccepting = c.accepting;
    Params theParams = WithModules(c.modules);
    auto theDecoder = CreateDecoderFromFileBytes(c.path, "bytes", 5, 0xFFFF, nullptr, &theParams);
    EXPECT_EQ(c.attempts, gAttempts);
    EXPECT_EQ(c.chosen, theDecoder ? theDecoder->GetType() : kBase);
    if (!theDecoder) return;
    EXPECT_EQ(static_cast<FakeDecoder&>(*theDecoder).mOpenedBytes, "bytes");
    EXPECT_EQ(static_cast<FakeDecoder&>(*theDecoder).mOpenedPath, c.path);
}

const char* const kDefault = "DNG,TIF,IJL,JB2,PSD,APS,PS,EPSF,WMF,QTI,GDI,IM,QTM,TXT";

INSTANTIATE_TEST_SUITE_P(Rules, FileChoiceTest, testing::Values(
    ChoiceCase{"upper-case .JPG tries the JPEG decoder first", kDefault, "/p/a.JPG", {kIJL}, {kIJL}, kIJL},
    ChoiceCase{"candidates follow the list's order", "IM,IJL", "a.jpg", {kIJL}, {kIM, kIJL}, kIJL},
    ChoiceCase{"QuickTime and GDI never yield a decoder", "QTI,GDI,IJL", "a.jpeg", {kIJL}, {kIJL}, kIJL},
    ChoiceCase{"a failing rule falls back to the whole list, tried again", "TIF,IJL,IM", "a.jpg", {kTIF},
               {kIJL, kIM, kTIF}, kTIF},
    ChoiceCase{".dng without DNG in the list walks the list", "TIF,IJL", "a.dng", {kTIF}, {kTIF}, kTIF},
    ChoiceCase{".dng with DNG listed answers its result only", "TIF,DNG", "a.dng", {kDNG}, {kDNG}, kDNG},
    ChoiceCase{"jb2 takes the JBIG2 decoder whatever the list", "IJL", "x.jb2", {kJB2}, {kJB2}, kJB2},
    ChoiceCase{"the metafile decoder only through its extensions", "WMF,TXT", "a.bmp", {kWMF}, {}, kBase},
    ChoiceCase{"wmf reaches the metafile decoder", "TXT", "a.WMF", {kWMF}, {kWMF}, kWMF},
    ChoiceCase{"pdf candidates in list order", kDefault, "a.pdf", {kEPSF}, {kAPS, kPS, kEPSF}, kEPSF},
    ChoiceCase{"an extension of 9 characters matches no rule", "IJL", "a.jpegjpegj", {kIJL}, {kIJL}, kIJL},
    ChoiceCase{"a listed module twice is tried twice", "PSD,PSD", "a.xyz", {}, {kPSD, kPSD}, kBase}));

TEST_F(DecoderFactoryTest, DataTakesTheExtensionOfTheTypeParameter) {
    gAccepting = {kTIF, kIJL};
    Params theParams = WithModules("TIF,IJL");
    theParams.mType = "jpg";  // no dot: no rule, the walk finds TIF first
    auto theDecoder = CreateDecoderFromData("x", 1, 0xFFFF, nullptr, &theParams);
    ASSERT_TRUE(theDecoder);
    EXPECT_EQ(kTIF, theDecoder->GetType());

    gAttempts.clear();
    theParams.mType = "photo.JPG";
    theDecoder = CreateDecoderFromData("x", 1, 0xFFFF, nullptr, &theParams);
    ASSERT_TRUE(theDecoder);
    EXPECT_EQ(kIJL, theDecoder->GetType());
    EXPECT_EQ("JPG", static_cast<FakeDecoder&>(*theDecoder).mOpenedType);
}

TEST_F(DecoderFactoryTest, DisabledAndUnbuiltModulesAreSkippedQuietly) {
    gAccepting = {kIJL, kIM};
    ASSERT_EQ(0, WritePrefLong("IJLImport", 0));
    Params theParams = WithModules("IJL,IM");
    auto theDecoder = CreateDecoderFromFile("a.jpg", 0xFFFF, nullptr, &theParams);
    ASSERT_TRUE(theDecoder);
    EXPECT_EQ(kIM, theDecoder->GetType());

    SetDecoderMakerForTesting(kIM, nullptr);  // as if not built
    EXPECT_FALSE(CreateDecoderFromFile("a.jpg", 0xFFFF, nullptr, &theParams));
    EXPECT_EQ(std::vector<DecoderType>{kIM}, gAttempts);
}

TEST(DecoderModulesTest, TableKeepsIdsAndNamesInModuleOrder) {
    const char* const kNames[] = {"TIF", "IJL", "JB2", "PSD", "DNG", "APS", "PS", "EPSF", "WMF", "QTI", "GDI",
                                  "IM", "QTM", "TXT"};
    ASSERT_EQ(std::size(kNames), DecoderModules().size());
    for (size_t i = 0; i < std::size(kNames); ++i) {
        EXPECT_EQ(DecoderType(i), DecoderModules()[i].type);
        EXPECT_STREQ(kNames[i], DecoderModules()[i].name);
    }
}

// Each module's import step tries as its row says: the JPEG kit only JPEG data, Ghostscript anything but
// JPEG, each only while its setting is on; QuickTime never here, GDI+ where its library is; no step for
// decoder-only rows.
TEST_F(DecoderFactoryTest, ImportStepsFollowTheHintAndTheirSetting) {
    const struct {
        DecoderType module;
        ImporterHint hint;
        const char* settingOff;  // null: all settings at their defaults
        bool tries;
    } kCases[] = {
        {kIJL, ImporterHint::kJPEG, nullptr, true},
        {kIJL, ImporterHint::kNone, nullptr, false},
        {kIJL, ImporterHint::kJPEG, "IJLImport", false},
        {kPS, ImporterHint::kJPEG, nullptr, false},
        {kPS, ImporterHint::kTIFF, nullptr, true},
        {kPS, ImporterHint::kNone, "PSImport", false},
        {kEPSF, ImporterHint::kJPEG, nullptr, true},
        {kEPSF, ImporterHint::kNone, "EPSFImport", false},
        {kIM, ImporterHint::kNone, nullptr, true},
        {kIM, ImporterHint::kNone, "IMImport", false},
        {kTXT, ImporterHint::kNone, nullptr, true},
        {kTXT, ImporterHint::kNone, "TXTImport", false},
        {kQTI, ImporterHint::kNone, nullptr, false},
        {kQTM, ImporterHint::kNone, nullptr, false},
        {kGDI, ImporterHint::kNone, nullptr, StartGDIPlus()},  // where the library is there
        {kGDI, ImporterHint::kNone, "GDIPlusImport", false},
        {kTIF, ImporterHint::kTIFF, nullptr, false},
        {kJB2, ImporterHint::kNone, nullptr, false},
    };
    for (const auto& c : kCases) {
        if (c.settingOff) {
            ASSERT_EQ(0, WritePrefLong(c.settingOff, 0));
        }
        const DecoderModule* theModule = FindDecoderModule(int32_t(c.module));
        ASSERT_NE(theModule, nullptr);
        EXPECT_EQ(MayImport(*theModule, c.hint), c.tries) << theModule->name << " " << int(c.hint);
        if (c.settingOff) {
            ASSERT_EQ(0, WritePrefLong(c.settingOff, 1));
        }
    }
    EXPECT_EQ(FindDecoderModule(int32_t(kBase)), nullptr);
    EXPECT_EQ(FindDecoderModule(-1), nullptr);
}

// A decoder that fills rows from its row number, failing at a chosen row.
class PullDecoder : public ImageDecoder {
public:
    PullDecoder(int16_t inChannels, int32_t inFailAt) : ImageDecoder(nullptr, nullptr, 16, InfoOnly::No), mFailAt(inFailAt) {
        mChannels = inChannels;
        mRect = mCropRect = {0, 0, 3, 4};
    }
    DecodeStatus OpenFile(const char*) override { return DecodeStatus::Ok; }
    DecodeStatus OpenData(const char*, int32_t, const char*) override { return DecodeStatus::Ok; }
    DecodeStatus Load(int32_t) override { return DecodeStatus::Ok; }
    RowFlow FillRowClr8(ScanAlClr8& ioRow) override {
        if (ioRow.mY == mFailAt) return RowFlow::Stop;
        for (int i = 0; i < ioRow.mDef.mCount; ++i) ioRow.mPlane[i][0] = uint8_t(ioRow.mY);
        return RowFlow::Continue;
    }
    int32_t mFailAt;
};

class RowSink : public ScanFilter {
public:
    RowFlow Begin(int inWidth, int inFirst, int inLast) override { mBegun = {inWidth, inFirst, inLast}; return RowFlow::Continue; }
    RowFlow PutRowClr8(ScanAlClr8* inRow) override {
        mDefs.push_back({inRow->mDef.space(), inRow->mDef.mCount});
        mFirstBytes.push_back(inRow->mPlane[0][0]);
        return RowFlow::Continue;
    }
    std::array<int, 3> mBegun{};
    std::vector<std::pair<int, int>> mDefs;
    std::vector<int> mFirstBytes;
};

TEST(ImageDecoderTest, PullLoopBuildsTheRowKindFromTheChannelCount) {
    struct Case { int16_t channels; int space, count; };
    for (Case c : {Case{1, CS_DeviceRGB, 3}, Case{2, CS_DeviceRGB, 3}, Case{3, CS_DeviceRGB, 3}, Case{4, CS_DeviceCMYK, 4}}) {
        PullDecoder theDecoder(c.channels, -1);
        RowSink theSink;
        theDecoder.SetDownstream(&theSink);
        EXPECT_EQ(RowFlow::Continue, theDecoder.drawdownstream());
        EXPECT_EQ((std::array<int, 3>{3, 0, 3}), theSink.mBegun);
        ASSERT_EQ(4u, theSink.mDefs.size());
        EXPECT_EQ(std::make_pair(c.space, c.count), theSink.mDefs[0]) << c.channels << " channels";
        EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), theSink.mFirstBytes);
    }
}

TEST(ImageDecoderTest, PullLoopStopsAtTheFirstFailedRow) {
    PullDecoder theDecoder(3, 2);
    RowSink theSink;
    theDecoder.SetDownstream(&theSink);
    EXPECT_EQ(RowFlow::Stop, theDecoder.drawdownstream());
    EXPECT_EQ(2u, theSink.mFirstBytes.size());
}

TEST(ImageDecoderTest, BaseAnswersAndInformation) {
    PullDecoder theDecoder(3, -1);
    EXPECT_EQ(kBase, theDecoder.ImageDecoder::GetType());
    EXPECT_EQ(0, theDecoder.IsCropped());
    theDecoder.mCropRect.right = 2;
    EXPECT_EQ(1, theDecoder.IsCropped());
    theDecoder.mColorModel = CS_DeviceRGB;
    theDecoder.mBitsPerChannel = 8;
    theDecoder.mRotation = 90;
    theDecoder.mResX = 300.0;
    ImageInfo theInfo;
    EXPECT_EQ(1, theDecoder.GetInfo(&theInfo, 7));
    EXPECT_EQ(300.0, theInfo.resolution);
    EXPECT_EQ((IntRect{0, 0, 3, 4}), theInfo.rect);
    EXPECT_EQ(1, theInfo.colorSpace);
    EXPECT_EQ(24, theInfo.depth);
    EXPECT_EQ(90, theInfo.rotation);
    EXPECT_EQ(0, theInfo.hasICC);
}

}  // namespace
