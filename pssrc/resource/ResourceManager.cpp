/*
 * Reads the resource map and keeps the category dictionaries through which resources are found,
 * loaded and defined. openMap comes first, reading the map, building the categories and handing on
 * font lines; lookupCategory and findMapLine call it themselves. A request goes from a category's
 * implementation dictionary to its instances, local before global, and on a miss to a file chosen
 * by a map line or by the key itself, which is run in global VM and then looked for again in the
 * instances. The words of the map lines view the kept map text, so the two must change together.
 */
#include "pssrc/resource/ResourceManager.h"

#include <string>

#include "pssrc/core/CPSStream.h"
#include "pssrc/core/Operator.h"
#include "pssrc/core/StringDataSource.h"
#include "pssrc/resource/ResourceFiles.h"

namespace {

// The byte is taken unsigned: as a signed char, bytes from 0x80 up would compare below the blank
// and split the words that hold them.
bool separates(unsigned char inByte) { return inByte <= ' ' || inByte == 0x7F; }

// The first words of the lines the font finder reads.
bool isFontLine(const MapLine& inLine) {
    const std::vector<std::string_view>& theWords = inLine.words;
    if (theWords.empty()) return false;
    // These three need one argument, while a Folder Font line needs the folder as a third word;
    // shorter lines are not handed on.
    if (theWords[0] == "FontSub" || theWords[0] == "DefaultFontFamily" || theWords[0] == "FontSet") return theWords.size() >= 2;
    return theWords.size() >= 3 && theWords[0] == "Folder" && theWords[1] == "Font";
}

}  // namespace

// The words are views into inLine, so its text must outlive them. Example: the line ProcSet "my
// set" a.ps gives the three words ProcSet, my set and a.ps.
void splitMapLine(std::string_view inLine, std::vector<std::string_view>& outWords, size_t inMax) {
    outWords.clear();
    size_t i = 0;
    while (outWords.size() < inMax) {
        while (i < inLine.size() && separates(static_cast<unsigned char>(inLine[i]))) ++i;
        if (i >= inLine.size()) break;
        // A quote counts where a word begins; further inside it is an ordinary byte, so a"b stays
        // one word.
        if (inLine[i] == '"') {
            const size_t theEnd = inLine.find('"', i + 1);
            const size_t theStop = theEnd == std::string_view::npos ? inLine.size() : theEnd;
            outWords.push_back(inLine.substr(i + 1, theStop - i - 1));
            // Skips the closing quote. Without one this lands a byte past the end, which the size
            // tests at the top of the loop catch. Text right after the closing quote starts a word
            // of its own.
            i = theStop + 1;
            continue;
        }
        const size_t theStart = i;
        while (i < inLine.size() && !separates(static_cast<unsigned char>(inLine[i]))) ++i;
        outWords.push_back(inLine.substr(theStart, i - theStart));
    }
}

ResourceManager& ResourceManager::of(PSContext& ioContext) {
    if (ContextPart* thePart = ioContext.resources()) return static_cast<ResourceManager&>(*thePart);
    ioContext.setResources(std::make_unique<ResourceManager>(ioContext));
    return static_cast<ResourceManager&>(*ioContext.resources());
}

namespace {
const FontResourceHooks* gDefaultFontHooks = nullptr;
}  // namespace

void setDefaultFontHooks(const FontResourceHooks* inHooks) { gDefaultFontHooks = inHooks; }

// The default table is read here, once: a later setDefaultFontHooks leaves a manager already built
// with the table it has.
ResourceManager::ResourceManager(PSContext& ioContext)
    : mContext(ioContext), mRootGuard(ioContext, static_cast<const RootHolder&>(*this)), mMapName("resource.map"),
      mFontHooks(gDefaultFontHooks) {}

ResourceManager::~ResourceManager() = default;

void ResourceManager::markRoots(PSContext& ioContext) const {
    mRoot.mark(ioContext, 0);
    mCategories.mark(ioContext, 0);
    mFontSets.mark(ioContext, 0);
    mRequestedFont.mark(ioContext, 0);
    mCapturedFont.mark(ioContext, 0);
}

// Keeps the font together with the level its storage belongs to and the id of the save at that
// level, so that capturedFont can later tell whether that level has gone.
void ResourceManager::captureFont(const PSObject& inFont) {
    mCapturedFont = inFont;
    mCapturedLevel = inFont.madeAfterSave() ? inFont.saveLevel() : 0;
    mCapturedSaveId = mContext.localVM().saveId(mCapturedLevel);
}

PSObject ResourceManager::capturedFont() const {
    const VMemory& theVM = mContext.localVM();
    // The level number alone is not enough. A font captured at level 2 is gone once a restore
    // brings the top level to 1; if a new save then opens level 2 again, the level test passes but
    // the id differs, and the answer is still null.
    const bool theKept = mCapturedLevel <= theVM.topLevel() && theVM.saveId(mCapturedLevel) == mCapturedSaveId;
    return theKept ? mCapturedFont : PSObject();
}

void ResourceManager::setFontHooks(const FontResourceHooks* inHooks) {
    mFontHooks = inHooks;
    // A table installed after the map was read gets the lines here. Before that mLines is empty,
    // nothing is sent, and openMap replays them later.
    replayFontLines();
}

void ResourceManager::replayFontLines() {
    if (!mFontHooks || !mFontHooks->mapLine) return;
    for (const MapLine& theLine : mLines) {
        if (isFontLine(theLine)) mFontHooks->mapLine(mContext, theLine.words);
    }
}

// Gathers the map in a local text and replaces mMapText after the last block, so a missing or
// oversized file leaves the text and lines as they were.
bool ResourceManager::readMap() {
    CPSStream* theStream = openResourceStream(mContext, mMapName, nullptr);
    if (!theStream) return false;
    std::string theText;
    uint8_t theBuffer[4096];
    bool theFits = true;
    for (;;) {
        const size_t theCount = theStream->readBytes(theBuffer, sizeof theBuffer);
        if (theCount == 0) break;
        // Tested before the append, so the text does not grow past kMaxMapSize; a map of exactly
        // that size still fits.
        if (theText.size() + theCount > kMaxMapSize) {
            theFits = false;
            break;
        }
        theText.append(reinterpret_cast<const char*>(theBuffer), theCount);
    }
    theStream->close();
    if (!theFits) {
        mContext.interpreter().setErrorText("Resource file " + mMapName + " is too large\n");
        return false;
    }
    mMapText = std::move(theText);
    mLines.clear();
    // The words must view the member and not theText, which dies with this call. The lines that
    // viewed the former text were cleared just above.
    const std::string_view theMap(mMapText);
    for (size_t theStart = 0; theStart < theMap.size();) {
        size_t theEnd = theMap.find('\n', theStart);
        if (theEnd == std::string_view::npos) theEnd = theMap.size();
        std::string_view theLine = theMap.substr(theStart, theEnd - theStart);
        theStart = theEnd + 1;
        // Between words the return would count as a separator anyway, but an unterminated quoted
        // word runs to the end of the line and would take it in.
        if (!theLine.empty() && theLine.back() == '\r') theLine.remove_suffix(1);
        // Comments, empty lines and lines too long to be meant are passed over.
        if (theLine.empty() || theLine[0] == '%' || theLine.size() >= kMaxLine) continue;
        MapLine theSplit;
        splitMapLine(theLine, theSplit.words, MapLine::kMaxWords);
        if (!theSplit.words.empty()) mLines.push_back(std::move(theSplit));
    }
    return true;
}

bool ResourceManager::openMap() {
    if (mMapRead) return true;
    // A failed read leaves mMapRead false, so the next call tries again; the categories are built
    // after the first read that succeeds.
    if (!readMap()) return false;
    mMapRead = true;
    defineCategories();
    // FontDirectory names the Font category's instances of the allocation mode from now on.
    mContext.interpreter().setAllocationMode(mContext.globalAllocation());
    // A table installed before the map was open had no lines to receive then; they go out now.
    replayFontLines();
    return true;
}

// Example: asked for instance Foo of category ProcSet, the line ProcSet Foo foo.ps matches and the
// answer is 3. Of two lines with the same category and instance the earlier one wins, so their
// order in the map matters.
int ResourceManager::findMapLine(std::string_view inInstance, std::string_view inCategory, MapLine& outLine,
                                 int inCategoryAt, int inInstanceAt) {
    if (!openMap()) {
        mContext.interpreter().setErrorText("Could not open resource file " + mMapName + "\n");
        return 0;
    }
    // A negative index becomes a huge one here and fails the range test below, so it matches no
    // line.
    const size_t theCategoryAt = static_cast<size_t>(inCategoryAt), theInstanceAt = static_cast<size_t>(inInstanceAt);
    for (const MapLine& theLine : mLines) {
        const size_t theCount = theLine.words.size();
        if (theCount <= 2 || theCategoryAt >= theCount || theInstanceAt >= theCount) continue;
        if (theLine.words[theCategoryAt] == inCategory && theLine.words[theInstanceAt] == inInstance) {
            // The copied words still view mMapText, so outLine is good for as long as the map text
            // is kept.
            outLine = theLine;
            return static_cast<int>(theCount);
        }
    }
    return 0;
}

namespace {

// The procedures of an implementation dictionary, in the order they are put into it.
constexpr const char* kProcedureNames[] = {"FindResource", "ResourceStatus", "ResourceForAll", "DefineResource",
                                           "UndefineResource", "ResourceFileName"};
// The procedures a category made by defineresource must have.
constexpr const char* kRequiredProcedures[] = {"DefineResource", "FindResource", "ResourceStatus", "ResourceForAll",
                                               "UndefineResource"};

// The dictionaries made from this table and the ones after it take their capacity from the table's
// size, so an entry can be added without touching defineCategories.
constexpr const char* kFilterNames[] = {
    "ASCIIHexEncode", "ASCIIHexDecode", "ASCII85Encode",  "ASCII85Decode",   "LZWEncode",      "LZWDecode",
    "FlateEncode",    "FlateDecode",    "RunLengthEncode", "RunLengthDecode", "CCITTFaxEncode", "CCITTFaxDecode",
    "DCTEncode",      "DCTDecode",      "PFBDecode",      "NullEncode",      "SubFileDecode",  "ReusableStreamDecode"};
constexpr const char* kColorSpaceFamilies[] = {"DeviceRGB", "DeviceGray", "DeviceCMYK", "CIEBasedA",
                                               "CIEBasedABC", "Pattern", "Indexed", "Separation"};
constexpr int32_t kCRDTypes[] = {1};
constexpr int32_t kFMapTypes[] = {2, 3, 4, 5, 6, 7, 8};
constexpr int32_t kFontTypes[] = {0, 1, 2, 3, 42};

// The encodings the map's getenc.ps lines name under a leading underscore, and the built-in vectors
// they stand for.
constexpr const char* kEncodingAliases[][2] = {
    {"_MacEncoding", "MacRomanEncoding"}, {"_WinAnsiEncoding", "WinAnsiEncoding"}, {"_PDFDocEncoding", "PDFDocEncoding"},
    {"_SymbolEncoding", "SymbolEncoding"}};

// Whether a text may name a resource file by itself: no folder steps, no device, nothing hidden, no
// control bytes. Keys come from jobs; only the map may name files elsewhere.
bool isPlainFileName(std::string_view inText) {
    // The empty test must come first, as the later ones read the first byte. Refusing a leading
    // dot also rules out the parent folder; blanks and bytes from 0x80 up pass.
    if (inText.empty() || inText.size() > 255 || inText[0] == '.' || inText[0] == '%') return false;
    for (const char theChar : inText) {
        const auto theByte = static_cast<unsigned char>(theChar);
        if (theByte < ' ' || theByte == 0x7F || theChar == '/' || theChar == '\\') return false;
    }
    return true;
}

}  // namespace

// The text is copied, so a temporary will do. Failure is thrown, not returned, which lets callers
// use the result in the middle of an expression.
PSObject ResourceManager::name(const char* inText) {
    PSObject theName;
    if (!theName.makeName(mContext, inText, TextStorage::Copy)) throw PSException{PSError::VMerror};
    return theName;
}

// Different kinds of key meet as text: the integer 12, the name 12 and the string (12) lead to the
// same map line or file. A real number is refused. outText may have been written even when the
// answer is false.
bool ResourceManager::keyText(const PSObject& inKey, std::string& outText) {
    switch (inKey.type()) {
    case OT_NAME: outText.assign(inKey.mValue.name->text, static_cast<size_t>(inKey.mValue.name->length)); break;
    case OT_STRING: outText.assign(reinterpret_cast<const char*>(inKey.mValue.bytes), inKey.mLen); break;
    case OT_NUMBER:
        if (!inKey.isInt()) return false;
        outText = std::to_string(inKey.mValue.i);
        break;
    default: return false;
    }
    return outText.size() < kMaxLine;
}

bool ResourceManager::categoryText(const PSObject& inImpl, std::string& outText) {
    PSObject theCategory;
    if (inImpl.type() != OT_DICT || inImpl.dictGet(name("Category"), theCategory) != PSError::noerror) return false;
    return keyText(theCategory, outText);
}

PSObject ResourceManager::newDict(int32_t inCapacity, bool inGlobal, const char* inTag) {
    const AllocationScope theMode(mContext, inGlobal);
    VMemory& theLocal = mContext.localVM();
    const int theLevel = theLocal.allocationLevel();
    if (!inGlobal) theLocal.setAllocationLevel(0);
    PSObject theDict;
    const PSError theError = PSObject::newDict(mContext, inCapacity, theDict, inTag);
    // The level goes back before the error is looked at, so a throw does not leave later local
    // allocations at level 0.
    theLocal.setAllocationLevel(theLevel);
    if (theError != PSError::noerror) throw PSException{theError};
    return theDict;
}

// Builds an implementation dictionary and enters it into mCategories, which must exist by now.
PSObject ResourceManager::makeCategoryImpl(const char* inCategory, const char* inDebugName, uint32_t inKind,
                                           const PSObject& inLocal, const PSObject& inGlobal, const char* inInstanceType) {
    PSObject theImpl = newDict(10, true, inDebugName);
    // Fixed categories carry both entries (a null local one); the others only what they were given.
    if (inKind == kResFixed || !inLocal.isNull()) theImpl.dictPut(mContext, name("LocalResInstances"), inLocal);
    if (inKind == kResFixed || !inGlobal.isNull()) theImpl.dictPut(mContext, name("GlobalResInstances"), inGlobal);
    const PSObject theName = name(inCategory);
    theImpl.dictPut(mContext, name("Category"), theName);
    if (inInstanceType) theImpl.dictPut(mContext, name("InstanceType"), name(inInstanceType));
    const OperatorTable& theTable = OperatorTable::instance();
    for (const char* theProcedure : kProcedureNames) {
        // The kind takes part in the search, so the same procedure name can lead to another
        // operator in another category. A procedure the table lacks for this kind is left out of
        // the dictionary.
        const int32_t theIndex = theTable.find(theProcedure, inKind);
        if (theIndex >= 0) theImpl.dictPut(mContext, name(theProcedure), theTable.object(theIndex));
    }
    mCategories.dictPut(mContext, theName, theImpl);
    return theImpl;
}

void ResourceManager::defineCategories() {
    // The IODevice string made below takes its VM from this mode; newDict sets a mode of its own.
    const AllocationScope theMode(mContext, true);
    // The root and the category dictionary go straight into members that markRoots marks, so they
    // stay reachable while the rest is built.
    mRoot = newDict(10, true, "resourceRoot");
    mCategories = newDict(30, true, "category");
    mRoot.dictPut(mContext, name("Category"), mCategories);
    const PSObject theNull;
    // A global dictionary mapping each name (or integer) to itself.
    auto theNames = [&](const auto& inNames) {
        PSObject theDict = newDict(static_cast<int32_t>(std::size(inNames)), true, nullptr);
        for (const char* theText : inNames) theDict.dictPut(mContext, name(theText), name(theText));
        return theDict;
    };
    auto theIntegers = [&](const auto& inValues) {
        PSObject theDict = newDict(static_cast<int32_t>(std::size(inValues)), true, nullptr);
        for (const int32_t theValue : inValues) theDict.dictPut(mContext, PSObject::makeInt(theValue), PSObject::makeInt(theValue));
        return theDict;
    };
    makeCategoryImpl("Filter", "filterResourceImpl", kResFixed, theNull, theNames(kFilterNames), "nametype");
    makeCategoryImpl("ColorSpaceFamily", "colorspaceResourceImpl", kResFixed, theNull, theNames(kColorSpaceFamilies), "nametype");
    // A null entry is no dictionary, so findResourceInstance passes over it: a fixed category
    // given two nulls starts without instances.
    makeCategoryImpl("Emulator", "emulatorResourceImpl", kResFixed, theNull, theNull, "nametype");
    PSObject theDevices = newDict(1, true, nullptr);
    theDevices.dictPut(mContext, name("%os%"), PSObject::newStringFrom(mContext, "%os%", 4));
    makeCategoryImpl("IODevice", "iodeviceResourceImpl", kResFixed, theNull, theDevices, "stringtype");
    makeCategoryImpl("ColorRenderingType", "colorrenderingtypeResourceImpl", kResFixed, theNull, theIntegers(kCRDTypes),
                     "integertype");
    makeCategoryImpl("FMapType", "fmapResourceImpl", kResFixed, theNull, theIntegers(kFMapTypes), "integertype");
    makeCategoryImpl("FontType", "fonttypeResourceImpl", kResFixed, theNull, theIntegers(kFontTypes), "integertype");
    makeCategoryImpl("FormType", "formtypeResourceImpl", kResFixed, theNull, theNull, "integertype");
    makeCategoryImpl("HalftoneType", "halftonetypeResourceImpl", kResFixed, theNull, theNull, "integertype");
    makeCategoryImpl("ImageType", "imagetypeResourceImpl", kResFixed, theNull, theNull, "integertype");
    makeCategoryImpl("PatternType", "patterntypeResourceImpl", kResFixed, theNull, theNull, "integertype");
    // Category's global instances are mCategories itself, so each implementation built here, this
    // one included, is also an instance of Category.
    makeCategoryImpl("Category", "categoryResourceImpl", kResGeneric, theNull, mCategories, nullptr);
    makeCategoryImpl("Generic", "genericResourceImpl", kResGeneric, theNull, theNull, nullptr);
    mFontSets = newDict(10, true, "FontSetDict");
    // fontSets hands out this same global dictionary, so a set the font layer enters there is
    // found by the category's lookups.
    makeCategoryImpl("FontSet", "fontsetResourceImpl", kResFontSet, newDict(10, false, "LocalFontSetDict"), mFontSets, nullptr);
    makeCategoryImpl("IdiomSet", "idiomsetResourceImpl", kResIdiomSet, theNull, theNull, nullptr);
    makeCategoryImpl("Font", "fontResourceImpl", kResFont, newDict(100, false, "LocalFontDict"),
                     newDict(100, true, "GlobalFontDict"), nullptr);
    // The encodings the map's lines name with a leading underscore are the built-in vectors.
    PSObject theSystem = mContext.interpreter().wellKnown(WellKnown::SystemDict);
    for (const auto& theAlias : kEncodingAliases) {
        PSObject theVector;
        // A vector that systemdict lacks gets no alias, and the loop goes on with the next.
        if (theSystem.dictGet(name(theAlias[1]), theVector) == PSError::noerror)
            theSystem.dictPut(mContext, name(theAlias[0]), theVector);
    }
}

bool ResourceManager::lookupCategory(const PSObject& inCategory, PSObject& outImpl) {
    if (!openMap() || mCategories.isNull()) return false;
    // An entry that is no dictionary ends the search here; the local instances are not asked.
    if (mCategories.dictGet(inCategory, outImpl) == PSError::noerror) return outImpl.type() == OT_DICT;
    // Categories defined in local VM sit only among Category's local instances.
    PSObject theCategoryImpl;
    if (mCategories.dictGet(name("Category"), theCategoryImpl) != PSError::noerror) return false;
    return findResourceInstance(theCategoryImpl, inCategory, outImpl) && outImpl.type() == OT_DICT;
}

bool ResourceManager::findResourceInstance(const PSObject& inImpl, const PSObject& inKey, PSObject& outValue) {
    if (inImpl.type() != OT_DICT) return false;
    // Local comes first, so a local instance hides a global one with the same key.
    // defineResourceInstance puts a global instance into both; when a restore undoes the local
    // put, the global entry still answers.
    for (const char* theEntry : {"LocalResInstances", "GlobalResInstances"}) {
        PSObject theInstances;
        if (inImpl.dictGet(name(theEntry), theInstances) != PSError::noerror || theInstances.type() != OT_DICT) continue;
        if (theInstances.dictGet(inKey, outValue) == PSError::noerror) return true;
    }
    return false;
}

// The map decides first. For key Foo of ProcSet, the line ProcSet Foo foo.ps init gives the file
// foo.ps and the prelude init; without a line the key is the file name and the prelude is empty.
// The file is then looked for as named and, failing that, in a folder called after the category,
// here ProcSet/foo.ps or ProcSet/Foo.
bool ResourceManager::resourceFileFor(const PSObject& inImpl, const PSObject& inKey, std::string* outPrelude,
                                      std::string* outFile) {
    std::string theCategory, theKey;
    if (!categoryText(inImpl, theCategory) || !keyText(inKey, theKey)) return false;
    MapLine theLine;
    const int theCount = findMapLine(theKey, theCategory, theLine);
    // A key that serves as a file name must pass the plain-name test; a file the map names may lie
    // in a folder.
    if (theCount == 0 && !isPlainFileName(theKey)) return false;
    const std::string theFile = theCount > 0 ? std::string(theLine.words[2]) : theKey;
    if (outPrelude) outPrelude->assign(theCount >= 4 ? theLine.words[3] : std::string_view());
    // This is the name without the category folder, since openResourceFile goes through the same
    // two places itself. Both outputs are set even when neither place has the file.
    if (outFile) *outFile = theFile;
    if (resourceFileExists(mContext, theFile, theCategory.c_str())) return true;
    return isPlainFileName(theCategory) && resourceFileExists(mContext, theCategory + "/" + theFile, theCategory.c_str());
}

CPSStream* ResourceManager::openResourceFile(const PSObject& inImpl, const PSObject& inKey, std::string& outPrelude) {
    std::string theFile;
    if (!resourceFileFor(inImpl, inKey, &outPrelude, &theFile)) return nullptr;
    std::string theCategory;
    categoryText(inImpl, theCategory);
    // Keeps the order in which resourceFileFor tested the two places; a change to one needs the
    // same change in the other.
    if (CPSStream* theStream = openResourceStream(mContext, theFile, theCategory.c_str())) return theStream;
    if (!isPlainFileName(theCategory)) return nullptr;
    return openResourceStream(mContext, theCategory + "/" + theFile, theCategory.c_str());
}

// Takes over the stream: it is closed here when the load is refused and by LoadState otherwise, so
// callers need not close it.
bool ResourceManager::execResourceFile(std::string_view inPrelude, CPSStream& ioStream, const PSObject* inRequestedFont) {
    if (mLoadDepth >= kMaxLoadDepth) {
        ioStream.close();
        return false;
    }
    // Whatever way the run ends (an error past every stopped included), the modes come back.
    struct LoadState {
        ResourceManager& manager;
        CPSStream& stream;
        PSObject requested;
        AllocationScope mode;
        // Built with false, so capturing is off during the run; its destructor brings back the
        // outer setting.
        FontCapture definesFonts;
        // This body runs before the members are destroyed, so the stream is closed while the mode
        // is still the one set for the run; mode and capture switch back after it.
        ~LoadState() {
            --manager.mLoadDepth;
            manager.mRequestedFont = requested;
            stream.close();
        }
    } theState{*this, ioStream, mRequestedFont, {mContext, true}, FontCapture(*this, false)};
    // Raised once theState exists, whose destructor takes it down again. With kMaxLoadDepth at 8,
    // eight files may be nested and the ninth is refused.
    ++mLoadDepth;
    // Set to null when no font was asked for, so that a nested load does not inherit the key of
    // the outer request.
    mRequestedFont = inRequestedFont ? *inRequestedFont : PSObject();
    Interpreter& theInterp = mContext.interpreter();
    // The stream is a root from here: the prelude runs the loop, whose collections would free it.
    const PSObject theToken = PSObject::makeToken(&ioStream);
    const RootGuard theGuard(mContext, &theToken, 1);
    if (!inPrelude.empty()) {
        PSObject thePrelude = PSObject::newStringFrom(mContext, inPrelude.data(), static_cast<int32_t>(inPrelude.size()));
        thePrelude.setExec(true);
        const RootGuard thePreludeGuard(mContext, &thePrelude, 1);
        // A prelude that stops ends the load: the file itself is not run, and theState still
        // closes it.
        if (!theInterp.executeStopped(thePrelude)) return false;
    }
    return theInterp.executeStopped(theToken);
}

ResourceStatus ResourceManager::findOrLoadResource(const PSObject& inImpl, const PSObject& inKey, PSObject& outValue) {
    if (findResourceInstance(inImpl, inKey, outValue)) return ResourceStatus::InVM;
    // Running the file can start collections, so the implementation and the key are rooted here,
    // and the lookup after the run uses these copies.
    const PSObject theObjects[2] = {inImpl, inKey};
    const RootGuard theGuard(mContext, theObjects, 2);
    std::string thePrelude;
    CPSStream* theStream = openResourceFile(inImpl, inKey, thePrelude);
    if (!theStream) return ResourceStatus::Absent;
    std::string theCategory;
    const bool theFont = categoryText(inImpl, theCategory) && theCategory == "Font";
    // The outcome of the run does not decide the answer: a file that stops after defining the
    // instance still gives InVM, and a load refused for its depth gives InFile.
    execResourceFile(thePrelude, *theStream, theFont ? &theObjects[1] : nullptr);
    if (findResourceInstance(theObjects[0], theObjects[1], outValue)) return ResourceStatus::InVM;
    return ResourceStatus::InFile;
}

PSError ResourceManager::initCategoryInstances(PSObject& ioImpl, const PSObject& inName) {
    if (ioImpl.type() != OT_DICT) return PSError::typecheck;
    // The whole list is tested before the first put, so a dictionary refused for a missing
    // procedure is left unchanged.
    for (const char* theProcedure : kRequiredProcedures) {
        PSObject theValue;
        if (ioImpl.dictGet(name(theProcedure), theValue) != PSError::noerror) return PSError::undefined;
    }
    // New instance dictionaries replace whatever the given dictionary held under these two names.
    ioImpl.dictPut(mContext, name("GlobalResInstances"), newDict(6, true, nullptr));
    ioImpl.dictPut(mContext, name("LocalResInstances"), newDict(10, false, nullptr));
    ioImpl.dictPut(mContext, name("Category"), inName);
    return PSError::noerror;
}

PSError ResourceManager::defineResourceInstance(const PSObject& inCategoryName, PSObject& ioImpl, const PSObject& inKey,
                                                const PSObject& inInstance) {
    const PSObject theKey = inKey.type() == OT_STRING ? PSObject::nameFromString(mContext, inKey) : inKey;
    // Catches a null key as well as a string that gave no name.
    if (theKey.isNull()) return PSError::typecheck;
    // In global VM mode an instance must be global too: a global definition outlives every restore.
    const ObjType theType = inInstance.type();
    const bool theComposite = theType == OT_STRING || theType == OT_ARRAY || theType == OT_PACKEDARRAY || theType == OT_DICT;
    if (mContext.globalAllocation() && theComposite && !inInstance.isGlobal()) return PSError::invalidaccess;
    std::string theCategory;
    if (keyText(inCategoryName, theCategory) && theCategory == "Category") {
        // The copy refers to the same dictionary as inInstance, so the entries put through it show
        // in the instance stored below.
        PSObject theNew = inInstance;
        MV_TRY(initCategoryInstances(theNew, theKey));
    }
    PSObject theGlobal;
    if (ioImpl.dictGet(name("GlobalResInstances"), theGlobal) != PSError::noerror || theGlobal.type() != OT_DICT) {
        theGlobal = newDict(10, true, nullptr);
        ioImpl.dictPut(mContext, name("GlobalResInstances"), theGlobal);
    }
    // Simple objects belong to no VM: the allocation mode decides for them.
    if (inInstance.isGlobal() || (!theComposite && mContext.globalAllocation())) {
        // The code goes on to the local put as well. Example: the integer 5 defined in global mode
        // lands in both dictionaries, in local mode in LocalResInstances alone. An error here
        // returns before the local put.
        MV_TRY(theGlobal.dictPut(mContext, theKey, inInstance));
    }
    PSObject theLocal;
    if (ioImpl.dictGet(name("LocalResInstances"), theLocal) != PSError::noerror || theLocal.type() != OT_DICT) {
        theLocal = newDict(10, false, nullptr);
        ioImpl.dictPut(mContext, name("LocalResInstances"), theLocal);
    }
    return theLocal.dictPut(mContext, theKey, inInstance);
}

// Example: key K in a category C that is not in the directory. The call repeats itself with C as
// the key and Category as the category, whose FindResource may load C; then C is looked up again
// and its own FindResource runs on K.
PSError ResourceManager::findCategoryResource(const PSObject& inKey, const PSObject& inCategory, PSObject& outValue,
                                              bool inSecondTry) {
    PSObject theCategory = inCategory;
    if (theCategory.type() == OT_STRING) theCategory = PSObject::nameFromString(mContext, theCategory);
    if (theCategory.type() != OT_NAME) return PSError::typecheck;
    const PSObject theObjects[2] = {inKey, theCategory};
    const RootGuard theGuard(mContext, theObjects, 2);
    PSObject theImpl;
    if (!lookupCategory(theCategory, theImpl)) {
        // Ends the recursion after one step: when Category itself cannot be found, as without a
        // map, a further try would make the same call without end.
        if (inSecondTry) {
            mContext.message("Could not get resource Category\n");
            return PSError::undefined;
        }
        PSObject theLoaded;
        MV_TRY(findCategoryResource(theCategory, name("Category"), theLoaded, true));
        // theLoaded is not used. The implementation is taken from the directory, so a load that
        // did not define the category there ends in undefined.
        if (!lookupCategory(theCategory, theImpl)) return PSError::undefined;
    }
    PSObject theProcedure;
    if (theImpl.dictGet(name("FindResource"), theProcedure) != PSError::noerror) {
        mContext.message("Could not retrieve resource operator\n");
        return PSError::undefined;
    }
    Interpreter& theInterp = mContext.interpreter();
    ObjStack& theOperands = theInterp.operands();
    const int32_t theDepth = theOperands.depth();
    if (!theOperands.push(theObjects[0])) return PSError::stackoverflow;
    const bool theRan = theInterp.executeStopped(theProcedure, &theImpl);
    // Example: with 3 operands at the start the key makes 4. The procedure must take the key and
    // leave the instance, so the depth is 4 again, theDepth + 1; another count is no answer.
    if (theRan && theOperands.depth() == theDepth + 1) {
        outValue = theOperands.top();
        theOperands.pop();
        return PSError::noerror;
    }
    // Clears what lies above the starting depth, the key included if the procedure left it there.
    if (theOperands.depth() > theDepth) theOperands.pop(theOperands.depth() - theDepth);
    // A run that ended normally but left the wrong number of operands gives invalidcontext; one
    // that was stopped gives undefinedresource, whatever error stopped it.
    return theRan ? PSError::invalidcontext : PSError::undefinedresource;
}

bool ResourceManager::includeFromComment(std::string_view inLine) {
    constexpr std::string_view kPrefix = "%IncludeResource: ";
    // substr clips at the end of the line, so a line shorter than the prefix compares unequal and
    // needs no length test.
    if (inLine.substr(0, kPrefix.size()) != kPrefix) return false;
    std::vector<std::string_view> theWords;
    splitMapLine(inLine.substr(kPrefix.size()), theWords, 4);
    // Needs at least procset, a name and one more word, as in procset Foo 1.0. The comment writes
    // procset in lower case, while the map and the findresource call use ProcSet.
    if (theWords.size() <= 2 || theWords[0] != "procset") return false;
    MapLine theLine;
    // A name without a map line is turned away here, before anything is queued for the job.
    if (findMapLine(theWords[1], "ProcSet", theLine) == 0) return false;
    // Loaded as findresource loads it (the map line's prelude, global VM), and only once: a procedure
    // set's file may take its name from the operand stack. The name goes as a hex string, whatever it holds.
    static constexpr char kHex[] = "0123456789abcdef";
    // For the name Ab the program reads <4162> cvn /ProcSet findresource pop. Written in hex, a
    // blank, slash or parenthesis in the name cannot end the string early or change the program.
    std::string theProgram = "<";
    for (const char c : theWords[1]) {
        // The cast comes before the shift: a negative char shifted right would give a negative
        // index into kHex.
        theProgram += kHex[static_cast<uint8_t>(c) >> 4];
        theProgram += kHex[static_cast<uint8_t>(c) & 15];
    }
    theProgram += "> cvn /ProcSet findresource pop\n";
    mContext.pendingIncludes().push_back(new OwnedTextSource(mContext, theProgram, ExtLink::Yes));
    return true;
}
