// Finding QuickTime's importers and exporters, the signature guess, the movie exclusions and the
// refusal of JPEGs that carry an ICC profile.
#include "ImportExport/quicktime/QTLookup.h"
#include "Utilities/Settings/Settings.h"
#include "platform/quicktime/QTErrors.h"
#include "tests/Graphics/QuickTimeTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using qttest::QuickTimeState;
using qttest::Reference;

// Runs each lookup test against the engine named by kEngine, holding one QuickTime reference from
// SetUp to TearDown. Exported makes small genuine pictures with the engine's own exporter.
// OpenForData hands such bytes back to an importer, so a test can compare what went in with what
// is recognised. Both work through QT(), and OpenForData leaves its record in mRecord for the test
// to dispose of.
class QTLookup : public QuickTimeState {
protected:
    void SetUp() override {
        QuickTimeState::SetUp();
        // The engine is chosen before mReference is constructed. The assertion below then ends the
        // test early if QuickTime did not come up.
        UseEngine(qttest::kEngine);
        mReference.emplace();
        ASSERT_EQ(1, mReference->available);
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the reference goes first, then the base class's
        // state.
        mReference.reset();
        QuickTimeState::TearDown();
    }
    // The pointer is dereferenced without a check, so this is for use only after SetUp has passed.
    const qt::Engine& QT() const { return *QuickTimeEngine(); }

    std::string ComponentName(qt::Component inComponent) const {
        qt::Str255 theName = {};
        QT().componentInfo(inComponent, nullptr, theName, nullptr);
        // A Str255 keeps its length in byte 0 and its text from byte 1, with no terminator to rely
        // on: 3, 'P', 'N', 'G' becomes "PNG".
        return std::string(reinterpret_cast<const char*>(theName + 1), theName[0]);
    }

    // The bytes of a 6 x 4 picture the engine's exporter writes.
    std::string Exported(const char* inType) const {
        qt::Component theComponent = nullptr;
        // One word serves as MIME type, description and extension alike. The result is 0 even when
        // nothing matches, so an unknown type shows up only when the null component is opened.
        EXPECT_EQ(0, FindGraphicsExporter(inType, inType, inType, &theComponent));
        qt::Instance theExporter = nullptr;
        EXPECT_EQ(0, OpenComponentChecked(theComponent, &theExporter));
        qt::GWorld theWorld = nullptr;
        // A QuickDraw rectangle lists top, left, bottom, right: this one is 4 high and 6 wide, and
        // the importer tests expect right 6 and bottom 4.
        const qt::QDRect theRect{0, 0, 4, 6};
        EXPECT_EQ(0, QT().newGWorld(&theWorld, 32, &theRect, nullptr, nullptr, 0));
        // The handle starts with no bytes; its size after the export is the length of the written
        // file.
        qt::Handle theOutput = QT().newHandle(0);
        QT().exporterSetInputGWorld(theExporter, theWorld);
        QT().exporterSetOutputHandle(theExporter, theOutput);
        EXPECT_EQ(0, QT().exporterExport(theExporter, nullptr));
        // The bytes are copied into the string before the handle is disposed of, because the
        // locked pointer is valid only while the handle exists.
        std::string theBytes(static_cast<const char*>(QT().lockHandle(theOutput)), size_t(QT().handleSize(theOutput)));
        QT().disposeHandle(theOutput);
        QT().disposeGWorld(theWorld);
        CloseComponentRef(&theExporter);
        return theBytes;
    }

    // An importer over the bytes as a 'ptr ' record (the record's handle is kept while the test runs).
    int32_t OpenForData(const std::string& inBytes, const char* inType, qt::Instance* outImporter) {
        mRecord = QT().newHandle(sizeof(qt::PointerRecord));
        // The record holds the address and length of the caller's bytes, not a copy, so inBytes
        // must outlive the importer opened over it.
        const qt::PointerRecord theRecord{inBytes.data(), inBytes.size()};
        std::memcpy(QT().lockHandle(mRecord), &theRecord, sizeof theRecord);
        QT().unlockHandle(mRecord);
        return OpenGraphicsImporterForData(mRecord, qt::kPointerDataRef, inType, outImporter);
    }

    // Optional so that the reference can begin after the engine is chosen and end before the base
    // class's TearDown, rather than with the fixture object.
    std::optional<Reference> mReference;
    // Replaced by each OpenForData call and not released by TearDown, so a test disposes of it
    // after each call, once the importer is closed.
    qt::Handle mRecord = nullptr;
};

TEST(QTGuessFileExtension, Signatures) {
    struct Case {
        std::string bytes;
        const char* guess;
    };
    // Pads a signature to the wanted length with a nonzero byte, so the filler does not look like
    // the runs of zeros that are cases of their own.
    auto thePadded = [](std::string inStart, size_t inLength) {
        inStart.resize(inLength, '\x01');
        return inStart;
    };
    // Strings containing zero bytes are given an explicit length, since a plain literal would end
    // at the first one. Lengths matter as much as signatures: 600 zero bytes are taken for a PICT,
    // 520 are not. The picture header case is 526 bytes: 512 of file header, then a size word, the
    // rectangle 0, 0, 16, 16 and the version 2 opcode.
    const Case kCases[] = {
        {std::string("\x89PNG\r\n\x1A\n", 8) + std::string(31, 'x'), ""},  // 39 bytes: too short
        {thePadded(std::string("\x89PNG\r\n\x1A\n", 8), 40), ".png"},
        {thePadded(std::string("II*\0", 4), 40), ".tif"},
        {thePadded(std::string("MM\0*", 4), 40), ".tif"},
        {thePadded("8BPS", 40), ".psd"},
        {thePadded("BM", 40), ".bmp"},
        {thePadded("CI", 40), ".bmp"},
        {thePadded("GIF89a", 40), ".gif"},
        {thePadded("\xFF\xD8\xFF", 40), ".jpg"},
        {thePadded(std::string("\x01\xDA", 2), 40), ".sgi"},
        {std::string(600, '\0'), ".pct"},
        {std::string(520, '\0'), ""},
        {std::string(512, 'A') + std::string("\0\0\0\0\0\0\0\x10\0\x10\0\x11\x02\xFF", 14), ".pct"},  // a picture header
        {std::string(512, 'A') + std::string(14, '\0'), ""},
        {thePadded("RIFF", 40), ""},
    };
    for (const Case& c : kCases) {
        // Filled beforehand so that a case expecting "" proves the function clears the buffer, not
        // merely that it left it alone.
        char theGuess[8] = "junk";
        GuessFileExtension(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), theGuess);
        EXPECT_STREQ(c.guess, theGuess) << c.bytes.substr(0, 8) << " (" << c.bytes.size() << " bytes)";
    }
}

TEST_F(QTLookup, MovieFilesExcludedByExtension) {
    mvtest::WriteFileBytes(mDir / "short.txt", std::string(100, 'a'));
    mvtest::WriteFileBytes(mDir / "long.xml", std::string(1024, 'a'));
    struct Case {
        std::string path;
        bool excluded;
    };
    // Names outside mDir have no file behind them, so those answers come from the name. Among the
    // text names, the 100-byte .txt is accepted, while the 1024-byte .xml and the absent .tex are
    // excluded.
    const Case kCases[] = {
        {"song.mp3", true},  {"SONG.WAV", true},     {"a.au", true},        {"list.pls", true},
        {"clip.mpg", false}, {"clip.mov", false},    {(mDir / "short.txt").string(), false},
        {(mDir / "long.xml").string(), true},        {(mDir / "missing.tex").string(), true},
    };
    for (const Case& c : kCases) EXPECT_EQ(c.excluded, IsExcludedMovieFile(c.path.c_str())) << c.path;
    // Switching this setting off turns the answer for clip.mpg from false, as in the table, to
    // true.
    ASSERT_EQ(0, WritePrefLong("QTImportMPEG", 0));
    EXPECT_TRUE(IsExcludedMovieFile("clip.mpg"));
    EXPECT_TRUE(IsExcludedMovieFile("clip.mpeg"));
    qt::Movie theMovie = nullptr;
    EXPECT_EQ(qt::kCantFindHandler, OpenMovie(&theMovie, "song.mp3"));
    EXPECT_EQ(nullptr, theMovie);
}

TEST_F(QTLookup, ExportersByMIMETypeDescriptionAndExtension) {
    struct Case {
        const char* type;
        const char* found;  // null: none
    };
    const Case kCases[] = {
        {"image/png", "PNG"}, {"png", "PNG"}, {"PNG", "PNG"}, {"picture.tif", "TIFF"}, {"x.JPG", "JPEG"},
        {"jpeg", "JPEG"},     {"out.jp2", "JPEG 2000"},       {"image/x-unknown", nullptr}, {"", nullptr},
    };
    for (const Case& c : kCases) {
        qt::Component theComponent = nullptr;
        // Finding no exporter is not an error here: the call still returns 0 and the null
        // component is the only sign. The importer search differs and returns kCantFindHandler.
        EXPECT_EQ(0, FindGraphicsExporter(c.type, c.type, c.type, &theComponent)) << c.type;
        if (c.found == nullptr) {
            EXPECT_EQ(nullptr, theComponent) << c.type;
        } else {
            EXPECT_EQ(c.found, ComponentName(theComponent)) << c.type;
        }
    }
    int32_t theCount = 0;
    char theName[256], theInfo[256];
    ASSERT_EQ(0, GetGraphicsExporterInfo(1, theName, theInfo, &theCount));
    EXPECT_EQ(7, theCount);
    EXPECT_STREQ("JPEG", theName);
}

TEST_F(QTLookup, ImportersByExtension) {
    qt::Component theComponent = nullptr;
    ASSERT_EQ(0, FindGraphicsImporterByExtension("photo.jpeg", "", "", &theComponent));
    EXPECT_EQ("JPEG", ComponentName(theComponent));
    ASSERT_EQ(0, FindGraphicsImporterByExtension("scan.TIFF", "", "", &theComponent));
    EXPECT_EQ("TIFF", ComponentName(theComponent));
    // theComponent still holds the TIFF importer from the call before, so the null below shows
    // that a failed search clears it.
    EXPECT_EQ(qt::kCantFindHandler, FindGraphicsImporterByExtension("notes.xyz", "", "", &theComponent));
    EXPECT_EQ(nullptr, theComponent);
}

TEST_F(QTLookup, DataIsFoundByTypeOrBySignature) {
    const std::string thePNG = Exported("png");
    // The first two types name the format; "wrong.xyz" matches none, so that importer has to be
    // found from the PNG signature.
    for (const char* theType : {"png", "image/png", "wrong.xyz"}) {
        SCOPED_TRACE(theType);
        qt::Instance theImporter = nullptr;
        ASSERT_EQ(0, OpenForData(thePNG, theType, &theImporter));
        ASSERT_NE(nullptr, theImporter);
        qt::QDRect theBounds;
        ASSERT_EQ(0, GetImporterBounds(theImporter, &theBounds));
        EXPECT_EQ(6, theBounds.right);
        EXPECT_EQ(4, theBounds.bottom);
        int16_t theDepth = 0;
        int32_t theResolution = 0;
        char theName[256];
        ASSERT_EQ(0, GetImageDescInfo(theImporter, &theDepth, &theResolution, theName));
        EXPECT_STREQ("PNG", theName);
        EXPECT_EQ(72, theResolution);
        EXPECT_EQ(kQTColorSpaceRGB, GetImporterColorSpace(theImporter));
        CloseComponentRef(&theImporter);
        EXPECT_EQ(nullptr, theImporter);
        QT().disposeHandle(mRecord);
    }
    qt::Instance theImporter = nullptr;
    // A type that names a known format is not enough when the bytes are not of that format. The
    // temporary string lives until the end of this statement, which covers the whole call.
    EXPECT_NE(0, OpenForData(std::string(100, 'z'), "png", &theImporter));
    EXPECT_EQ(nullptr, theImporter);
    QT().disposeHandle(mRecord);
}

// PICT data whose 512-byte file header holds an application's data is found by its type and by its
// picture header alone.
TEST_F(QTLookup, PICTDataWithAFileHeaderOfData) {
    const std::string thePICT = (mDir / "header.pct").string();
    const auto theMade = mvtest::RunProgram("/usr/bin/python3", {MV_SOURCE_DIR "/tests/platform/quicktime/make_pict.py", thePICT,
                                                                 "--size", "24", "16", "--header-byte", "65"}, mDir.path());
    ASSERT_EQ(0, theMade.exitCode) << theMade.err;
    const std::string theBytes = mvtest::ReadFileBytes(thePICT);
    // "pct" finds the importer by type, while "data.bin" says nothing about the format and leaves
    // only the picture header after the first 512 bytes.
    for (const char* theType : {"pct", "data.bin"}) {
        SCOPED_TRACE(theType);
        qt::Instance theImporter = nullptr;
        ASSERT_EQ(0, OpenForData(theBytes, theType, &theImporter));
        qt::QDRect theBounds;
        ASSERT_EQ(0, GetImporterBounds(theImporter, &theBounds));
        EXPECT_EQ(24, theBounds.right);
        EXPECT_EQ(16, theBounds.bottom);
        CloseComponentRef(&theImporter);
        QT().disposeHandle(mRecord);
    }
}

TEST_F(QTLookup, JPEGWithAnICCProfileIsRefused) {
    const std::string theJPEG = Exported("jpeg");
    // One APP2 chunk "ICC_PROFILE" 1 of 1 after the start of image.
    const std::string theProfile(128, '\x05');
    // The explicit 14 keeps the zero that ends the name: 11 letters, the zero, then chunk number 1
    // and chunk count 1.
    std::string theSegment = std::string("ICC_PROFILE\0\x01\x01", 14) + theProfile;
    // A JPEG segment length counts its own two bytes but not the marker: 14 + 128 + 2 = 144,
    // stored high byte first as 0x00 0x90.
    const size_t theLength = theSegment.size() + 2;
    theSegment = std::string("\xFF\xE2", 2) + char(theLength >> 8) + char(theLength & 0xFF) + theSegment;
    // The first two bytes are the start-of-image marker, which has to stay in front; the segment
    // goes directly after it.
    const std::string theTagged = theJPEG.substr(0, 2) + theSegment + theJPEG.substr(2);
    qt::Instance theImporter = nullptr;
    // The same picture without the segment must open, so the refusal further down can only be due
    // to the profile.
    ASSERT_EQ(0, OpenForData(theJPEG, "jpg", &theImporter));
    EXPECT_NE(nullptr, theImporter);
    CloseComponentRef(&theImporter);
    QT().disposeHandle(mRecord);
    EXPECT_EQ(qt::kInvalidData, OpenForData(theTagged, "jpg", &theImporter));
    EXPECT_EQ(nullptr, theImporter);
    QT().disposeHandle(mRecord);
    // From a file too.
    mvtest::WriteFileBytes(mDir / "tagged.jpg", theTagged);
    EXPECT_EQ(qt::kInvalidData, OpenGraphicsImporterForFile((mDir / "tagged.jpg").c_str(), &theImporter));
    EXPECT_EQ(nullptr, theImporter);
}

}  // namespace
