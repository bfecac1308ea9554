/*
 * Finds the font for a requested name and loads it as a font dictionary. Settings from map lines
 * name folders, FontSet files and a substitution file; the list of faces is built from them, the
 * embedded fonts and the system folder on the first search, and the substitution file is also read
 * on first need. findFontByName tries the fonts already defined, then an exact face, then a
 * substitution line, and last the best scoring face. Whatever is chosen goes through load, which
 * picks the engine by the face's kind and leaves the font defined under the requested key.
 */
#include "pssrc/font/FontFinder.h"

#include <dirent.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstring>
#include <set>

#include "pssrc/core/EmbeddedFiles.h"
#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/PlatformServices.h"
#include "pssrc/core/StringDataSource.h"
#include "pssrc/filter/PFBFilter.h"
#include "pssrc/font/CFFFontDict.h"
#include "pssrc/font/CFFFontSet.h"
#include "pssrc/font/FontState.h"
#include "pssrc/font/TrueTypeFont.h"
#include "pssrc/resource/ResourceManager.h"
#include "pssrc/stream/FileAccess.h"
#include "pssrc/stream/OSFileStream.h"

namespace {

// Words of map lines and font names of a set are cut to this length, while a line over one of the
// line limits below is skipped whole.
constexpr size_t kMaxMapWord = 99;
constexpr size_t kMaxFontSubLine = 1000;
constexpr size_t kMaxFontSubFile = 1u << 20;
constexpr size_t kMaxFontSetLine = 500;
// A CFF file of a FontSet file larger than this is not read (the largest CJK fonts stay below it).
constexpr size_t kMaxFontSetProgram = size_t{64} << 20;

bool contains(std::string_view inText, std::string_view inPart) { return inText.find(inPart) != std::string_view::npos; }

// The keywords of a request's weight, width and slant.
using Keywords = std::vector<std::string_view>;
const Keywords kBoldWords = {"Bold", "Sb", "Black", "Heavy"};
const Keywords kNarrowWords = {"Narr", "Cond", "Light"};
const Keywords kItalicWords = {"Ital", "It", "Obli"};

// Counts how many of the keywords occur, not how often, and the case must match. Keywords may
// overlap: "Italic" contains both "Ital" and "It" and so counts 2, while "Oblique" counts 1.
int countOf(std::string_view inText, const Keywords& inParts) {
    int theCount = 0;
    for (const std::string_view thePart : inParts) theCount += contains(inText, thePart) ? 1 : 0;
    return theCount;
}

// The text's first line (without its LF), taken off the text.
std::string_view takeLine(std::string_view& ioText) {
    // Without an LF, find answers npos and the minimum turns that into the rest of the text.
    // "ab\ncd" gives "ab" and leaves "cd"; the next call gives "cd" and leaves nothing, which ends
    // the callers' loops.
    const size_t theEnd = std::min(ioText.find('\n'), ioText.size());
    const std::string_view theLine = ioText.substr(0, theEnd);
    ioText.remove_prefix(std::min(theEnd + 1, ioText.size()));
    return theLine;
}

// The bytes of a file the map names (a substitution file, a FontSet file, the CFF files it lists): the
// host's embedded file of the name, else a file the job may read; false for one over inLimit bytes.
bool readHostFile(PSContext& ioContext, std::string_view inName, size_t inLimit, std::string& outText) {
    EmbeddedFile theFile{};
    if (ioContext.findEmbeddedFile(inName, nullptr, theFile)) {
        outText.assign(reinterpret_cast<const char*>(theFile.data), theFile.size);
        return true;
    }
    OpenedFile theOpened;
    if (openJobFile(ioContext, inName, FileAccessMode::Read, theOpened) != PSError::noerror) return false;
    // Read from the descriptor opened under the file rules, never by its name again.
    outText.clear();
    char theBuffer[8192];
    ssize_t theRead;
    // An interrupted read is tried again. The loop ends with theRead at 0 at the end of the file,
    // negative on an error, or positive when the limit was passed, and the result below accepts
    // just the first of these.
    while ((theRead = ::read(theOpened.fd, theBuffer, sizeof theBuffer)) > 0 || (theRead < 0 && errno == EINTR)) {
        if (theRead > 0) outText.append(theBuffer, static_cast<size_t>(theRead));
        if (outText.size() > inLimit) break;
    }
    ::close(theOpened.fd);
    return theRead == 0 && outText.size() <= inLimit;
}

// The font defined under the name in the Font category, if any.
bool fontInDirectory(PSContext& ioContext, std::string_view inName, PSObject& outFont) {
    ResourceManager& theManager = ResourceManager::of(ioContext);
    PSObject theImpl;
    if (!theManager.lookupCategory(theManager.name("Font"), theImpl)) return false;
    const std::string theName(inName);
    // An instance that is not a dictionary counts as not found, so callers can use outFont as a
    // font without testing its type again.
    return theManager.findResourceInstance(theImpl, theManager.name(theName.c_str()), outFont) && outFont.type() == OT_DICT;
}

}  // namespace

// --- scoring ---------------------------------------------------------------------------------------

int32_t keywordScore(std::string_view inCandidate, std::string_view inRequest, bool inFixedPitch) {
    // Lower is better here, the reverse of similarityScore. For the request "Helvetica-Bold" the
    // candidate "Helvetica-Bold" gets 999999999 - 500 - 200 = 999999299. "Helvetica-BoldOblique"
    // also matches one slant word nobody asked for, which adds 2000 and makes it 1000001299, so
    // the upright face wins.
    std::string_view theFamily = inFixedPitch ? "Cour" : "Helv";
    // The first of the three that occurs in the request decides the family; the pitch matters just
    // when none of them does.
    for (const std::string_view theWord : {"Helv", "Cour", "Time"}) {
        if (contains(inRequest, theWord)) {
            theFamily = theWord;
            break;
        }
    }
    // The sign says whether the request wants the style. Times the count of the candidate's
    // keywords it becomes a bonus for a wanted style and a penalty for an unwanted one; a
    // candidate without such keywords gets neither.
    const int32_t theItalic = countOf(inRequest, kItalicWords) > 0 ? 2 : -2;
    const int32_t theBold = countOf(inRequest, kBoldWords) > 0 ? 2 : -2;
    const int32_t theNarrow = countOf(inRequest, kNarrowWords) > 0 ? 2 : -2;
    int32_t theScore = 999999999;
    if (contains(inCandidate, theFamily)) theScore -= 500;
    theScore -= 100 * theBold * countOf(inCandidate, kBoldWords);
    theScore -= 100 * theNarrow * countOf(inCandidate, kNarrowWords);
    theScore -= 1000 * theItalic * countOf(inCandidate, kItalicWords);
    return theScore;
}

namespace {

// Adds a thousand points per glyph for bit 0 and again for each of the script's range bits the
// face has. A face of 8000 glyphs with bits 0, 49 and 50 gets 24,000,000 for a Japanese request,
// which outweighs the style penalties similarityScore takes off afterwards.
int32_t scriptScore(const FontNameInfo& inCandidate, RequestScript inScript) {
    const int64_t theUnit = int64_t{inCandidate.glyphCount} * 1000;
    // The range bits are spread over 32-bit words: bit 49 is bit 17 of word 1.
    const auto has = [&](int inBit) { return (inCandidate.unicodeRanges[inBit / 32] >> (inBit % 32)) & 1; };
    int64_t theScore = has(0) ? theUnit : 0;
    // A slot left at -1 is unused and is skipped by the loop below, so it never reaches the bit
    // test.
    int theBits[3] = {-1, -1, -1};
    switch (inScript) {
    case RequestScript::Japanese: theBits[0] = 49, theBits[1] = 50, theBits[2] = 55; break;
    case RequestScript::SimplifiedChinese:
    case RequestScript::TraditionalChinese: theBits[0] = 48, theBits[1] = 51; break;
    case RequestScript::Korean: theBits[0] = 52, theBits[1] = 56; break;
    default: break;
    }
    for (const int theBit : theBits) {
        if (theBit >= 0 && has(theBit)) theScore += theUnit;
    }
    // The sum is made in 64 bits because the glyph count is multiplied by 1000 up to four times;
    // it is clamped before it is narrowed.
    return static_cast<int32_t>(std::clamp<int64_t>(theScore, INT32_MIN / 4, INT32_MAX / 4));
}

}  // namespace

// Higher is better. The script's points come first, then penalties are taken off for each way in
// which the candidate departs from the request. A weight or average width of 0 in the request
// means it is not known, and that comparison is left out.
int32_t similarityScore(const FontNameInfo& inCandidate, RequestScript inScript, const FontNameInfo& inRequest) {
    int64_t theScore = inScript != RequestScript::None ? scriptScore(inCandidate, inScript) : 0;
    // The exclusive or leaves exactly the flags that one side has and the other lacks, so an
    // unwanted style costs as much as a missing one.
    const int32_t theDiffer = inRequest.flags ^ inCandidate.flags;
    // A candidate that differs from the request in slant or pitch is the worse one.
    if (theDiffer & FontNameInfo::kItalic) theScore -= 500;
    if (theDiffer & FontNameInfo::kFixedPitch) theScore -= 200;
    if (theDiffer & FontNameInfo::kSerif) theScore -= 100;
    if (theDiffer & FontNameInfo::kScript) theScore -= 100;
    if (inCandidate.coverage & FontNameInfo::kNotText) theScore -= 1000;
    // Asking for weight 700 and finding 400 costs 300 / 3 = 100 points, as much as a difference in
    // serifs.
    if (inRequest.weight != 0) theScore -= std::abs(int64_t{inCandidate.weight} - inRequest.weight) / 3;
    if (inRequest.avgWidth != 0) {
        // The candidate's width is the divisor below, so one without a usable width takes a flat
        // 1000 points off and returns early.
        if (inCandidate.avgWidth <= 0) return static_cast<int32_t>(std::clamp<int64_t>(theScore - 1000, INT32_MIN, INT32_MAX));
        // The difference is measured in thousandths of the candidate's own width: 600 requested
        // against 500 found costs 100 * 1000 / 500 = 200.
        theScore -= std::abs(int64_t{inCandidate.avgWidth} - inRequest.avgWidth) * 1000 / inCandidate.avgWidth;
    } else {
        // With no width to compare, very large fonts are held back: 5000 glyphs cost 4000 points,
        // while 1000 or fewer cost nothing.
        if (inCandidate.glyphCount > 1000) theScore += 1000 - int64_t{inCandidate.glyphCount};
        if (!(inCandidate.coverage & FontNameInfo::kBasicLatin)) theScore -= 2000;
    }
    return static_cast<int32_t>(std::clamp<int64_t>(theScore, INT32_MIN, INT32_MAX));
}

// The order of the tests matters, because the longer words contain the shorter ones: "ExtraBold"
// would answer 700 and "ExtraLight" 300 if "Bold" and "Light" were tried first. A name with none
// of the words gets 400.
int32_t weightFromName(std::string_view inName) {
    if (contains(inName, "ExtraBold") || contains(inName, "Heavy") || contains(inName, "Black")) return 800;
    if (contains(inName, "Bold") || contains(inName, "Sb") || contains(inName, ",bold")) return 700;
    if (contains(inName, "ExtraLight")) return 200;
    if (contains(inName, "Light") || contains(inName, ",light")) return 300;
    return 400;
}

// The whole ordering has to match, in any mix of upper and lower case; an unknown one answers
// None, for which similarityScore adds no script points.
RequestScript cidOrdering(std::string_view inOrdering) {
    const auto is = [&](std::string_view inName) {
        return inOrdering.size() == inName.size() &&
               std::equal(inOrdering.begin(), inOrdering.end(), inName.begin(),
                          [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); });
    };
    if (is("Japan1") || is("Japanese")) return RequestScript::Japanese;
    if (is("GB1") || is("Chinese") || is("ChineseS") || is("ChineseSimple")) return RequestScript::SimplifiedChinese;
    if (is("CNS1") || is("ChineseT") || is("ChineseTraditional")) return RequestScript::TraditionalChinese;
    if (is("Korea1") || is("Korean")) return RequestScript::Korean;
    if (is("Unicode")) return RequestScript::Unicode;
    return RequestScript::None;
}

// --- the finder ------------------------------------------------------------------------------------

FontFinder::FontFinder(PSContext& ioContext) : mContext(ioContext), mSystemFolder(fontsFolder()) {}

FontFinder::~FontFinder() = default;

// A later FontSub or DefaultFontFamily line replaces the earlier one, while FontSet and Folder
// lines add up in the order they are read. The word count is tested before the words are looked
// at, and a line of another form is ignored.
void FontFinder::readMapLine(const std::vector<std::string_view>& inWords) {
    if (inWords.size() >= 2 && inWords[0] == "FontSub") {
        mFontSubFile = std::string(inWords[1].substr(0, kMaxMapWord));
    } else if (inWords.size() >= 2 && inWords[0] == "DefaultFontFamily") {
        mDefaultFamily = std::string(inWords[1].substr(0, kMaxMapWord));
    } else if (inWords.size() >= 2 && inWords[0] == "FontSet") {
        mFontSetFiles.emplace_back(inWords[1].substr(0, kMaxMapWord));
    } else if (inWords.size() >= 3 && inWords[0] == "Folder" && inWords[1] == "Font") {
        addFolder(inWords[2]);
    }
}

// An absolute folder is taken as it stands, without a look at whether it exists. A relative one is
// looked up along the search list and is dropped silently when it is not found there.
void FontFinder::addFolder(std::string_view inFolder) {
    const std::string theFolder(inFolder);
    if (isAbsolutePath(theFolder.c_str())) {
        mFolders.push_back(theFolder);
        return;
    }
    std::string theFound;
    if (findSearchListFolder(mContext, theFolder, theFound) == PSError::noerror) mFolders.push_back(theFound);
}

// An empty name keeps the cache name already set, but the folder is replaced even by an empty one.
void FontFinder::setCacheFile(std::string inFolder, std::string inName) {
    mCacheFolder = std::move(inFolder);
    if (!inName.empty()) mCacheName = std::move(inName);
}

// An empty result means there is no path for a cache file, either because of the name or because
// no folder could be settled on.
std::string FontFinder::cacheFilePath() const {
    // A name may not lead out of the folder.
    if (mCacheName.find('/') != std::string::npos || mCacheName == "." || mCacheName == "..") return {};
    const std::string theFolder = fontCacheFolder(mCacheFolder);
    return theFolder.empty() ? std::string() : theFolder + "/" + mCacheName;
}

// The order of the steps is the order of preference, since findFont takes the first face of a
// name: members of font sets, then embedded fonts, then the map's folders, then the system folder.
void FontFinder::buildFontList() {
    mListed = true;
    FontInfoFile theCache(mContext, cacheFilePath());
    listFontSets();
    for (const std::string_view theName : mContext.embeddedFiles().namesOf("Font")) {
        EmbeddedFile theFile{};
        if (!mContext.findEmbeddedFile(theName, "Font", theFile)) continue;
        // Faces are asked for by index until one is refused: a file with two faces adds 0 and 1
        // and stops at 2. A file refused at index 0 adds nothing.
        for (int theFace = 0; theFace < FontInfoFile::kMaxFaces; ++theFace) {
            auto theEntry = std::make_unique<Face>();
            if (!theCache.embeddedFace(theFile, theFace, theEntry->record)) break;
            mFaces.push_back(std::move(theEntry));
        }
    }
    // Depth 0 takes just the files directly in a map folder; the system folder is searched through
    // its subfolders as well.
    for (const std::string& theFolder : mFolders) walkFolder(theFolder, 0, theCache);
    if (!mSystemFolder.empty()) walkFolder(mSystemFolder, kMaxFolderDepth, theCache);
    theCache.markDeletedFiles();
    mFacesOpened = theCache.facesOpened();
}

// A folder that cannot be opened adds nothing and is no error. The names are gathered and the
// folder closed before any subfolder is entered, so the walk holds one directory open at a time
// however deep it goes.
void FontFinder::walkFolder(const std::string& inFolder, int inDepth, FontInfoFile& ioCache) {
    DIR* theDir = ::opendir(inFolder.c_str());
    if (!theDir) return;
    std::vector<std::string> theNames;
    while (const dirent* theEntry = ::readdir(theDir)) {
        if (std::strcmp(theEntry->d_name, ".") != 0 && std::strcmp(theEntry->d_name, "..") != 0) theNames.emplace_back(theEntry->d_name);
    }
    ::closedir(theDir);
    // The same order on every run, whatever the file system's.
    std::sort(theNames.begin(), theNames.end());
    for (const std::string& theName : theNames) {
        // The limit counts the files of the whole search, not of this folder, because mWalked is
        // shared by the walks.
        if (mWalked.size() >= kMaxFiles) return;
        const std::string thePath = inFolder + "/" + theName;
        struct stat theInfo {};
        // lstat describes a link itself, so a linked folder does not pass the folder test below.
        // For a link, stat then looks at its target: a regular file is added, a missing target is
        // skipped.
        if (::lstat(thePath.c_str(), &theInfo) != 0) continue;
        if (S_ISDIR(theInfo.st_mode)) {
            // Linked folders are not followed: no walk runs in circles.
            if (inDepth > 0) walkFolder(thePath, inDepth - 1, ioCache);
            continue;
        }
        if (S_ISLNK(theInfo.st_mode) && (::stat(thePath.c_str(), &theInfo) != 0)) continue;
        if (S_ISREG(theInfo.st_mode)) addFaces(thePath, ioCache);
    }
}

// Both buildFontList and loadFontSet come here, whichever is first; the flag keeps the sets from
// being listed twice.
void FontFinder::listFontSets() {
    if (mSetsListed) return;
    mSetsListed = true;
    for (const std::string& theFile : mFontSetFiles) addFontSetFile(theFile);
}

// Adds one face per font of the sets the file lists, without parsing the CFF programs in full:
// just their font names are read. registerSet does the costly part when a font or the set itself
// is asked for.
void FontFinder::addFontSetFile(const std::string& inName) {
    std::string theText;
    if (!readHostFile(mContext, inName, kMaxFontSubFile, theText)) {
        mContext.message("Cannot open %s with access %s", inName.c_str(), "r");
        return;
    }
    ResourceManager& theManager = ResourceManager::of(mContext);
    PSObject theDirectory = theManager.fontSets();
    std::string_view theRest(theText);
    std::vector<std::string_view> theWords;
    std::vector<std::string> theNames;
    while (!theRest.empty()) {
        const std::string_view theLine = takeLine(theRest);
        // Lines that are too long and comment lines are passed over; the lines after them still
        // count.
        if (theLine.size() > kMaxFontSetLine || theLine.starts_with('%')) continue;
        splitMapLine(theLine, theWords, 2);
        if (theWords.empty() || theWords[0].empty()) continue;
        // The CFF file and the name of its set (the file's name when the line gives none), whole: the
        // line's length bounds it, and a job finds the set by the name as the line spells it.
        auto theListed = std::make_unique<ListedSet>();
        theListed->file = std::string(theWords[0]);
        theListed->name = std::string(theWords.size() > 1 && !theWords[1].empty() ? theWords[1] : theWords[0]);
        // A set whose names cannot be read is dropped here, after readSetNames has reported why,
        // and the next line is tried.
        if (!readSetNames(theListed->file, theNames)) continue;
        for (uint32_t i = 0; i < theNames.size() && i <= UINT16_MAX; ++i) {
            auto theFace = std::make_unique<Face>();
            FontInfoRecord& theRecord = theFace->record;
            theRecord.kind = FaceKind::FontSetMember;
            theRecord.path = theListed->file;
            // The position in the file's name list is the font's index in the set. load uses it
            // both for fontKeys and to make the font, so the two must keep the same order.
            theRecord.faceIndex = static_cast<uint16_t>(i);
            theRecord.faceCount = static_cast<uint16_t>(std::min<size_t>(theNames.size(), UINT16_MAX));
            theRecord.setName(std::string_view(theNames[i]).substr(0, kMaxMapWord));
            theRecord.addString(theListed->name, FontInfoRecord::kFamilyName);
            theRecord.flags |= FontInfoRecord::kValid;
            // The face borrows the set. The pointer stays good when theListed is moved into
            // mListedSets at the end, as the move hands over ownership and leaves the object where
            // it is.
            theFace->listedSet = theListed.get();
            mFaces.push_back(std::move(theFace));
        }
        // The set is known by its file's name until it is loaded; a set of the name the job or an
        // earlier line defined stays.
        const PSObject theKey = theManager.name(theListed->name.c_str());
        PSObject theValue;
        // An error from dictGet is taken to mean that the key is absent, the one case in which the
        // file's name is stored.
        if (theDirectory.type() == OT_DICT && theDirectory.dictGet(theKey, theValue) != PSError::noerror) {
            // A dictionary in global VM may not hold a local value, so the string is made there
            // too; the scope applies to this block.
            const AllocationScope theGlobal(mContext, true);
            const PSObject theFile = PSObject::newStringFrom(mContext, theListed->file.data(), static_cast<int32_t>(theListed->file.size()));
            if (!theFile.isNull()) theDirectory.dictPut(mContext, theKey, theFile);
        }
        mListedSets.push_back(std::move(theListed));
    }
}

bool FontFinder::readSetNames(const std::string& inFile, std::vector<std::string>& outNames) {
    // Stays at this value when neither branch opens the file, which lets the end of the method
    // tell a file that cannot be opened from one whose content is bad.
    PSError theError = PSError::undefinedfilename;
    EmbeddedFile theEmbedded{};
    if (mContext.findEmbeddedFile(inFile, nullptr, theEmbedded)) {
        const auto theRead = [&](uint64_t inOffset, uint8_t* outBytes, size_t inCount) -> size_t {
            // Past the end the subtraction below would wrap around, so that case is answered
            // first. With 100 bytes of data, a request for 20 at offset 90 copies 10.
            if (inOffset >= theEmbedded.size) return 0;
            const size_t theCount = std::min<uint64_t>(inCount, theEmbedded.size - inOffset);
            std::memcpy(outBytes, theEmbedded.data + inOffset, theCount);
            return theCount;
        };
        theError = readCFFFontNames(theRead, outNames);
    } else if (OpenedFile theOpened; openJobFile(mContext, inFile, FileAccessMode::Read, theOpened) == PSError::noerror) {
        // Only the header and the Name INDEX are read, from the descriptor opened under the file rules.
        const auto theRead = [&](uint64_t inOffset, uint8_t* outBytes, size_t inCount) -> size_t {
            size_t theDone = 0;
            // pread may deliver less than was asked for, so it is repeated until the count is
            // complete, the file ends or an error comes. The caller sees a short count in the last
            // two cases.
            while (theDone < inCount) {
                const ssize_t theCount = ::pread(theOpened.fd, outBytes + theDone, inCount - theDone, static_cast<off_t>(inOffset + theDone));
                if (theCount < 0 && errno == EINTR) continue;
                if (theCount <= 0) break;
                theDone += static_cast<size_t>(theCount);
            }
            return theDone;
        };
        theError = readCFFFontNames(theRead, outNames);
        ::close(theOpened.fd);
    }
    if (theError == PSError::undefinedfilename) mContext.message("Cannot open %s with access %s", inFile.c_str(), "r");
    else if (theError != PSError::noerror) mContext.message("Invalid font set %s", inFile.c_str());
    return theError == PSError::noerror;
}

// Makes the set's dictionary of fonts on the first call and looks it up on later ones. The steps
// are remembered separately: ioSet.set holds the parsed program and registered is set at the very
// end, so a call that failed midway can be repeated without reading the file again.
PSError FontFinder::registerSet(ListedSet& ioSet, PSObject& outSet) {
    ResourceManager& theManager = ResourceManager::of(mContext);
    PSObject theDirectory = theManager.fontSets();
    const PSObject theKey = theManager.name(ioSet.name.c_str());
    if (ioSet.registered) {
        // Loaded before: the set as the category holds it now (a job may have undefined it).
        return theDirectory.type() == OT_DICT && theDirectory.dictGet(theKey, outSet) == PSError::noerror && outSet.type() == OT_DICT
                   ? PSError::noerror
                   : PSError::undefined;
    }
    if (!ioSet.set) {
        std::string theBytes;
        if (!readHostFile(mContext, ioSet.file, kMaxFontSetProgram, theBytes)) {
            mContext.message("Cannot open %s with access %s", ioSet.file.c_str(), "r");
            return PSError::invalidfont;
        }
        auto theSet = std::make_shared<CFFFontSet>();
        if (theSet->parse(std::vector<uint8_t>(theBytes.begin(), theBytes.end())) != PSError::noerror) {
            mContext.message("Invalid font set %s", ioSet.file.c_str());
            return PSError::invalidfont;
        }
        ioSet.set = std::move(theSet);
    }
    // A font's own PostScript that asks for its set while the set is made finds none.
    if (ioSet.registering) return PSError::invalidfont;
    // The destructor clears the flag on each way out, including the early returns of MV_TRY; a
    // flag left set would make later calls fail with invalidfont.
    struct Registering {
        bool& flag;
        explicit Registering(bool& ioFlag) : flag(ioFlag) { flag = true; }
        ~Registering() { flag = false; }
    } const theRegistering(ioSet.registering);
    // The set's fonts by FontName, made in global VM as the category's instances are.
    const AllocationScope theGlobal(mContext, true);
    const uint32_t theCount = ioSet.set->fontCount();
    PSObject theFonts;
    // One entry more than there are fonts, so a set without fonts still asks for a capacity of 1;
    // the count is capped at 65535 before the 1 is added.
    MV_TRY(PSObject::newDict(mContext, static_cast<int32_t>(std::min<uint32_t>(theCount, UINT16_MAX)) + 1, theFonts));
    // Until it is stored in the category the dictionary is known just to this local variable, so
    // it is rooted while the fonts are made.
    const RootGuard theGuard(mContext, &theFonts, 1);
    // One key per font of the set. A key left empty marks a font that was left out, and load tests
    // for that.
    ioSet.fontKeys.assign(theCount, std::string());
    for (uint32_t i = 0; i < theCount; ++i) {
        PSObject theFont, theName;
        // Each in global VM, whatever the PostScript of the font before it did.
        mContext.setGlobalAllocation(true);
        const PSError theError = makeCFFFontDictionary(mContext, ioSet.set, i, theFont);
        // Running out of VM ends the whole set, as the fonts after this one would hardly fare
        // better; other errors cost just the one font.
        if (theError == PSError::VMerror) return theError;
        std::string theText;
        // A broken font of the set is left out; the others stand.
        if (theError != PSError::noerror || !theFont.isGlobal() || theFont.dictGetByName(mContext, "FontName", theName) != PSError::noerror ||
            !ResourceManager::keyText(theName, theText) || theText.empty())
            continue;
        MV_TRY(theFonts.dictPut(mContext, theManager.name(theText.c_str()), theFont));
        ioSet.fontKeys[i] = std::move(theText);
    }
    // Replaces the file name that addFontSetFile may have stored under this key. The set counts as
    // registered after this has succeeded, not before.
    if (theDirectory.type() == OT_DICT) MV_TRY(theDirectory.dictPut(mContext, theKey, theFonts));
    ioSet.registered = true;
    outSet = theFonts;
    return PSError::noerror;
}

// Needs just the listed sets, so asking for a set does not start the walk through the font
// folders. When two lines give the same name, the first one is used.
PSError FontFinder::loadFontSet(std::string_view inName, PSObject& outSet) {
    listFontSets();
    for (const auto& theListed : mListedSets) {
        if (theListed->name == inName) return registerSet(*theListed, outSet);
    }
    return PSError::undefined;
}

void FontFinder::addFaces(const std::string& inPath, FontInfoFile& ioCache) {
    // The same path can be reached twice, for instance when a map folder is also the system
    // folder. Paths are compared as text, and a path is noted even when the file turns out to hold
    // no face.
    if (std::find(mWalked.begin(), mWalked.end(), inPath) != mWalked.end()) return;
    mWalked.push_back(inPath);
    for (int theFace = 0; theFace < FontInfoFile::kMaxFaces; ++theFace) {
        auto theEntry = std::make_unique<Face>();
        if (!ioCache.fileFace(inPath, theFace, theEntry->record)) break;
        mFaces.push_back(std::move(theEntry));
    }
}

// The name must match exactly, and the first face in list order wins. Faces are held by pointer,
// so the result stays good when the list grows.
const FontFinder::Face* FontFinder::findFont(std::string_view inName) {
    if (!mListed) buildFontList();
    for (const auto& theFace : mFaces) {
        if (theFace->name() == inName) return theFace.get();
    }
    return nullptr;
}

std::vector<std::string> FontFinder::faceNames() {
    if (!mListed) buildFontList();
    std::vector<std::string> theNames;
    std::set<std::string_view> theSeen;
    // A name found again (the same font as .t1, .pfb and .otf) is the first face's: listed once.
    for (const auto& theFace : mFaces) {
        if (theSeen.insert(theFace->name()).second) theNames.push_back(theFace->name());
    }
    return theNames;
}

void FontFinder::readFontSub() {
    // Set before the file is opened, so a file that is missing or not named is not looked for
    // again at the next request.
    mSubRead = true;
    std::string theText;
    if (mFontSubFile.empty() || !readHostFile(mContext, mFontSubFile, kMaxFontSubFile, theText)) return;
    std::string_view theRest(theText);
    std::vector<std::string_view> theWords;
    while (!theRest.empty()) {
        const std::string_view theLine = takeLine(theRest);
        if (theLine.size() > kMaxFontSubLine) continue;
        splitMapLine(theLine, theWords, 4);
        if (theWords.size() < 2 || theWords[0].empty() || theWords[1].empty()) continue;
        mSubstitutes.push_back({std::string(theWords[0]), std::string(theWords[1]),
                                theWords.size() > 2 ? std::string(theWords[2]) : std::string(), nullptr});
    }
}

const FontFinder::Face* FontFinder::resolve(Substitute& ioEntry) {
    if (!ioEntry.resolved) {
        ioEntry.resolved = findFont(ioEntry.substitute);
        if (ioEntry.resolved && mContext.platform().verbose())
            mContext.message("Substituting font %s for %s", ioEntry.substitute.c_str(), ioEntry.requested.c_str());
    }
    return ioEntry.resolved;
}

const FontFinder::Substitute* FontFinder::findSubstitute(std::string_view inName) {
    if (!mSubRead) readFontSub();
    for (Substitute& theEntry : mSubstitutes) {
        if (theEntry.requested != inName) continue;
        resolve(theEntry);
        return &theEntry;
    }
    return nullptr;
}

// Picks the nearest face when no name matches. Outside PDF mode names alone are compared and the
// lowest keywordScore wins, with inScript left unused; in PDF mode the faces' metrics are compared
// and the highest similarityScore wins. Null comes back when there is nothing to choose from.
const FontFinder::Face* FontFinder::substitute(RequestScript inScript, const FontNameInfo& inRequest) {
    if (!mListed) buildFontList();
    if (!mSubRead) readFontSub();
    const Face* theChosen = nullptr;

    if (!mContext.pdfMode()) {
        const bool theFixed = inRequest.flags & FontNameInfo::kFixedPitch;
        int32_t theBestFace = INT32_MAX, theBestSub = INT32_MAX;
        for (const auto& theFace : mFaces) {
            const int32_t theScore = keywordScore(theFace->name(), inRequest.fontName, theFixed);
            // The strict comparison keeps the earlier face when scores are equal, so the order of
            // the list decides ties.
            if (theScore < theBestFace) theBestFace = theScore, theChosen = theFace.get();
        }
        const Substitute* theSub = nullptr;
        for (const Substitute& theEntry : mSubstitutes) {
            const int32_t theScore = keywordScore(theEntry.requested, inRequest.fontName, theFixed);
            if (theScore < theBestSub) theBestSub = theScore, theSub = &theEntry;
        }
        // A substitution line that ranks first stands in, unless its own stand-in is missing.
        if (theSub && theBestSub < theBestFace) {
            if (const Substitute* theLine = findSubstitute(theSub->requested); theLine && theLine->resolved) theChosen = theLine->resolved;
        }
    } else {
        std::vector<std::pair<int32_t, const Face*>> theRanked;
        for (const auto& theFace : mFaces) theRanked.emplace_back(similarityScore(theFace->record.info, inScript, inRequest), theFace.get());
        // The highest score comes first, and among equals the face with more glyphs. Faces equal
        // in both keep their list order because the sort is stable, so the choice is the same for
        // the same list.
        std::stable_sort(theRanked.begin(), theRanked.end(), [](const auto& a, const auto& b) {
            if (a.first != b.first) return a.first > b.first;
            return a.second->record.info.glyphCount > b.second->record.info.glyphCount;
        });
        if (!theRanked.empty()) {
            theChosen = theRanked[0].second;
            // Japanese requests prefer a Gothic face among those tied first.
            for (size_t i = 1; inScript == RequestScript::Japanese && i < theRanked.size() && theRanked[i].first == theRanked[0].first; ++i) {
                if (contains(theRanked[i].second->name(), "Gothic")) {
                    theChosen = theRanked[i].second;
                    break;
                }
            }
        }
    }
    if (theChosen) mContext.message("Substituting font %s for %s", theChosen->name().c_str(), inRequest.fontName.c_str());
    return theChosen;
}

// Makes the font the way its kind needs: an sfnt face through loadSfnt, a member of a font set
// from the set's dictionary or its parsed program, and a Type 1 face by running its program. On
// noerror outFont is a dictionary defined under inKey, which may differ from the face's own name.
PSError FontFinder::load(const Face& inFace, std::string_view inKey, PSObject& outFont) {
    const FontInfoRecord& theRecord = inFace.record;
    if (theRecord.kind == FaceKind::Sfnt) return loadSfnt(inFace, inKey, outFont);
    if (theRecord.kind == FaceKind::FontSetMember && inFace.listedSet) {
        // The font as its set holds it in the FontSet category; made anew when the job has taken it
        // out of there.
        ListedSet& theListed = *inFace.listedSet;
        PSObject theSet, theFont;
        const PSError theSetError = registerSet(theListed, theSet);
        // Other errors do not end the load: when the set is just being made or has been taken out
        // of the category, the font can still be made from the parsed program below.
        if (theSetError == PSError::VMerror) return theSetError;
        const uint32_t theIndex = theRecord.faceIndex;
        if (theSetError == PSError::noerror && theIndex < theListed.fontKeys.size() && !theListed.fontKeys[theIndex].empty() &&
            theSet.dictGetByName(mContext, theListed.fontKeys[theIndex].c_str(), theFont) == PSError::noerror && theFont.type() == OT_DICT)
            return defineFont(inKey, theFont, outFont);
        // Without a parsed program, as after a file that could not be read, there is nothing to
        // make the font from.
        if (!theListed.set) return PSError::invalidfont;
        const PSError theError = makeCFFFontDictionary(mContext, theListed.set, theIndex, theFont);
        if (theError != PSError::noerror) return theError == PSError::VMerror ? theError : PSError::invalidfont;
        return defineFont(inKey, theFont, outFont);
    }
    if (theRecord.kind != FaceKind::Type1) {
        mContext.message("No engine loads the font %s", inFace.name().c_str());
        return PSError::invalidfont;
    }
    // A face the host embedded is read from its data (which lives as long as the context), any other
    // from its file.
    CPSStream* theStream = theRecord.data ? static_cast<CPSStream*>(new StringDataSource(mContext, theRecord.data, theRecord.dataSize,
                                                                                         StreamMode::Read, ExtLink::Yes))
                                          : OSFileStream::openHostFile(mContext, theRecord.path, ExtLink::Yes);
    if (!theStream) return PSError::invalidfont;
    // Eleven bytes are exactly the length of "%!FontType1", which is compared whole further down;
    // just two are needed for the first look.
    uint8_t theHead[11] = {};
    const size_t theCount = theStream->readBytes(theHead, 2);
    theStream->setPosition(0);
    // 0x80 0x01 opens an ASCII segment of a PFB file. The stream was set back to the start first,
    // so the filter sees this segment header itself.
    if (theCount == 2 && theHead[0] == 0x80 && theHead[1] == 0x01) {
        auto* theDecoded = new PFBFilter(*theStream, ExtLink::Yes);
        // Closing the filter now closes the stream beneath it, so the single close on either way
        // out is enough with or without the filter.
        theDecoded->setClosesSource();
        theStream = theDecoded;
    }
    // A Type 1 program begins "%!PS-AdobeFont" or "%!FontType1".
    const size_t theHeadCount = theStream->readBytes(theHead, sizeof theHead);
    const std::string_view theStart(reinterpret_cast<const char*>(theHead), theHeadCount);
    if (theStart.substr(0, 4) != "%!PS" && theStart != "%!FontType1") {
        theStream->close();
        return PSError::invalidfont;
    }
    // The header was read just to be tested; the program has to run from its first byte.
    theStream->setPosition(0);
    ResourceManager& theManager = ResourceManager::of(mContext);
    const std::string theKeyText(inKey);
    const PSObject theKey = theManager.name(theKeyText.c_str());
    ObjStack& theOperands = mContext.operands();
    // The program may leave operands behind. Whatever lies above this depth is popped after the
    // run, so the job's own operands stay as they were: from depth 3, a run that ends at 5 has two
    // popped.
    const int32_t theDepth = theOperands.depth();
    theManager.execResourceFile({}, *theStream, &theKey);
    if (theOperands.depth() > theDepth) theOperands.pop(theOperands.depth() - theDepth);
    theStream->close();
    // Success is judged by the outcome: the run counts if the Font category now holds a dictionary
    // under the key.
    return fontInDirectory(mContext, inKey, outFont) ? PSError::noerror : PSError::invalidfont;
}

PSError FontFinder::loadSfnt(const Face& inFace, std::string_view inKey, PSObject& outFont) {
    PSObject theFont;
    // A face the host embedded is read from its data, any other from its file.
    const FontInfoRecord& theRecord = inFace.record;
    const PSError theError = theRecord.data ? loadTrueTypeFace(mContext, std::span<const uint8_t>(theRecord.data, theRecord.dataSize),
                                                               theRecord.faceIndex, inKey, theFont)
                                            : loadTrueTypeFace(mContext, theRecord.path, theRecord.faceIndex, inKey, theFont);
    // VMerror is passed on as it is, while any other failure is reported as an invalidfont, the
    // same rule load follows for the fonts of a set.
    if (theError != PSError::noerror) return theError == PSError::VMerror ? theError : PSError::invalidfont;
    return defineFont(inKey, theFont, outFont);
}

// Runs the defineresource operator on the key, the font and the category name, and takes its
// result from the operand stack. The caller gets the dictionary the operator returned, not
// necessarily the one passed in.
PSError FontFinder::defineFont(std::string_view inKey, const PSObject& inFont, PSObject& outFont) {
    // Defined as definefont defines: checked, with its FID, under the key.
    Interpreter& theInterp = mContext.interpreter();
    ResourceManager& theManager = ResourceManager::of(mContext);
    const std::string theKeyText(inKey);
    const PSObject theArguments[] = {theManager.name(theKeyText.c_str()), inFont, theManager.name("Font")};
    const RootGuard theGuard(mContext, theArguments, 3);
    PSObject theDefine = theManager.name("defineresource");
    // An executable name is looked up and run; a literal one would just be pushed as an operand.
    theDefine.setExec(true);
    const int32_t theDepth = theInterp.operands().depth();
    for (const PSObject& theArgument : theArguments) {
        if (!theInterp.push(theArgument)) return PSError::stackoverflow;
    }
    theInterp.execute(theDefine);
    // The operator takes three operands and leaves one: from depth 5 the stack grows to 8 and
    // should end at 6. Another depth, or a top that is not a dictionary, means the definition
    // failed.
    if (theInterp.operands().depth() != theDepth + 1 || theInterp.operands().top().type() != OT_DICT) return PSError::invalidfont;
    outFont = theInterp.operands().top();
    theInterp.operands().pop();
    return PSError::noerror;
}

// Tries the cheapest and most exact sources first, and searches files just when the Font category
// lacks the name. Once a face is picked, the result of load is final: an error from it is returned
// and no further candidate is tried.
PSError findFontByName(PSContext& ioContext, std::string_view inName, PSObject& outFont) {
    if (fontInDirectory(ioContext, inName, outFont)) return PSError::noerror;
    FontFinder& theFinder = FontState::of(ioContext).finder();
    if (const FontFinder::Face* theFace = theFinder.findFont(inName)) return theFinder.load(*theFace, inName, outFont);
    if (const FontFinder::Substitute* theEntry = theFinder.findSubstitute(inName); theEntry && theEntry->resolved)
        return theFinder.load(*theEntry->resolved, inName, outFont);
    // With no face of that name, the request is described by the name alone. "Foo-Bold" gets
    // weight 700, though outside PDF mode the ranking goes by the name's keywords and does not use
    // the weight.
    FontNameInfo theRequest;
    theRequest.fontName = std::string(inName.substr(0, 199));
    theRequest.weight = weightFromName(inName);
    if (const FontFinder::Face* theFace = theFinder.substitute(RequestScript::None, theRequest))
        return theFinder.load(*theFace, inName, outFont);
    return PSError::invalidfont;
}
