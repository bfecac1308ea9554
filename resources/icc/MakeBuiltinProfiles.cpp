// Build-time generator of the library's three built-in ICC profiles ("SRGB", "GRAY", "CMYK"), made with
// LittleCMS 2 and written as a C++ source of byte arrays that is compiled into the graphics library.
//
//   mvmakeicc <output.cpp> [<folder for the .icc files>]
//
// - "SRGB": LittleCMS's own sRGB display profile.
// - "GRAY": a gray display profile with the sRGB tone curve and the D65 white.
// - "CMYK": an output profile of a coated offset press (resources/icc/PressModel.h): lut16 tables with
//   CMYK -> Lab (A2B0) sampled from the press model on a 9-point grid behind per-ink dot-gain curves, and
//   Lab -> CMYK sampled on a 17-point grid from its separations (black generation, 300 % ink limit):
//   perceptual (B2A0, also serving saturation as B2A2), which fits sRGB's lightness range and primary
//   hues onto the press's, and colorimetric (B2A1), which keeps printable colours as they are.
// All three are version 2.1 profiles, the version every embedding reader takes, with a fixed creation
// date so that a build makes the same bytes every time.
#include "resources/icc/PressModel.h"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

[[noreturn]] void Fail(const char* inWhat) {
    std::fprintf(stderr, "mvmakeicc: %s\n", inWhat);
    std::exit(1);
}

void SetText(cmsHPROFILE inProfile, cmsTagSignature inTag, const char* inText) {
    cmsMLU* theText = cmsMLUalloc(nullptr, 1);
    if (!theText || !cmsMLUsetASCII(theText, "en", "US", inText) || !cmsWriteTag(inProfile, inTag, theText))
        Fail("cannot write a text tag");
    cmsMLUfree(theText);
}

// Saves the profile with a fixed creation date (2024-01-01 00:00:00) and closes it.
Bytes Save(cmsHPROFILE inProfile) {
    cmsUInt32Number theSize = 0;
    if (!cmsSaveProfileToMem(inProfile, nullptr, &theSize) || theSize < 128) Fail("cannot size a profile");
    Bytes theBytes(theSize);
    if (!cmsSaveProfileToMem(inProfile, theBytes.data(), &theSize)) Fail("cannot save a profile");
    cmsCloseProfile(inProfile);
    const uint8_t kDate[12] = {0x07, 0xE8, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
    std::memcpy(theBytes.data() + 24, kDate, sizeof kDate);
    return theBytes;
}

Bytes MakeSRGB() {
    cmsHPROFILE theProfile = cmsCreate_sRGBProfileTHR(nullptr);
    if (!theProfile) Fail("cannot create the sRGB profile");
    cmsSetProfileVersion(theProfile, 2.1);
    SetText(theProfile, cmsSigProfileDescriptionTag, "sRGB built-in");
    SetText(theProfile, cmsSigCopyrightTag, "No copyright, use freely");
    return Save(theProfile);
}

Bytes MakeGray() {
    const cmsCIExyY kD65 = {0.3127, 0.3290, 1.0};
    const cmsFloat64Number kSRGBCurve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* theCurve = cmsBuildParametricToneCurve(nullptr, 4, kSRGBCurve);
    if (!theCurve) Fail("cannot build the gray tone curve");
    cmsHPROFILE theProfile = cmsCreateGrayProfileTHR(nullptr, &kD65, theCurve);
    cmsFreeToneCurve(theCurve);
    if (!theProfile) Fail("cannot create the gray profile");
    cmsSetProfileVersion(theProfile, 2.1);
    SetText(theProfile, cmsSigProfileDescriptionTag, "Gray built-in (sRGB tone curve, D65)");
    SetText(theProfile, cmsSigCopyrightTag, "No copyright, use freely");
    return Save(theProfile);
}

// Version 2 Lab in 16 bits: L* 0..100 as 0..0xFF00, a* and b* -128..127.996 as 0..0xFFFF.
cmsUInt16Number EncodeV2(double inValue, double inScale, double inOffset) {
    return static_cast<cmsUInt16Number>(std::lround(std::clamp((inValue + inOffset) * inScale, 0.0, 65535.0)));
}

cmsInt32Number SamplePrint(const cmsUInt16Number inAmounts[], cmsUInt16Number outLab[], void* inModel) {
    const auto& theModel = *static_cast<const pressmodel::PressModel*>(inModel);
    const pressmodel::Lab theLab = theModel.PrintAmounts(
        {inAmounts[0] / 65535.0, inAmounts[1] / 65535.0, inAmounts[2] / 65535.0, inAmounts[3] / 65535.0});
    outLab[0] = EncodeV2(theLab[0], 652.80, 0);
    outLab[1] = EncodeV2(theLab[1], 256.0, 128);
    outLab[2] = EncodeV2(theLab[2], 256.0, 128);
    return TRUE;
}

// The separation grid's L* axis runs 0..100 over 0..0xFFFF (the curve before it stretches the version 2
// encoding), so that paper white is a grid point and prints no ink.
struct Separation {
    const pressmodel::PressModel* mModel;
    pressmodel::PressModel::Intent mIntent;
};

cmsInt32Number SampleSeparate(const cmsUInt16Number inLab[], cmsUInt16Number outCoverage[], void* inSeparation) {
    const auto& theSeparation = *static_cast<const Separation*>(inSeparation);
    const pressmodel::Cmyk theCoverage = theSeparation.mModel->Separate(
        {inLab[0] * 100.0 / 65535, inLab[1] / 256.0 - 128, inLab[2] / 256.0 - 128}, theSeparation.mIntent);
    for (int i = 0; i < 4; ++i) outCoverage[i] = static_cast<cmsUInt16Number>(std::lround(theCoverage[i] * 65535));
    return TRUE;
}

cmsPipeline* MakePrintTable(const pressmodel::PressModel& inModel) {
    cmsToneCurve* theCurves[4];
    for (int theInk = 0; theInk < 4; ++theInk) {
        cmsUInt16Number theTable[256];
        for (int i = 0; i < 256; ++i)
            theTable[i] = static_cast<cmsUInt16Number>(std::lround(inModel.Amount(theInk, i / 255.0) * 65535));
        theCurves[theInk] = cmsBuildTabulatedToneCurve16(nullptr, 256, theTable);
        if (!theCurves[theInk]) Fail("cannot build a dot-gain curve");
    }
    cmsPipeline* theTable = cmsPipelineAlloc(nullptr, 4, 3);
    cmsStage* theGain = cmsStageAllocToneCurves(nullptr, 4, theCurves);
    for (cmsToneCurve* theCurve : theCurves) cmsFreeToneCurve(theCurve);
    cmsStage* theGrid = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
    if (!theTable || !theGain || !theGrid || !cmsStageSampleCLut16bit(theGrid, SamplePrint, const_cast<pressmodel::PressModel*>(&inModel), 0) ||
        !cmsPipelineInsertStage(theTable, cmsAT_END, theGain) || !cmsPipelineInsertStage(theTable, cmsAT_END, theGrid))
        Fail("cannot build the CMYK to Lab table");
    return theTable;
}

cmsPipeline* MakeSeparationTable(const pressmodel::PressModel& inModel, pressmodel::PressModel::Intent inIntent) {
    Separation theSeparation{&inModel, inIntent};
    cmsUInt16Number theStretch[256], theIdentity[256];
    for (int i = 0; i < 256; ++i) {
        theIdentity[i] = static_cast<cmsUInt16Number>(i * 257);
        theStretch[i] = static_cast<cmsUInt16Number>(std::min<long>(std::lround(i * 257 * 65535.0 / 65280), 65535));
    }
    cmsToneCurve* theCurves[3] = {cmsBuildTabulatedToneCurve16(nullptr, 256, theStretch),
                                  cmsBuildTabulatedToneCurve16(nullptr, 256, theIdentity),
                                  cmsBuildTabulatedToneCurve16(nullptr, 256, theIdentity)};
    if (!theCurves[0] || !theCurves[1] || !theCurves[2]) Fail("cannot build the Lab curves");
    cmsStage* theInput = cmsStageAllocToneCurves(nullptr, 3, theCurves);
    cmsFreeToneCurveTriple(theCurves);
    cmsPipeline* theTable = cmsPipelineAlloc(nullptr, 3, 4);
    cmsStage* theGrid = cmsStageAllocCLut16bit(nullptr, 17, 3, 4, nullptr);
    if (!theTable || !theInput || !theGrid || !cmsStageSampleCLut16bit(theGrid, SampleSeparate, &theSeparation, 0) ||
        !cmsPipelineInsertStage(theTable, cmsAT_END, theInput) || !cmsPipelineInsertStage(theTable, cmsAT_END, theGrid))
        Fail("cannot build the Lab to CMYK table");
    return theTable;
}

// The hues of sRGB's primaries and secondaries under D50, for the perceptual separation.
std::array<double, 6> SRGBHues(const Bytes& inSRGB) {
    cmsHPROFILE theRGB = cmsOpenProfileFromMem(inSRGB.data(), static_cast<cmsUInt32Number>(inSRGB.size()));
    cmsHPROFILE theLab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM theTransform = theRGB && theLab
        ? cmsCreateTransform(theRGB, TYPE_RGB_8, theLab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE)
        : nullptr;
    if (!theTransform) Fail("cannot measure the sRGB hues");
    const uint8_t kColours[6][3] = {{255, 0, 0}, {255, 255, 0}, {0, 255, 0}, {0, 255, 255}, {0, 0, 255}, {255, 0, 255}};
    std::array<double, 6> theHues;
    for (int i = 0; i < 6; ++i) {
        cmsCIELab theColour;
        cmsDoTransform(theTransform, kColours[i], &theColour, 1);
        theHues[i] = std::atan2(theColour.b, theColour.a);
    }
    cmsDeleteTransform(theTransform);
    cmsCloseProfile(theLab);
    cmsCloseProfile(theRGB);
    return theHues;
}

Bytes MakeCMYK(const Bytes& inSRGB) {
    pressmodel::PressModel theModel;
    theModel.SetSourceHues(SRGBHues(inSRGB));
    cmsHPROFILE theProfile = cmsCreateProfilePlaceholder(nullptr);
    if (!theProfile) Fail("cannot create the CMYK profile");
    cmsSetProfileVersion(theProfile, 2.1);
    cmsSetDeviceClass(theProfile, cmsSigOutputClass);
    cmsSetColorSpace(theProfile, cmsSigCmykData);
    cmsSetPCS(theProfile, cmsSigLabData);
    cmsSetHeaderRenderingIntent(theProfile, INTENT_PERCEPTUAL);
    SetText(theProfile, cmsSigProfileDescriptionTag, "CMYK built-in (coated offset press, 300% ink limit)");
    SetText(theProfile, cmsSigCopyrightTag, "No copyright, use freely");

    const pressmodel::Lab thePaper = pressmodel::PressModel::PaperColour();
    const cmsCIELab thePaperLab{thePaper[0], thePaper[1], thePaper[2]};
    cmsCIEXYZ theWhite;
    cmsLab2XYZ(cmsD50_XYZ(), &theWhite, &thePaperLab);
    if (!cmsWriteTag(theProfile, cmsSigMediaWhitePointTag, &theWhite)) Fail("cannot write the media white point");

    cmsPipeline* thePrint = MakePrintTable(theModel);
    cmsPipeline* thePerceptual = MakeSeparationTable(theModel, pressmodel::PressModel::Intent::Perceptual);
    cmsPipeline* theColorimetric = MakeSeparationTable(theModel, pressmodel::PressModel::Intent::Colorimetric);
    if (!cmsWriteTag(theProfile, cmsSigAToB0Tag, thePrint) || !cmsWriteTag(theProfile, cmsSigBToA0Tag, thePerceptual) ||
        !cmsWriteTag(theProfile, cmsSigBToA1Tag, theColorimetric) || !cmsLinkTag(theProfile, cmsSigBToA2Tag, cmsSigBToA0Tag))
        Fail("cannot write the CMYK tables");
    cmsPipelineFree(thePrint);
    cmsPipelineFree(thePerceptual);
    cmsPipelineFree(theColorimetric);
    return Save(theProfile);
}

void WriteArray(std::ofstream& ioOut, const char* inName, const Bytes& inBytes) {
    ioOut << "const uint8_t " << inName << "[] = {";
    char theByte[8];
    for (size_t i = 0; i < inBytes.size(); ++i) {
        std::snprintf(theByte, sizeof theByte, "0x%02x,", inBytes[i]);
        ioOut << (i % 16 == 0 ? "\n    " : " ") << theByte;
    }
    ioOut << "\n};\n\n";
}

void WriteProfileFile(const std::string& inFolder, const char* inName, const Bytes& inBytes) {
    std::ofstream theFile(inFolder + "/" + inName + ".icc", std::ios::binary);
    theFile.write(reinterpret_cast<const char*>(inBytes.data()), static_cast<std::streamsize>(inBytes.size()));
    if (!theFile) Fail("cannot write a profile file");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) Fail("usage: mvmakeicc <output.cpp> [<folder for the .icc files>]");
    const Bytes theSRGB = MakeSRGB();
    const Bytes theGray = MakeGray();
    const Bytes theCMYK = MakeCMYK(theSRGB);

    const std::string thePath = argv[1];
    const std::string theTemp = thePath + ".part";
    {
        std::ofstream theOut(theTemp, std::ios::binary | std::ios::trunc);
        theOut << "// Generated at build time by resources/icc/MakeBuiltinProfiles.cpp. Do not edit.\n"
                  "#include \"Graphics/Color/ICCResources.h\"\n\n"
                  "namespace {\n\n";
        WriteArray(theOut, "kSRGB", theSRGB);
        WriteArray(theOut, "kGRAY", theGray);
        WriteArray(theOut, "kCMYK", theCMYK);
        theOut << "}  // namespace\n\n"
                  "const ICCResourceEntry kBuiltinICCProfiles[] = {\n"
                  "    {\"SRGB\", kSRGB, sizeof kSRGB},\n"
                  "    {\"CMYK\", kCMYK, sizeof kCMYK},\n"
                  "    {\"GRAY\", kGRAY, sizeof kGRAY},\n"
                  "};\n"
                  "const size_t kBuiltinICCProfileCount = sizeof kBuiltinICCProfiles / sizeof kBuiltinICCProfiles[0];\n";
        if (!theOut) Fail("cannot write the output");
    }
    if (std::rename(theTemp.c_str(), thePath.c_str()) != 0) Fail("cannot move the output into place");
    if (argc == 3) {
        WriteProfileFile(argv[2], "SRGB", theSRGB);
        WriteProfileFile(argv[2], "GRAY", theGray);
        WriteProfileFile(argv[2], "CMYK", theCMYK);
    }
    return 0;
}
