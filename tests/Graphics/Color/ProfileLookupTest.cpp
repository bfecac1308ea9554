// Finding profiles: the built-ins and their per-thread cache, named files, the folder search, and the
// profile bytes handed to writers.
#include "Graphics/Color/ProfileLookup.h"

#include "Graphics/Color/ICCProfile.h"
#include "Graphics/Color/ICCResources.h"
#include "Utilities/Files/ByteSource.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Settings/Settings.h"
#include "tests/Graphics/ColorTestSupport.h"
#include "tests/Graphics/Color/ICCFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <thread>

namespace {

// Points the lookup at a private folder under the test's temporary directory, so that a test's
// searches see only the files it wrote there. Tests store profiles through Write and recognise the
// one that was found by its description.
class ProfileLookupTest : public colortest::ColorFixture {
protected:
    void SetUp() override {
        ColorFixture::SetUp();
        // The folder is made before it is handed to the lookup, whose setter must answer 0.
        std::filesystem::create_directories(mFolder);
        ASSERT_EQ(0, SetColorProfileDirectory(mFolder.c_str()));
    }

    // The name may contain subfolders, which are created as needed; the full path is returned.
    std::string Write(const std::string& inName, const std::string& inBytes) {
        const std::string thePath = mFolder + "/" + inName;
        std::filesystem::create_directories(std::filesystem::path(thePath).parent_path());
        mvtest::WriteFileBytes(thePath, inBytes);
        return thePath;
    }

    // A missing profile becomes "(none)", so a failed lookup shows up as a text mismatch instead
    // of a null dereference.
    static std::string Description(ICCProfile* inProfile) { return inProfile ? inProfile->ProductName() : "(none)"; }

    // mDir comes from the base class and is therefore constructed before this initializer uses it.
    const std::string mFolder = (mDir / "profiles").string();
};

// Equal addresses prove the caching: each later request in this thread must yield the very object
// the first one opened, whether asked for by keyword or by resource name.
TEST_F(ProfileLookupTest, BuiltInProfilesAreCachedPerThreadAndNotOwned) {
    ICCProfileRef theFirstRef = GetRGBProfile("Standard");
    ICCProfile* theFirst = theFirstRef.get();
    ASSERT_NE(nullptr, theFirst);
    EXPECT_FALSE(theFirstRef.IsOwned());
    EXPECT_EQ(theFirst, GetResourceProfile("srgb", "icc").get()) << "resource names compare without case";
    theFirstRef.reset();  // a borrowed profile survives its reference
    EXPECT_EQ(theFirst, GetRGBProfile("standard").get());
    EXPECT_EQ(cmsSigCmykData, GetCMYKProfile("STANDARD")->ColorSpace());
    // The resource type has to match as well as the name.
    EXPECT_EQ(nullptr, GetResourceProfile("SRGB", "PNG").get());
    EXPECT_EQ(nullptr, GetResourceProfile("NOSUCH", "ICC").get());

    ICCProfile* theOther = nullptr;
    // The join comes before the comparison, so theOther is set by then. It is compared as an
    // address and not dereferenced, since its thread has ended.
    std::thread([&theOther] { theOther = GetRGBProfile("standard").get(); }).join();
    EXPECT_NE(theFirst, theOther) << "each thread opens its own";
}

// For CMYK the keyword means no profile at all, whereas for RGB the same word leads to the folder
// search.
TEST_F(ProfileLookupTest, DeviceMeansNoCMYKProfile) {
    EXPECT_EQ(nullptr, GetCMYKProfile("DEVICE").get());
    EXPECT_EQ(nullptr, GetCMYKProfile("device").get());
}

// The two ways to name a file are a full path outside the folder and a bare name inside it. Each
// file has its own description, so the result shows which one was opened.
TEST_F(ProfileLookupTest, NamedFilesAreFoundAsPassedOrInTheFolder) {
    const std::string theOutside = (mDir / "outside.icc").string();
    mvtest::WriteFileBytes(theOutside, icctest::MakeRGBProfile("Outside RGB", icctest::kWidePrimaries, 2.0));
    Write("inside.icc", icctest::MakeRGBProfile("Inside RGB", icctest::kWidePrimaries, 2.0));
    Write("press.icc", icctest::MakeCMYKProfile("Press CMYK"));

    ICCProfileRef theProfile = GetRGBProfile(theOutside.c_str());
    EXPECT_EQ("Outside RGB", Description(theProfile.get()));
    // A profile opened from a file belongs to its reference, unlike the borrowed built-ins.
    EXPECT_TRUE(theProfile.IsOwned());
    theProfile = GetRGBProfile("inside.icc");
    EXPECT_EQ("Inside RGB", Description(theProfile.get()));
    theProfile = GetCMYKProfile("press.icc");
    EXPECT_EQ("Press CMYK", Description(theProfile.get()));
    EXPECT_EQ("", Events());
    // The file such a name designates, as a caller hands it on; other names as they are.
    EXPECT_EQ(ResolveProfileName(theOutside.c_str()), theOutside);
    // Compared as paths, not strings, so a doubled separator between folder and name makes no
    // difference.
    EXPECT_EQ(std::filesystem::path(ResolveProfileName("press.icc")), std::filesystem::path(mFolder) / "press.icc");
    // A missing file, a keyword and an empty name all come back unchanged.
    for (const char* theName : {"missing.icc", "standard", "Device", ""}) EXPECT_EQ(ResolveProfileName(theName), theName);
}

// Both display profiles could serve an RGB request, and the sRGB one must win. The files lie one
// level down, so the search has to enter subfolders, and it must pass over the text file and, for
// RGB, the CMYK profile.
TEST_F(ProfileLookupTest, TheSearchPrefersTheLastSRGBDisplayProfile) {
    Write("a/first.icc", icctest::MakeRGBProfile("Wide display", icctest::kWidePrimaries, 2.2));
    Write("b/second.icc", icctest::MakeRGBProfile("Office sRGB display", icctest::kSRGBPrimaries, 2.2));
    Write("c/press.icc", icctest::MakeCMYKProfile("Press CMYK"));
    Write("notes.txt", "not a profile");

    // A name that names no file (empty; for RGB also "device") is what the folder search serves.
    ICCProfileRef theRGB = GetRGBProfile("");
    EXPECT_EQ("Office sRGB display", Description(theRGB.get()));
    EXPECT_EQ("Office sRGB display", Description(GetRGBProfile("device").get()));
    ICCProfileRef theCMYK = GetCMYKProfile("");
    EXPECT_EQ("Press CMYK", Description(theCMYK.get()));

    // The remembered file is used while it opens; when it has gone the folder is searched again.
    std::filesystem::remove(mFolder + "/b/second.icc");
    // The second file was remembered by the first search. With it gone the call must neither fail
    // nor fall back to the built-in while another display profile remains.
    theRGB = GetRGBProfile("");
    EXPECT_EQ("Wide display", Description(theRGB.get()));
    // Neither the successful searches nor the vanished file may leave an entry in the event log.
    EXPECT_EQ("", Events());
}

// A pipe or a folder named like a profile is passed over, never opened for reading (a pipe would block).
TEST_F(ProfileLookupTest, TheSearchOpensOnlyFiles) {
    Write("a/display.icc", icctest::MakeRGBProfile("Display", icctest::kSRGBPrimaries, 2.2));
    // Nothing ever writes to this pipe, so opening it for reading would hang the test instead of
    // failing it.
    ASSERT_EQ(0, mkfifo((mFolder + "/pipe.icc").c_str(), 0600));
    std::filesystem::create_directories(mFolder + "/folder.icc");
    EXPECT_EQ("Display", Description(GetRGBProfile("").get()));
    // OpenFile must refuse the pipe by itself, because a caller can reach it without going through
    // the folder search.
    EXPECT_EQ(nullptr, ICCProfile::OpenFile((mFolder + "/pipe.icc").c_str()));
    EXPECT_EQ(nullptr, GetRGBProfile("pipe.icc").get()) << "named, it is no profile";
    EXPECT_EQ(nullptr, GetRGBProfile("folder.icc").get());
}

// The only file is a CMYK profile, so the RGB search finds nothing suitable. Both calls must still
// return the borrowed built-in, but only the first may log.
TEST_F(ProfileLookupTest, AnEmptySearchReportsOnceAndFallsBackToTheBuiltIn) {
    Write("press.icc", icctest::MakeCMYKProfile("Press CMYK"));  // no display profile
    for (int i = 0; i < 2; ++i) {
        ICCProfileRef theProfile = GetRGBProfile("");
        ASSERT_NE(nullptr, theProfile.get());
        EXPECT_FALSE(theProfile.IsOwned());
    }
    const std::string theEvents = Events();
    // The folder was set without a trailing slash, yet the message shows it with one.
    const std::string theMessage = "Unable to find appropriate RGB profile in \"" + mFolder + "/\".";
    // This check must come first: if the message were absent, find and rfind would both give npos
    // and the next comparison would pass.
    EXPECT_NE(std::string::npos, theEvents.find(theMessage)) << theEvents;
    EXPECT_EQ(theEvents.find(theMessage), theEvents.rfind(theMessage)) << "written once per process";
}

// A profile a call names is that file or nothing: a missing file, a file that is no profile and a
// profile of another kind are never replaced by the folder's or the built-in profile, and the message
// that fails the call names them as the call did.
TEST_F(ProfileLookupTest, ANamedProfileIsNeverReplaced) {
    Write("display.icc", icctest::MakeRGBProfile("Display", icctest::kSRGBPrimaries, 2.2));
    Write("press.icc", icctest::MakeCMYKProfile("Press CMYK"));
    Write("gray.icc", icctest::MakeGrayProfile("Gray", 2.2));
    // 200 bytes is more than a header and tag count need, so this file is refused for its content
    // and not for its length.
    Write("notes.icc", std::string(200, 'x'));
    const std::string theOutside = (mDir / "outside.icc").string();
    mvtest::WriteFileBytes(theOutside, icctest::MakeCMYKProfile("Outside CMYK"));
    // Each row asks for one file as one kind. The same file appears under its own kind and under
    // others, so a null result there comes from the kind and not from an unreadable file.
    struct Case {
        const char* name;
        ClrSpace kind;
        const char* found;  // the description found, or null for none
    } const kCases[] = {
        {"display.icc", CS_DeviceRGB, "Display"},
        {"press.icc", CS_DeviceCMYK, "Press CMYK"},
        {"gray.icc", CS_DeviceGray, "Gray"},
        {"press.icc", CS_DeviceRGB, nullptr},
        {"gray.icc", CS_DeviceRGB, nullptr},
        {"display.icc", CS_DeviceCMYK, nullptr},
        {"display.icc", CS_DeviceGray, nullptr},
        {"notes.icc", CS_DeviceRGB, nullptr},
        {"missing.icc", CS_DeviceRGB, nullptr},
        {"missing.icc", CS_DeviceCMYK, nullptr},
        {"/nonexistent.icc", CS_DeviceRGB, nullptr},
        {theOutside.c_str(), CS_DeviceRGB, nullptr},
        {theOutside.c_str(), CS_DeviceCMYK, "Outside CMYK"},
    };
    // The message uses the kind twice, once bare and once with its article. For press.icc as RGB
    // it reads "The RGB profile press.icc cannot be read or is not an RGB ICC profile."
    const std::map<ClrSpace, std::string> kTexts = {{CS_DeviceRGB, "an RGB"}, {CS_DeviceCMYK, "a CMYK"}, {CS_DeviceGray, "a gray"}};
    const std::map<ClrSpace, std::string> kKinds = {{CS_DeviceRGB, "RGB"}, {CS_DeviceCMYK, "CMYK"}, {CS_DeviceGray, "gray"}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.name) + " as " + kKinds.at(c.kind));
        const std::string theProblem = NamedProfileProblem(c.name, c.kind);
        if (c.found) {
            EXPECT_EQ("", theProblem);
        } else {
            EXPECT_EQ("The " + kKinds.at(c.kind) + " profile " + c.name + " cannot be read or is not " + kTexts.at(c.kind) +
                          " ICC profile.",
                      theProblem);
        }
        // Gray is checked through NamedProfileProblem alone; the choice below would send it to
        // GetCMYKProfile.
        if (c.kind == CS_DeviceGray) continue;
        ICCProfileRef theProfile = c.kind == CS_DeviceRGB ? GetRGBProfile(c.name) : GetCMYKProfile(c.name);
        EXPECT_EQ(c.found ? c.found : "(none)", Description(theProfile.get()));
    }
    // Keywords and the empty name must give no problem for any kind, even where the lookup itself
    // would find no profile, as with "device" for CMYK.
    for (const char* theKeyword : {"standard", "STANDARD", "device", ""})
        for (ClrSpace theKind : {CS_DeviceRGB, CS_DeviceCMYK, CS_DeviceGray})
            EXPECT_EQ("", NamedProfileProblem(theKeyword, theKind)) << "a keyword names no file: " << theKeyword;
    // The failures above are returned as text for the caller to report; none of them may reach the
    // event log.
    EXPECT_EQ("", Events());
}

// The last argument names the fallback, which matters only if the bytes are not a CMYK profile.
// Valid CMYK bytes win even over "device". RGB bytes are dropped, after which "standard" yields
// the built-in and "device" nothing.
TEST_F(ProfileLookupTest, BytesCountAsCMYKOnlyWhenTheyAre) {
    const std::string theCMYK = icctest::MakeCMYKProfile("Embedded CMYK");
    const std::string theRGB = icctest::MakeRGBProfile("Embedded RGB", icctest::kSRGBPrimaries, 2.2);
    ICCProfileRef theProfile = GetCMYKProfileFromData(reinterpret_cast<const uint8_t*>(theCMYK.data()), theCMYK.size(), "device");
    EXPECT_EQ("Embedded CMYK", Description(theProfile.get()));
    theProfile = GetCMYKProfileFromData(reinterpret_cast<const uint8_t*>(theRGB.data()), theRGB.size(), "standard");
    ASSERT_NE(nullptr, theProfile.get());
    EXPECT_EQ(cmsSigCmykData, theProfile->ColorSpace());
    EXPECT_FALSE(theProfile.IsOwned()) << "the built-in CMYK";
    EXPECT_EQ(nullptr, GetCMYKProfileFromData(reinterpret_cast<const uint8_t*>(theRGB.data()), theRGB.size(), "device"));
}

TEST_F(ProfileLookupTest, LoadProfileHandsOutOnlyICCProfiles) {
    struct Case {
        const char* what;
        const char* name;
        ClrSpace kind;
        const char* resource;  // the built-in expected, or null
    } const kBuiltIns[] = {
        {"gray", "standard", CS_DeviceGray, "GRAY"},
        {"CMYK", "STANDARD", CS_DeviceCMYK, "CMYK"},
        {"RGB", "Standard", CS_DeviceRGB, "SRGB"},
        {"any other kind", "standard", CS_Lab, "SRGB"},
    };
    for (const Case& c : kBuiltIns) {
        // A fresh list for each case, so an error cannot carry over into the next one.
        ErrorList theErrors;
        std::unique_ptr<ByteSource> theSource = LoadProfile(c.name, c.kind, theErrors);
        ASSERT_NE(nullptr, theSource) << c.what;
        const ICCResourceEntry* theEntry = FindICCResource(c.resource);
        // The addresses are compared, not the contents, so the source must expose the built-in
        // bytes without copying them.
        EXPECT_EQ(theEntry->mData, theSource->GetData()) << c.what;
        EXPECT_EQ(theEntry->mSize, theSource->GetSize()) << c.what;
        EXPECT_FALSE(theErrors.HasErrors()) << c.what;
    }

    const std::string theProfile = icctest::MakeRGBProfile("Mine", icctest::kSRGBPrimaries, 2.2);
    Write("mine.icc", theProfile);
    // The text is longer than the 132 bytes of header and tag count, so its length alone cannot be
    // why it is refused.
    Write("secret.txt", "password=hunter2, and more than a profile header's worth of other text ........."
                        "......................................................................................");
    ErrorList theErrors;
    std::unique_ptr<ByteSource> theSource = LoadProfile("mine.icc", CS_DeviceRGB, theErrors);
    ASSERT_NE(nullptr, theSource);
    // The file's bytes must come back unchanged, at their full length.
    EXPECT_EQ(theProfile, std::string(reinterpret_cast<const char*>(theSource->GetData()), theSource->GetSize()));

    // The three failures add to the same list, whose text is examined once at the end. For the
    // folder only the null result is checked, not its message.
    EXPECT_EQ(nullptr, LoadProfile("secret.txt", CS_DeviceRGB, theErrors));
    EXPECT_EQ(nullptr, LoadProfile("nosuch.icc", CS_DeviceRGB, theErrors));
    EXPECT_EQ(nullptr, LoadProfile((mDir / "profiles").c_str(), CS_DeviceRGB, theErrors)) << "a folder";
    const std::string theText = theErrors.GetText();
    EXPECT_NE(std::string::npos, theText.find("Profile secret.txt is not an ICC profile")) << theText;
    EXPECT_NE(std::string::npos, theText.find("Cannot find profile nosuch.icc")) << theText;
}

}  // namespace
