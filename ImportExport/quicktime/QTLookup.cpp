/*
 * Finds, opens and checks the engine's importers, exporters and movies, and reads facts from them.
 * A search walks the component list and opens each candidate to compare its MIME list with a name,
 * until one fits or a step fails. A found importer is given its data and must then pass
 * CheckGraphicsImporter, which closes it on failure. Data whose name leads to no usable importer
 * gets a second search by its first bytes. An instance handed out is the caller's to close with
 * CloseComponentRef, and its variable must be null before an opening function is called.
 */
#include "ImportExport/quicktime/QTLookup.h"

#include "Graphics/QuickTimeAvailability.h"
#include "ImportExport/jpeg/JPEGParser.h"
#include "ImportExport/quicktime/QTWorkLimits.h"
#include "Utilities/Errors/Assertions.h"
#include "Utilities/Files/MemSource.h"
#include "Utilities/Files/PathUtilities.h"
#include "Utilities/Settings/Settings.h"
#include "Utilities/Text/PascalString.h"
#include "platform/quicktime/QTEngineLoader.h"
#include "platform/quicktime/PICTHeader.h"
#include "platform/quicktime/QTErrors.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

namespace {

// The loaded engine: every function here is called only while QuickTime is available, or (the exporter
// count of the settings function) started on its own.
const qt::Engine& QT() { return *platform::quicktime::LoadedEngine(); }

bool SameText(const char* inA, const char* inB) { return strcasecmp(inA, inB) == 0; }

// The first three characters of the name's extension.
void ShortExtension(const char* inName, char (&outExt)[4]) {
    // Longer extensions are cut, so "tiff" is looked up as "tif" and "jpeg" as "jpe".
    std::strncpy(outExt, GetPathExtension(inName), 3);
    // strncpy adds no terminator when it copies three characters.
    outExt[3] = '\0';
}

// Each entry of a comma-separated list against the extension.
bool ListHolds(const char* inList, const char* inExt) {
    for (const char* p = inList;;) {
        const char* theEnd = std::strchr(p, ',');
        const size_t theLength = theEnd == nullptr ? std::strlen(p) : size_t(theEnd - p);
        // The lengths must agree before the text is compared. In "jpg,jpeg" the extension "jpe"
        // therefore matches neither entry, although "jpeg" begins with it.
        if (theLength == std::strlen(inExt) && strncasecmp(p, inExt, theLength) == 0) return true;
        if (theEnd == nullptr) return false;
        p = theEnd + 1;
    }
}

// Runs inVisit on each component of the description until it answers true.
template <class Visit>
void WalkComponents(const qt::ComponentDescription& inWanted, Visit inVisit) {
    // The search continues from the component just visited, so the visitor must leave that one
    // registered; a null start gives the first.
    for (qt::Component c = QT().findNextComponent(nullptr, &inWanted); c != nullptr; c = QT().findNextComponent(c, &inWanted))
        if (inVisit(c)) return;
}

// The last two fields are the wanted flags and the mask of flags looked at: only importers that
// have a MIME list are visited, since the search has nothing else to compare.
const qt::ComponentDescription kListedImporters{qt::kGraphicsImporterType, 0, 0, qt::kHasMIMEList, qt::kHasMIMEList};
// Here the masked flag must be clear, which leaves the base exporter out of the walk.
const qt::ComponentDescription kPlainExporters{qt::kGraphicsExporterType, 0, 0, 0, qt::kBaseExporter};

// Whether the importer's data is a JPEG that carries an ICC profile.
bool JPEGHasICCProfile(qt::Instance inImporter) {
    const uint8_t* theData = nullptr;
    int64_t theSize = 0;
    // Data that cannot be reached counts as having no profile, so the importer is not turned down
    // for it.
    if (QT().importerDataBytes(inImporter, &theData, &theSize) != 0 || theData == nullptr || theSize <= 0) return false;
    MemSource theSource(theData, uint64_t(theSize));
    JPEGParser theParser(&theSource);
    try {
        theParser.ParseWithMetadata();
    } catch (const JPEGParser::Failure&) {
        // What the walk found before the damage still counts.
    }
    return theParser.GetICCProfileSize() > 0;
}

// The data has to be set before the check, which validates it. After a failure the instance is
// null again, and OpenGraphicsImporterForData relies on that to see whether its first attempt
// worked.
int32_t OpenAndCheck(qt::Component inComponent, qt::Handle inData, qt::FourCC inKind, qt::Instance* outImporter) {
    int32_t theError = OpenComponentChecked(inComponent, outImporter);
    if (theError != 0) return theError;
    theError = inKind == qt::kPointerDataRef ? QT().importerSetDataReference(*outImporter, inData, inKind)
                                             : QT().importerSetDataHandle(*outImporter, inData);
    if (theError != 0) {
        CloseComponentRef(outImporter);
        return theError;
    }
    return CheckGraphicsImporter(outImporter);
}

}  // namespace

int32_t GetPointSampleDepth() { return ReadSetting(Setting::QTPointSampleDepth); }

int32_t GetDescColorSpace(qt::Handle inDescription) {
    qt::Handle theExtension = nullptr;
    // A description without this extension is taken as RGB, as are one shorter than four bytes and
    // an unlisted format.
    if (QT().imageDescriptionExtension(inDescription, &theExtension, qt::kColorSpaceExtension, 1) != 0)
        return kQTColorSpaceRGB;
    int32_t theSpace = kQTColorSpaceRGB;
    if (QT().handleSize(theExtension) >= 4) {
        const auto* p = static_cast<const uint8_t*>(QT().lockHandle(theExtension));
        // The code is put together from its bytes, first byte highest, so the result does not
        // depend on the processor's byte order.
        const qt::FourCC theFormat = qt::FourCC(p[0]) << 24 | qt::FourCC(p[1]) << 16 | qt::FourCC(p[2]) << 8 | p[3];
        QT().unlockHandle(theExtension);
        if (theFormat == qt::MakeFourCC("b16g") || theFormat == qt::MakeFourCC("b32a")) theSpace = kQTColorSpaceGray;
        else if (theFormat == qt::MakeFourCC("cmyk")) theSpace = kQTColorSpaceCMYK;
        else if (theFormat == qt::MakeFourCC("myuv") || theFormat == qt::MakeFourCC("syv9") ||
                 theFormat == qt::MakeFourCC("y420"))
            theSpace = kQTColorSpaceYUV;
    }
    QT().disposeHandle(theExtension);
    return theSpace;
}

int32_t GetImporterColorSpace(qt::Instance inImporter) {
    qt::Handle theDescription = nullptr;
    // Zero is the answer when there is no description to look at.
    if (QT().importerImageDescription(inImporter, &theDescription) != 0 || theDescription == nullptr) return 0;
    const int32_t theSpace = GetDescColorSpace(theDescription);
    QT().disposeHandle(theDescription);
    return theSpace;
}

int32_t OpenComponentChecked(qt::Component inComponent, qt::Instance* outInstance) {
    *outInstance = QT().openComponent(inComponent);
    if (*outInstance != nullptr) return 0;
    // The most specific code wins: the component error, then the memory error, then a general one.
    // A null instance is thus not reported as success.
    if (const int16_t theError = QT().componentError()) return theError;
    if (const int16_t theError = QT().memError()) return theError;
    return qt::kNoComponentInstance;
}

// Clearing the caller's variable makes a second call harmless and lets the variable be used for
// another opening.
void CloseComponentRef(qt::Instance* ioInstance) {
    if (*ioInstance == nullptr) return;
    QT().closeComponent(*ioInstance);
    *ioInstance = nullptr;
}

// One agreeing atom is enough, be it extension, MIME type or description. An empty text switches
// its comparison off. Reaching the end of the list without a match is no error: the result is 0
// and outMatch stays false.
int32_t MatchMIMEList(const char* inExt, const char* inMIME, const char* inDesc, qt::AtomContainer inContainer,
                      bool* outMatch) {
    if (inExt == nullptr || inMIME == nullptr || inDesc == nullptr || inContainer == nullptr) {
        ReportAssertion(__FILE_NAME__, __LINE__, "(inExt) && (inMIME) && (inDesc) && (inCont)");
        return qt::kParamErr;
    }
    *outMatch = false;
    qt::Atom theAtom = 0;
    for (;;) {
        // Atom 0 asks for the first child, and getting 0 back means there are no more.
        const int32_t theError = QT().nextChildAtom(inContainer, theAtom, &theAtom);
        if (theError != 0 || theAtom == 0) return theError;
        qt::FourCC theType = 0;
        QT().atomType(inContainer, theAtom, &theType);
        char theText[256] = {};
        int32_t theSize = 0;
        // At most 255 bytes are copied into the zeroed 256, so the text keeps its terminator.
        QT().atomData(inContainer, theAtom, theText, 255, &theSize);
        if (theType == qt::kMIMEExtensionAtom && *inExt != '\0') *outMatch = ListHolds(theText, inExt);
        else if (theType == qt::kMIMETypeAtom && *inMIME != '\0') *outMatch = SameText(theText, inMIME);
        else if (theType == qt::kMIMEDescriptionAtom && *inDesc != '\0') *outMatch = SameText(theText, inDesc);
        if (*outMatch) return 0;
    }
}

// Opens one importer after another and returns the component, not an instance; the caller opens it
// again for use. The error variable is shared with the visitor, which ends the walk on the first
// real failure.
int32_t FindGraphicsImporterByExtension(const char* inName, const char* inMIME, const char* inDesc,
                                        qt::Component* outComponent) {
    char theExt[4];
    ShortExtension(inName, theExt);
    *outComponent = nullptr;
    int32_t theError = 0;
    WalkComponents(kListedImporters, [&](qt::Component inComponent) {
        if (inComponent == nullptr) ReportAssertion(__FILE_NAME__, __LINE__, "inC");
        qt::Instance theInstance = nullptr;
        theError = OpenComponentChecked(inComponent, &theInstance);
        if (theError != 0) return true;
        qt::AtomContainer theList = nullptr;
        bool theMatch = false;
        theError = QT().importerMIMEList(theInstance, &theList);
        if (theError == 0) theError = MatchMIMEList(theExt, inMIME, inDesc, theList, &theMatch);
        // An importer that does not offer the call is passed over instead of ending the search.
        if (theError == qt::kSelectorNotSupported) theError = 0;
        QT().disposeHandle(theList);
        CloseComponentRef(&theInstance);
        if (theMatch) *outComponent = inComponent;
        return theMatch || theError != 0;
    });
    // A walk that ends without a match or a failure becomes an error here, so 0 means that a
    // component was found.
    if (theError == 0 && *outComponent == nullptr) theError = qt::kCantFindHandler;
    return theError;
}

int32_t FindGraphicsExporter(const char* inName, const char* inMIME, const char* inDesc, qt::Component* outComponent) {
    char theExt[4];
    ShortExtension(inName, theExt);
    *outComponent = nullptr;
    int32_t theError = 0;
    WalkComponents(kPlainExporters, [&](qt::Component inComponent) {
        qt::Instance theInstance = nullptr;
        theError = OpenComponentChecked(inComponent, &theInstance);
        if (theError != 0) return true;
        qt::AtomContainer theList = nullptr;
        bool theMatch = false;
        theError = QT().exporterMIMEList(theInstance, &theList);
        if (theError == 0) theError = MatchMIMEList(theExt, inMIME, inDesc, theList, &theMatch);
        if (theError == qt::kSelectorNotSupported) theError = 0;
        QT().disposeHandle(theList);
        qt::FourCC theDefault = 0;
        // An exporter whose MIME list gives no match can still fit by its default extension. The
        // four-character code is cut to three letters: 'tiff' is compared as "tif".
        if (!theMatch && *theExt != '\0' && QT().exporterDefaultExtension(theInstance, &theDefault) == 0) {
            const char theDefaultText[4] = {char(theDefault >> 24), char(theDefault >> 16), char(theDefault >> 8), '\0'};
            theMatch = strncasecmp(theDefaultText, theExt, 3) == 0;
        }
        CloseComponentRef(&theInstance);
        if (theMatch) *outComponent = inComponent;
        return theMatch || theError != 0;
    });
    // No match is not an error here, unlike in the importer search: the result is 0 with a null
    // component, so callers have to test the component as well.
    return theError;
}

// Serves two questions in one walk: the names of the exporter at inIndex, from 0, and the number
// of exporters. An index outside the list leaves both texts untouched, and either output may be
// null.
int32_t GetGraphicsExporterInfo(int32_t inIndex, char* outName, char* outInfo, int32_t* outCount) {
    int32_t theCount = 0;
    if (platform::quicktime::LoadedEngine() == nullptr) {
        if (outCount != nullptr) *outCount = 0;
        return kQTNotInstalledError;
    }
    WalkComponents(kPlainExporters, [&](qt::Component inComponent) {
        if (theCount == inIndex) {
            qt::Str255 theName = {}, theInfo = {};
            QT().componentInfo(inComponent, nullptr, theName, theInfo);
            if (outName != nullptr) PascalToCString(outName, theName);
            if (outInfo != nullptr) PascalToCString(outInfo, theInfo);
        }
        ++theCount;
        // Going on after the wanted entry is what makes the count complete: with five exporters
        // and index 1, the walk still reaches 5.
        return false;
    });
    if (outCount != nullptr) *outCount = theCount;
    return 0;
}

// Adds one rule to the engine's own validation: a JPEG that carries an ICC profile is reported as
// not valid, so callers do not get an importer for it. The return value is still 0 in that case.
int32_t ValidateImporter(qt::Instance inImporter, bool* outValid) {
    uint8_t theValid = 0;
    const int32_t theError = QT().importerValidate(inImporter, &theValid);
    *outValid = theValid != 0;
    if (theError != 0 || !*outValid) return theError;
    qt::ComponentDescription theWhat;
    if (QT().componentInfo(QT().componentOf(inImporter), &theWhat, nullptr, nullptr) == 0 &&
        (theWhat.subtype == qt::MakeFourCC("JPEG") || theWhat.subtype == qt::MakeFourCC("JPG ")))
        *outValid = !JPEGHasICCProfile(inImporter);
    return 0;
}

// Takes the caller's variable because it closes a rejected importer and nulls it. Data judged
// invalid without an engine error becomes kInvalidData.
int32_t CheckGraphicsImporter(qt::Instance* ioImporter) {
    if (*ioImporter == nullptr) {
        ReportAssertion(__FILE_NAME__, __LINE__, "inGIC != NULL");
        return qt::kParamErr;
    }
    bool theValid = false;
    int32_t theError = ValidateImporter(*ioImporter, &theValid);
    // An importer that cannot validate is given the benefit of the doubt and stays open.
    if (theError == qt::kSelectorNotSupported) return 0;
    if (theError == 0 && !theValid) theError = qt::kInvalidData;
    if (theError != 0) CloseComponentRef(ioImporter);
    return theError;
}

int32_t OpenGraphicsImporterForFile(const char* inPath, qt::Instance* outImporter) {
    if (!IsQuickTimeAvailable()) return 1;
    // An importer already held here would be overwritten and could no longer be closed.
    if (*outImporter != nullptr) {
        ReportAssertion(__FILE_NAME__, __LINE__, "outGIC == NULL");
        return qt::kParamErr;
    }
    BoundQuickTimePixels();
    qt::FileRef theFile = nullptr;
    int32_t theError = QT().fileRefFromPath(inPath, &theFile);
    if (theError == 0) theError = QT().importerForFile(theFile, outImporter);
    QT().disposeFileRef(theFile);
    if (theError != 0) return theError;
    return CheckGraphicsImporter(outImporter);
}

// Tries the name first and the content second. GIF bytes named "photo.tga" whose Targa importer
// fails the check are searched for again as ".gif". The kind is either 0, a handle holding the
// bytes, or a pointer record naming bytes kept elsewhere.
int32_t OpenGraphicsImporterForData(qt::Handle inData, qt::FourCC inKind, const char* inType, qt::Instance* outImporter) {
    if (*outImporter != nullptr) {
        ReportAssertion(__FILE_NAME__, __LINE__, "outGIC == NULL");
        return qt::kParamErr;
    }
    if (inType == nullptr) {
        ReportAssertion(__FILE_NAME__, __LINE__, "inType");
        return qt::kParamErr;
    }
    if (inKind != 0 && inKind != qt::kPointerDataRef) {
        ReportAssertion(__FILE_NAME__, __LINE__, "FALSE");
        return qt::kParamErr;
    }
    BoundQuickTimePixels();
    qt::Component theComponent = nullptr;
    // The one text is offered as file name, MIME type and description, so the caller need not say
    // which it is.
    int32_t theError = FindGraphicsImporterByExtension(inType, inType, inType, &theComponent);
    if (theError == 0 && theComponent != nullptr) theError = OpenAndCheck(theComponent, inData, inKind, outImporter);
    // Success is read from the instance; an error of this first attempt only matters if the
    // content suggests no type.
    if (*outImporter != nullptr) return 0;

    // The bytes themselves, where they suggest a type.
    const uint8_t* theBytes = nullptr;
    size_t theLength = 0;
    // Locked until the guess is made, since for a plain handle theBytes points into this block.
    auto* theHandleBytes = static_cast<const uint8_t*>(QT().lockHandle(inData));
    if (inKind == qt::kPointerDataRef) {
        qt::PointerRecord theRecord;
        // The size is checked before the record is copied out, so a handle too small for one
        // yields no bytes and no guess.
        if (theHandleBytes != nullptr && QT().handleSize(inData) >= int64_t(sizeof theRecord)) {
            std::memcpy(&theRecord, theHandleBytes, sizeof theRecord);
            theBytes = static_cast<const uint8_t*>(theRecord.data), theLength = size_t(theRecord.size);
        }
    } else if (theHandleBytes != nullptr) {
        theBytes = theHandleBytes, theLength = size_t(QT().handleSize(inData));
    }
    char theGuess[8] = {};
    if (theBytes != nullptr) GuessFileExtension(theBytes, theLength, theGuess);
    QT().unlockHandle(inData);
    // The first attempt's error is more telling than a general one and is returned when there is
    // one.
    if (theGuess[0] == '\0') return theError != 0 ? theError : qt::kCantFindHandler;
    theError = FindGraphicsImporterByExtension(theGuess, theGuess, theGuess, &theComponent);
    if (theError == 0) theError = OpenAndCheck(theComponent, inData, inKind, outImporter);
    return theError;
}

int32_t GetImporterBounds(qt::Instance inImporter, qt::QDRect* outBounds) {
    int32_t theError = QT().importerNaturalBounds(inImporter, outBounds);
    if (theError != 0) return theError;
    qt::Matrix theMatrix;
    uint8_t theHas = 0;
    // The matrix is optional: when it is missing or its query fails, the natural bounds stand and
    // the result is still 0.
    if (QT().importerDefaultMatrix(inImporter, &theMatrix, &theHas) == 0 && theHas != 0)
        QT().transformRect(&theMatrix, outBounds);
    return 0;
}

int32_t GetImageDescInfo(qt::Instance inImporter, int16_t* outDepth, int32_t* outResolution, char* outName) {
    *outDepth = 0, *outResolution = 0, *outName = '\0';
    qt::Handle theDescription = nullptr;
    const int32_t theError = QT().importerImageDescription(inImporter, &theDescription);
    // A null description with no error returns 0, and the caller sees depth 0, resolution 0 and an
    // empty name.
    if (theError != 0 || theDescription == nullptr) return theError;
    // Guards the copy below against a handle shorter than the record; the outputs then keep their
    // zeros.
    if (QT().handleSize(theDescription) >= int64_t(sizeof(qt::ImageDescription))) {
        qt::ImageDescription theRecord;
        std::memcpy(&theRecord, QT().lockHandle(theDescription), sizeof theRecord);
        QT().unlockHandle(theDescription);
        *outDepth = theRecord.depth;
        *outResolution = QT().fixedToInt(theRecord.hRes);
        // The first byte is the length of a Pascal string with room for 31 characters. A damaged
        // length of 200 is cut to 31 so that the conversion stays inside the field.
        theRecord.name[0] = std::min<uint8_t>(theRecord.name[0], 31);
        PascalToCString(outName, theRecord.name);
    }
    QT().disposeHandle(theDescription);
    return 0;
}

// The buffer needs at least five bytes, for a dot, three letters and the terminator. It is left
// empty when nothing fits.
void GuessFileExtension(const uint8_t* inBytes, size_t inLength, char* outExt) {
    if (outExt == nullptr) {
        ReportAssertion(__FILE_NAME__, __LINE__, "outXt");
        return;
    }
    *outExt = '\0';
    // This minimum also keeps the prefix tests in bounds, as the longest of them reads eight
    // bytes.
    if (inBytes == nullptr || inLength < 40) return;
    auto theStarts = [&](std::initializer_list<uint8_t> inPrefix) {
        return std::equal(inPrefix.begin(), inPrefix.end(), inBytes);
    };
    // The first test that fits wins. The picture header test comes last because it has no fixed
    // prefix and could otherwise claim files that a signature identifies.
    const char* theGuess = nullptr;
    if (theStarts({'8', 'B', 'P', 'S'})) theGuess = ".psd";
    else if (theStarts({'B', 'A'}) || theStarts({'B', 'M'}) || theStarts({'C', 'I'}) || theStarts({'C', 'P'}) ||
             theStarts({'I', 'C'}) || theStarts({'P', 'I'}))
        theGuess = ".bmp";
    else if (theStarts({'G', 'I', 'F', '8'})) theGuess = ".gif";
    else if (theStarts({0xFF, 0xD8, 0xFF})) theGuess = ".jpg";
    else if (theStarts({0x01, 0xDA})) theGuess = ".sgi";
    else if (theStarts({'M', 'M', 0x00, 0x2A}) || theStarts({'I', 'I', 0x2A, 0x00})) theGuess = ".tif";
    else if (theStarts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) theGuess = ".png";
    else if ((inLength >= 523 && std::all_of(inBytes, inBytes + 512, [](uint8_t b) { return b == 0; })) ||
             qt::LooksLikePICT({inBytes, inLength}))
        theGuess = ".pct";  // a file header of zeros, or of an application's data before a picture header
    // The dot stays in the guess because the importer search takes its extension from a name.
    if (theGuess != nullptr) std::strcpy(outExt, theGuess);
}

// True means the file is not to be opened as a movie. Only three letters are compared, so "text"
// falls under "tex" and "mpeg" under "mpe".
bool IsExcludedMovieFile(const char* inPath) {
    char theExt[4];
    ShortExtension(inPath, theExt);
    if (SameText(theExt, "txt") || SameText(theExt, "tex") || SameText(theExt, "xml")) {
        struct stat theInfo{};
        // Text files pass only when they exist and are small: 1023 bytes are accepted, 1024 are
        // refused, and so is a path that stat cannot read.
        return stat(inPath, &theInfo) != 0 || theInfo.st_size > 1023;
    }
    if (SameText(theExt, "mpe") || SameText(theExt, "mpg")) return ReadSetting(Setting::QTImportMPEG) == 0;
    static constexpr const char* kAlways[] = {"DLS", "AU", "WAV", "AIF", "MID", "RMI", "MP3", "M3U", "SF2", "PLS"};
    return std::any_of(std::begin(kAlways), std::end(kAlways), [&](const char* inExt) { return SameText(theExt, inExt); });
}

int32_t OpenMovie(qt::Movie* outMovie, const char* inPath) {
    if (outMovie == nullptr) {
        ReportAssertion(__FILE_NAME__, __LINE__, "outMovie");
        return qt::kParamErr;
    }
    *outMovie = nullptr;
    // Asked before the engine is given the path, so an excluded file is not opened by it.
    if (IsExcludedMovieFile(inPath)) return qt::kCantFindHandler;
    BoundQuickTimePixels();
    return IsURL(inPath) ? OpenMovieFromURL(outMovie, inPath) : OpenMovieFromFile(outMovie, inPath);
}

int32_t OpenMovieFromFile(qt::Movie* outMovie, const char* inPath) {
    qt::FileRef theFile = nullptr;
    int32_t theError = QT().fileRefFromPath(inPath, &theFile);
    int16_t theNumber = 0;
    if (theError == 0) theError = QT().openMovieFile(theFile, &theNumber);
    QT().disposeFileRef(theFile);
    if (theError != 0) return theError;
    theError = QT().newMovieFromFile(outMovie, theNumber, qt::kMovieFromFileFlags);
    // The file is closed whether or not a movie came of it, as the number is known only here.
    QT().closeMovieFile(theNumber);
    return theError;
}

int32_t OpenMovieFromURL(qt::Movie* outMovie, const char* inURL) {
    // The terminating zero belongs to the reference, so an address of 20 characters takes 21
    // bytes.
    const size_t theLength = std::strlen(inURL) + 1;
    qt::Handle theReference = QT().newHandle(int64_t(theLength));
    if (theReference == nullptr) return QT().memError();
    std::memcpy(QT().lockHandle(theReference), inURL, theLength);
    QT().unlockHandle(theReference);
    const int32_t theError = QT().newMovieFromDataRef(outMovie, qt::kMovieFromURLFlags, theReference, qt::kURLDataRef);
    // The handle was made for this call alone and is released on success and failure alike.
    QT().disposeHandle(theReference);
    return theError;
}
