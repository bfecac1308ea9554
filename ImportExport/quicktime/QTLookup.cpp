#include "ImportExport/quicktime/QTLookup.h"

#include "ImportExport/jpeg/JPEGParser.h"
#include "Utilities/Errors/Assertions.h"
#include "Utilities/Files/MemSource.h"
#include "Utilities/Files/PathUtilities.h"
#include "Utilities/Settings/Settings.h"
#include "platform/quicktime/QTEngineLoader.h"
#include "platform/quicktime/QTErrors.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace {

using platform::quicktime::kEngineNotInstalled;

// A component result as an engine error: an unsupported selector and other 32-bit results keep their
// low 16 bits' sign only when they are errors of the engine's own range.
qt::OSErr QTAsOSErr(qt::ComponentResult inResult) {
    if (inResult >= INT16_MIN && inResult <= INT16_MAX) return qt::OSErr(inResult);
    return qt::kParamErr;
}

std::string QTPascalToString(const qt::Str255 inText) { return std::string(reinterpret_cast<const char*>(inText + 1), inText[0]); }

// The first three characters of the extension of inName.
std::string QTShortExtension(const char* inName) {
    return std::string(GetPathExtension(inName ? inName : "")).substr(0, 3);
}

bool QTEqualNoCase(const std::string& inA, const char* inB) { return strcasecmp(inA.c_str(), inB) == 0; }

// The text of a MIME-list atom, at most 255 bytes.
std::string QTAtomText(const qt::Engine& inQT, qt::AtomContainer inList, qt::Atom inAtom, qt::OSErr& outError) {
    char theText[256] = {};
    int32_t theSize = 0;
    outError = inQT.atomData(inList, inAtom, theText, 255, &theSize);
    theSize = std::clamp(theSize, 0, 255);
    return std::string(theText, strnlen(theText, size_t(theSize)));
}

// One walk of the components of a kind: the first for which inMatches answers true.
template <class Matches>
qt::OSErr QTWalkComponents(const qt::ComponentDescription& inWanted, Matches inMatches, qt::Component* outFound) {
    const qt::Engine* theQT = QTEngine();
    if (!theQT) return kEngineNotInstalled;
    for (qt::Component c = theQT->findNextComponent(nullptr, &inWanted); c; c = theQT->findNextComponent(c, &inWanted)) {
        bool theMatch = false;
        if (const qt::OSErr theError = inMatches(*theQT, c, theMatch)) return theError;
        if (theMatch) {
            *outFound = c;
            return qt::kNoErr;
        }
    }
    return qt::kCantFindHandler;
}

// Opens the component, asks its MIME list through inList and matches it.
template <class GetList>
qt::OSErr QTMatchComponentList(const qt::Engine& inQT, qt::Component inComponent, GetList inList, const char* inExt,
                             const char* inMIME, const char* inDesc, bool& outMatch) {
    MV_ASSERT(inComponent);
    qt::Instance theInstance = nullptr;
    if (const qt::OSErr theError = OpenComponentChecked(inComponent, &theInstance)) return theError;
    qt::AtomContainer theList = nullptr;
    qt::ComponentResult theResult = inList(inQT, theInstance, &theList);
    qt::OSErr theError = qt::kNoErr;
    if (theResult == qt::kSelectorNotSupported) {
        theResult = 0;
    } else if (theResult == 0 && theList) {
        theError = MatchMIMEList(inExt, inMIME, inDesc, theList, &outMatch);
        if (theError == qt::kAtomNotFound) theError = qt::kNoErr;  // the end of the list
    } else {
        theError = QTAsOSErr(theResult);
    }
    if (theList) inQT.disposeHandle(theList);
    CloseComponentRef(&theInstance);
    return theError;
}

qt::ComponentDescription QTExporterKinds() {
    qt::ComponentDescription theWanted;
    theWanted.type = qt::kGraphicsExporterType;
    theWanted.flags = 0;
    theWanted.flagsMask = qt::kBaseExporter;
    return theWanted;
}

// Whether the JPEG bytes carry an ICC profile, as the library's own JPEG reader finds it.
bool QTJPEGHasProfile(const uint8_t* inData, int64_t inSize) {
    if (!inData || inSize <= 0) return false;
    MemSource theSource(inData, uint64_t(inSize));
    JPEGParser theParser(&theSource);
    theParser.SetCollectICC(true);
    try {
        theParser.ParseWithMetadata();
    } catch (const JPEGParser::Failure&) {
    }
    return theParser.GetICCProfileSize() > 1;
}

qt::OSErr QTOpenMovieFromFile(const qt::Engine& inQT, qt::Movie* outMovie, const char* inPath) {
    qt::FileRef theFile = nullptr;
    qt::OSErr theError = inQT.fileRefFromPath(inPath, &theFile);
    int16_t theNumber = 0;
    if (theError == qt::kNoErr) theError = inQT.openMovieFile(theFile, &theNumber);
    if (theError == qt::kNoErr) {
        theError = inQT.newMovieFromFile(outMovie, theNumber, qt::kMovieFromFileFlags);
        inQT.closeMovieFile(theNumber);
    }
    if (theFile) inQT.disposeFileRef(theFile);
    return theError;
}

qt::OSErr QTOpenMovieFromURL(const qt::Engine& inQT, qt::Movie* outMovie, const char* inURL) {
    const size_t theLength = strlen(inURL) + 1;
    qt::Handle theReference = inQT.newHandle(int64_t(theLength));
    if (!theReference) return inQT.memError();
    std::memcpy(inQT.lockHandle(theReference), inURL, theLength);
    inQT.unlockHandle(theReference);
    const qt::OSErr theError = inQT.newMovieFromDataRef(outMovie, qt::kMovieFromURLFlags, theReference, qt::kURLDataRef);
    inQT.disposeHandle(theReference);
    return theError;
}

}  // namespace

const qt::Engine* QTEngine() { return platform::quicktime::LoadedEngine(); }

int32_t GetPointSampleDepth() { return ReadSetting(Setting::QTPointSampleDepth); }

qt::QDRect RectToQDRect(const IntRect& inRect) {
    return {int16_t(inRect.top), int16_t(inRect.left), int16_t(inRect.bottom), int16_t(inRect.right)};
}

IntRect QDRectToRect(const qt::QDRect& inRect) { return {inRect.left, inRect.top, inRect.right, inRect.bottom}; }

qt::Matrix MatrixToQTMatrix(const AffineMatrix& inMatrix) {
    const auto Fix = [](float inValue) -> qt::Fixed {
        const double theScaled = std::nearbyint(double(inValue) * qt::kFixedOne);
        return qt::Fixed(std::clamp(theScaled, double(INT32_MIN), double(INT32_MAX)));
    };
    qt::Matrix theMatrix;
    theMatrix.m[0][0] = Fix(inMatrix.a), theMatrix.m[0][1] = Fix(inMatrix.b);
    theMatrix.m[1][0] = Fix(inMatrix.c), theMatrix.m[1][1] = Fix(inMatrix.d);
    theMatrix.m[2][0] = Fix(inMatrix.tx), theMatrix.m[2][1] = Fix(inMatrix.ty);
    theMatrix.m[2][2] = qt::kFract30One;
    return theMatrix;
}

qt::OSErr OpenComponentChecked(qt::Component inComponent, qt::Instance* outInstance) {
    const qt::Engine* theQT = QTEngine();
    *outInstance = nullptr;
    if (!theQT) return kEngineNotInstalled;
    *outInstance = theQT->openComponent(inComponent);
    if (*outInstance) return qt::kNoErr;
    if (const qt::OSErr theError = theQT->componentError()) return theError;
    if (const qt::OSErr theError = theQT->memError()) return theError;
    return qt::kNoComponentInstance;
}

void CloseComponentRef(qt::Instance* ioInstance) {
    const qt::Engine* theQT = QTEngine();
    if (*ioInstance && theQT) theQT->closeComponent(*ioInstance);
    *ioInstance = nullptr;
}

qt::OSErr MatchMIMEList(const char* inExt, const char* inMIME, const char* inDesc, qt::AtomContainer inList,
                        bool* outMatch) {
    MV_ASSERT((inExt) && (inMIME) && (inDesc) && (inList));
    *outMatch = false;
    const qt::Engine* theQT = QTEngine();
    if (!theQT) return kEngineNotInstalled;
    if (!inExt || !inMIME || !inDesc || !inList) return qt::kParamErr;
    qt::Atom theAtom = 0;
    for (;;) {
        qt::OSErr theError = theQT->nextChildAtom(inList, theAtom, &theAtom);
        if (theError) return theError;
        if (theAtom == 0) return qt::kNoErr;
        qt::FourCC theType = 0;
        if ((theError = theQT->atomType(inList, theAtom, &theType))) return theError;
        if (theType == qt::kMIMEExtensionAtom && *inExt) {
            const std::string theList = QTAtomText(*theQT, inList, theAtom, theError);
            if (theError) return theError;
            *outMatch = false;
            for (size_t theStart = 0; theStart <= theList.size() && !*outMatch;) {
                size_t theEnd = theList.find(',', theStart);
                if (theEnd == std::string::npos) theEnd = theList.size();
                std::string theEntry = theList.substr(theStart, theEnd - theStart);
                theEntry.erase(0, theEntry.find_first_not_of(' '));
                theEntry.erase(theEntry.find_last_not_of(' ') + 1);
                *outMatch = QTEqualNoCase(theEntry, inExt);
                theStart = theEnd + 1;
            }
        } else if ((theType == qt::kMIMETypeAtom && *inMIME) || (theType == qt::kMIMEDescriptionAtom && *inDesc)) {
            const std::string theText = QTAtomText(*theQT, inList, theAtom, theError);
            if (theError) return theError;
            *outMatch = QTEqualNoCase(theText, theType == qt::kMIMETypeAtom ? inMIME : inDesc);
        }
        if (*outMatch) return qt::kNoErr;
    }
}

qt::OSErr FindGraphicsImporterByExtension(const char* inName, const char* inMIME, const char* inDesc,
                                          qt::Component* outComponent) {
    *outComponent = nullptr;
    const std::string theExt = QTShortExtension(inName);
    qt::ComponentDescription theWanted;
    theWanted.type = qt::kGraphicsImporterType;
    theWanted.flags = qt::kHasMIMEList;
    theWanted.flagsMask = qt::kHasMIMEList;
    const auto theList = [](const qt::Engine& inQT, qt::Instance inInstance, qt::AtomContainer* outList) {
        return inQT.importerMIMEList(inInstance, outList);
    };
    return QTWalkComponents(
        theWanted,
        [&](const qt::Engine& inQT, qt::Component inComponent, bool& outMatch) {
            return QTMatchComponentList(inQT, inComponent, theList, theExt.c_str(), inMIME ? inMIME : "",
                                      inDesc ? inDesc : "", outMatch);
        },
        outComponent);
}

qt::OSErr FindGraphicsExporter(const char* inName, const char* inMIME, const char* inDesc,
                               qt::Component* outComponent) {
    *outComponent = nullptr;
    const std::string theExt = QTShortExtension(inName);
    const auto theList = [](const qt::Engine& inQT, qt::Instance inInstance, qt::AtomContainer* outList) {
        return inQT.exporterMIMEList(inInstance, outList);
    };
    const qt::OSErr theError = QTWalkComponents(
        QTExporterKinds(),
        [&](const qt::Engine& inQT, qt::Component inComponent, bool& outMatch) {
            qt::OSErr theError = QTMatchComponentList(inQT, inComponent, theList, theExt.c_str(), inMIME ? inMIME : "",
                                                    inDesc ? inDesc : "", outMatch);
            if (theError || outMatch || theExt.empty()) return theError;
            // Else by the exporter's default file-name extension.
            qt::Instance theInstance = nullptr;
            if ((theError = OpenComponentChecked(inComponent, &theInstance))) return theError;
            qt::FourCC theDefault = 0;
            if (inQT.exporterDefaultExtension(theInstance, &theDefault) == 0) {
                char theText[4] = {char(theDefault >> 24), char(theDefault >> 16), char(theDefault >> 8), char(theDefault)};
                const std::string theShort(theText, strnlen(theText, 3));
                outMatch = !theShort.empty() && QTEqualNoCase(theShort, theExt.c_str());
            }
            CloseComponentRef(&theInstance);
            return qt::kNoErr;
        },
        outComponent);
    return theError == qt::kCantFindHandler ? qt::kNoErr : theError;
}

qt::OSErr GetGraphicsExporterInfo(int32_t inIndex, std::string* outName, std::string* outInfo, int32_t* outCount) {
    if (outName) outName->clear();
    if (outInfo) outInfo->clear();
    if (outCount) *outCount = 0;
    const qt::Engine* theQT = QTEngine();
    if (!theQT) return kEngineNotInstalled;
    const qt::ComponentDescription theWanted = QTExporterKinds();
    int32_t theCount = 0;
    for (qt::Component c = theQT->findNextComponent(nullptr, &theWanted); c; c = theQT->findNextComponent(c, &theWanted)) {
        if (theCount++ != inIndex) continue;
        qt::Str255 theName = {}, theInfo = {};
        if (const qt::OSErr theError = theQT->componentInfo(c, nullptr, theName, theInfo)) return theError;
        if (outName) *outName = QTPascalToString(theName);
        if (outInfo) *outInfo = QTPascalToString(theInfo);
    }
    if (outCount) *outCount = theCount;
    return qt::kNoErr;
}

qt::OSErr ValidateImporter(qt::Instance inImporter, bool* outValid) {
    *outValid = false;
    const qt::Engine* theQT = QTEngine();
    if (!theQT) return kEngineNotInstalled;
    uint8_t theValid = 0;
    const qt::ComponentResult theResult = theQT->importerValidate(inImporter, &theValid);
    if (theResult != 0) return theResult == qt::kSelectorNotSupported ? qt::OSErr(0) : QTAsOSErr(theResult);
    if (!theValid) return qt::kNoErr;
    qt::ComponentDescription theWhat;
    if (const qt::OSErr theError = theQT->componentInfo(theQT->componentOf(inImporter), &theWhat, nullptr, nullptr))
        return theError;
    if (theWhat.subtype == qt::MakeFourCC("JPEG") || theWhat.subtype == qt::MakeFourCC("JPG ")) {
        const uint8_t* theData = nullptr;
        int64_t theSize = 0;
        if (theQT->importerDataBytes(inImporter, &theData, &theSize) == 0 && QTJPEGHasProfile(theData, theSize)) return qt::kNoErr;
    }
    *outValid = true;
    return qt::kNoErr;
}

qt::OSErr CheckGraphicsImporter(qt::Instance* ioImporter) {
    MV_ASSERT(ioImporter != nullptr);
    bool theValid = false;
    qt::OSErr theError = ValidateImporter(*ioImporter, &theValid);
    if (theError == qt::kNoErr && !theValid) theError = qt::kInvalidData;
    if (theError) CloseComponentRef(ioImporter);
    return theError;
}

qt::OSErr OpenGraphicsImporterForFile(const char* inPath, qt::Instance* outImporter) {
    const qt::Engine* theQT = QTEngine();
    if (!theQT) return 1;
    MV_ASSERT(*outImporter == nullptr);
    qt::FileRef theFile = nullptr;
    qt::OSErr theError = theQT->fileRefFromPath(inPath, &theFile);
    if (theError == qt::kNoErr) theError = theQT->importerForFile(theFile, outImporter);
    if (theFile) theQT->disposeFileRef(theFile);
    if (theError == qt::kNoErr) theError = CheckGraphicsImporter(outImporter);
    return theError;
}

qt::OSErr OpenGraphicsImporterForData(qt::Handle inData, qt::FourCC inKind, const char* inType,
                                      qt::Instance* outImporter) {
    MV_ASSERT(*outImporter == nullptr);
    MV_ASSERT(inType);
    const qt::Engine* theQT = QTEngine();
    if (!theQT) return kEngineNotInstalled;
    if (inKind != 0 && inKind != qt::kPointerDataRef) {
        MV_ASSERT(false);
        return qt::kParamErr;
    }
    const auto theOpenAs = [&](const char* inName) -> qt::OSErr {
        qt::Component theComponent = nullptr;
        qt::OSErr theError = FindGraphicsImporterByExtension(inName, inName, inName, &theComponent);
        if (theError) return theError;
        if ((theError = OpenComponentChecked(theComponent, outImporter))) return theError;
        const qt::ComponentResult theResult = inKind == qt::kPointerDataRef
                                                  ? theQT->importerSetDataReference(*outImporter, inData, inKind)
                                                  : theQT->importerSetDataHandle(*outImporter, inData);
        if (theResult != 0) {
            CloseComponentRef(outImporter);
            return QTAsOSErr(theResult);
        }
        return CheckGraphicsImporter(outImporter);
    };
    const qt::OSErr theError = theOpenAs(inType ? inType : "");
    if (*outImporter) return theError;
    // Else the extension the bytes suggest.
    const uint8_t* theBytes = nullptr;
    int64_t theSize = 0;
    void* theLocked = theQT->lockHandle(inData);
    if (inKind == qt::kPointerDataRef) {
        if (theLocked && theQT->handleSize(inData) >= int64_t(sizeof(qt::PointerRecord))) {
            qt::PointerRecord theRecord;
            std::memcpy(&theRecord, theLocked, sizeof theRecord);
            theBytes = static_cast<const uint8_t*>(theRecord.data);
            theSize = int64_t(std::min<uint64_t>(theRecord.size, INT64_MAX));
        }
    } else {
        theBytes = static_cast<const uint8_t*>(theLocked);
        theSize = theQT->handleSize(inData);
    }
    const std::string theGuess = GuessFileExtension(theBytes, theSize);
    theQT->unlockHandle(inData);
    return theOpenAs(theGuess.c_str());
}

qt::OSErr GetImporterBounds(qt::Instance inImporter, qt::QDRect* outBounds) {
    const qt::Engine* theQT = QTEngine();
    if (!theQT) return kEngineNotInstalled;
    *outBounds = {};
    if (const qt::ComponentResult theResult = theQT->importerNaturalBounds(inImporter, outBounds)) return QTAsOSErr(theResult);
    qt::Matrix theMatrix;
    uint8_t theHas = 0;
    if (theQT->importerDefaultMatrix(inImporter, &theMatrix, &theHas) == 0 && theHas) theQT->transformRect(&theMatrix, outBounds);
    return qt::kNoErr;
}

qt::OSErr GetImageDescInfo(qt::Instance inImporter, int16_t* outDepth, int32_t* outResolution, std::string* outName) {
    *outDepth = 0, *outResolution = 0, outName->clear();
    const qt::Engine* theQT = QTEngine();
    if (!theQT) return kEngineNotInstalled;
    qt::Handle theDescription = nullptr;
    if (const qt::ComponentResult theResult = theQT->importerImageDescription(inImporter, &theDescription))
        return QTAsOSErr(theResult);
    if (!theDescription) return qt::kNoErr;
    if (theQT->handleSize(theDescription) >= int64_t(sizeof(qt::ImageDescription))) {
        qt::ImageDescription theDesc;
        std::memcpy(&theDesc, theQT->lockHandle(theDescription), sizeof theDesc);
        theQT->unlockHandle(theDescription);
        *outDepth = theDesc.depth;
        *outResolution = theQT->fixedToInt(theDesc.hRes);
        *outName = std::string(reinterpret_cast<const char*>(theDesc.name + 1), std::min<size_t>(theDesc.name[0], 31));
    }
    theQT->disposeHandle(theDescription);
    return qt::kNoErr;
}

int32_t GetDescColorSpace(qt::Handle inDescription) {
    const qt::Engine* theQT = QTEngine();
    if (!theQT || !inDescription) return 1;
    qt::Handle theExtension = nullptr;
    if (theQT->imageDescriptionExtension(inDescription, &theExtension, qt::kColorSpaceExtension, 1) != 0 || !theExtension)
        return 1;
    int32_t theCode = 1;
    if (theQT->handleSize(theExtension) >= 4) {
        const auto* theBytes = static_cast<const uint8_t*>(theQT->lockHandle(theExtension));
        const qt::FourCC theFormat = qt::FourCC(theBytes[0]) << 24 | qt::FourCC(theBytes[1]) << 16 |
                                     qt::FourCC(theBytes[2]) << 8 | qt::FourCC(theBytes[3]);
        theQT->unlockHandle(theExtension);
        static constexpr struct {
            qt::FourCC format;
            int32_t code;
        } kSpaces[] = {{qt::MakeFourCC("b16g"), 2}, {qt::MakeFourCC("b32a"), 2}, {qt::MakeFourCC("cmyk"), 11},
                       {qt::MakeFourCC("myuv"), 10}, {qt::MakeFourCC("syv9"), 10}, {qt::MakeFourCC("y420"), 10}};
        for (const auto& theSpace : kSpaces)
            if (theSpace.format == theFormat) theCode = theSpace.code;
    }
    theQT->disposeHandle(theExtension);
    return theCode;
}

int32_t GetImporterColorSpace(qt::Instance inImporter) {
    const qt::Engine* theQT = QTEngine();
    if (!theQT) return 0;
    qt::Handle theDescription = nullptr;
    if (theQT->importerImageDescription(inImporter, &theDescription) != 0 || !theDescription) return 0;
    const int32_t theCode = GetDescColorSpace(theDescription);
    theQT->disposeHandle(theDescription);
    return theCode;
}

std::string GuessFileExtension(const uint8_t* inData, int64_t inLength) {
    if (!inData || inLength < 40) return "";
    const auto Starts = [&](const char* inText, size_t inCount) { return std::memcmp(inData, inText, inCount) == 0; };
    if (Starts("8BPS", 4)) return ".psd";
    for (const char* theBMP : {"BA", "BM", "CI", "CP", "IC", "PI"})
        if (Starts(theBMP, 2)) return ".bmp";
    if (Starts("GIF8", 4)) return ".gif";
    if (Starts("\xFF\xD8\xFF", 3)) return ".jpg";
    if (Starts("\x01\xDA", 2)) return ".sgi";
    if (Starts("MM\x00\x2A", 4) || Starts("II\x2A\x00", 4)) return ".tif";
    if (Starts("\x89PNG\r\n\x1A\n", 8)) return ".png";
    if (inLength >= 523 && std::all_of(inData, inData + 512, [](uint8_t b) { return b == 0; })) return ".pct";
    return "";
}

bool IsExcludedMovieFile(const char* inPath) {
    const std::string theExt = QTShortExtension(inPath);
    const auto Is = [&](const char* inName) { return QTEqualNoCase(theExt, inName); };
    if (Is("txt") || Is("tex") || Is("xml")) {
        struct stat theInfo;
        return stat(inPath, &theInfo) != 0 || theInfo.st_size > 1023;
    }
    if ((Is("mpe") || Is("mpg")) && ReadSetting(Setting::QTImportMPEG) == 0) return true;
    for (const char* theSound : {"DLS", "AU", "WAV", "AIF", "MID", "RMI", "MP3", "M3U", "SF2", "PLS"})
        if (Is(theSound)) return true;
    return false;
}

qt::OSErr OpenMovie(qt::Movie* outMovie, const char* inPath) {
    MV_ASSERT(outMovie);
    *outMovie = nullptr;
    const qt::Engine* theQT = QTEngine();
    if (!theQT) return kEngineNotInstalled;
    if (!inPath || IsExcludedMovieFile(inPath)) return qt::kCantFindHandler;
    return IsURL(inPath) ? QTOpenMovieFromURL(*theQT, outMovie, inPath) : QTOpenMovieFromFile(*theQT, outMovie, inPath);
}
