// A host that links none of our libraries loads the graphics library as an in-process server is loaded
// (dlopen with RTLD_NOW from a C program, as the settings program and script hosts do) and calls into it.
// That fails with "cannot allocate memory in static TLS block" when any of our libraries carries
// STATIC_TLS (thread-locals of the initial-exec model), so none may.
#include "COM_Object/XColor.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

std::string GuidDigits(const GUID& inGuid) {
    char theText[33];
    std::snprintf(theText, sizeof theText, "%08X%04X%04X", unsigned(inGuid.Data1), unsigned(inGuid.Data2),
                  unsigned(inGuid.Data3));
    for (int i = 0; i < 8; ++i) std::snprintf(theText + 16 + 2 * i, 3, "%02X", unsigned(inGuid.Data4[i]));
    return theText;
}

TEST(HostLoad, AProgramLinkingNoneOfOurLibrariesLoadsTheServerAndCallsIt) {
    mvtest::TempDir theDir;
    const mvtest::ProgramRun theRun =
        mvtest::RunProgram(MV_LOAD_PROBE, {MV_BINARY_DIR "/libMorvellan6.so", GuidDigits(XColor::kClassId)}, theDir.path());
    EXPECT_EQ(0, theRun.exitCode) << theRun.out << theRun.err;
    EXPECT_NE(std::string::npos, theRun.out.find("MaxSize ")) << theRun.out;
    EXPECT_NE(std::string::npos, theRun.out.find("DllGetClassObject 0x00000000")) << theRun.out;
}

TEST(HostLoad, NoLibraryCarriesStaticTLS) {
    mvtest::TempDir theDir;
    for (const char* theLibrary :
         {"libMorvellan6.so", "libMorvellan6PSCE.so", "libmvplatform.so", "libmvquicktime.so", "libmvquicktimecodecs.so"}) {
        const mvtest::ProgramRun theRun =
            mvtest::RunProgram("/usr/bin/readelf", {"-d", std::string(MV_BINARY_DIR "/") + theLibrary}, theDir.path());
        ASSERT_EQ(0, theRun.exitCode) << theLibrary << theRun.err;
        EXPECT_EQ(std::string::npos, theRun.out.find("STATIC_TLS")) << theLibrary;
    }
}

}  // namespace
