/*
 * Makes test pictures and carries them between memory, binary PNM bytes and outside programs.
 * PhotoPicture builds an RGB or gray picture, WritePNM stores it as a file a program can be given
 * through RunTool, and ReadPNM turns PNM bytes back into a picture. Samples are 8 bits wide, and a
 * picture without bytes means the read failed.
 */
#include "tests/ImportExport/JpegFixtures.h"

#include "tests/support/PhotoLike.h"

#include <gtest/gtest.h>

#include <sstream>

namespace jpegtest {

void WritePNM(const std::filesystem::path& inPath, const Picture& inPicture) {
    std::string theBytes = (inPicture.channels == 3 ? "P6\n" : "P5\n") + std::to_string(inPicture.width) + " " +
                           std::to_string(inPicture.height) + "\n255\n";
    theBytes.append(inPicture.bytes.begin(), inPicture.bytes.end());
    mvtest::WriteFileBytes(inPath, theBytes);
}

Picture ReadPNM(const std::string& inBytes) {
    std::istringstream theStream(inBytes);
    std::string theMagic;
    Picture thePicture;
    int theMax = 0;
    // A # comment in the header stops the number reads and leaves theMax at 0, so callers must cut
    // it out first.
    theStream >> theMagic >> thePicture.width >> thePicture.height >> theMax;
    if ((theMagic != "P6" && theMagic != "P5") || theMax != 255) return {};
    // Skips the single whitespace byte that ends the header; skipping more could swallow pixels
    // equal to 32 or 10.
    theStream.get();
    thePicture.channels = theMagic == "P6" ? 3 : 1;
    const size_t theCount = size_t(thePicture.width) * size_t(thePicture.height) * size_t(thePicture.channels);
    const size_t theStart = size_t(theStream.tellg());
    if (inBytes.size() < theStart + theCount) return {};
    thePicture.bytes.assign(inBytes.begin() + ptrdiff_t(theStart), inBytes.begin() + ptrdiff_t(theStart + theCount));
    return thePicture;
}

Picture PhotoPicture(int32_t inWidth, int32_t inHeight, int32_t inChannels) {
    Picture thePicture{inWidth, inHeight, inChannels, mvtest::PhotoLikeRGB(inWidth, inHeight)};
    if (inChannels == 1) {
        std::vector<uint8_t> theGray;
        // Green alone stands for gray: bytes 1, 4, 7 and so on.
        for (size_t i = 1; i < thePicture.bytes.size(); i += 3) theGray.push_back(thePicture.bytes[i]);
        thePicture.bytes = std::move(theGray);
    }
    return thePicture;
}

std::string RunTool(const char* inProgram, const std::vector<std::string>& inArguments,
                const std::filesystem::path& inFolder) {
    const mvtest::ProgramRun theRun = mvtest::RunProgram(inProgram, inArguments, inFolder);
    EXPECT_EQ(0, theRun.exitCode) << inProgram << ": " << theRun.err;
    return theRun.out;
}

}  // namespace jpegtest
