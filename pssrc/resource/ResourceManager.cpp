#include "pssrc/resource/ResourceManager.h"

#include "pssrc/core/CPSStream.h"
#include "pssrc/resource/ResourceFiles.h"

namespace {

bool separates(unsigned char inByte) { return inByte <= ' ' || inByte == 0x7F; }

// The first words of the lines the font finder reads.
bool isFontLine(const MapLine& inLine) {
    const std::vector<std::string_view>& theWords = inLine.words;
    if (theWords.empty()) return false;
    if (theWords[0] == "FontSub" || theWords[0] == "DefaultFontFamily" || theWords[0] == "FontSet") return theWords.size() == 2;
    return theWords.size() >= 3 && theWords[0] == "Folder" && theWords[1] == "Font";
}

}  // namespace

void splitMapLine(std::string_view inLine, std::vector<std::string_view>& outWords, size_t inMax) {
    outWords.clear();
    size_t i = 0;
    while (outWords.size() < inMax) {
        while (i < inLine.size() && separates(static_cast<unsigned char>(inLine[i]))) ++i;
        if (i >= inLine.size()) break;
        if (inLine[i] == '"') {
            const size_t theEnd = inLine.find('"', i + 1);
            const size_t theStop = theEnd == std::string_view::npos ? inLine.size() : theEnd;
            outWords.push_back(inLine.substr(i + 1, theStop - i - 1));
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

ResourceManager::ResourceManager(PSContext& ioContext)
    : mContext(ioContext), mRootGuard(ioContext, static_cast<const RootHolder&>(*this)), mMapName("resource.map") {}

ResourceManager::~ResourceManager() = default;

void ResourceManager::markRoots(PSContext& ioContext) const {
    mRoot.mark(ioContext, 0);
    mCategories.mark(ioContext, 0);
    mFontSets.mark(ioContext, 0);
    mRequestedFont.mark(ioContext, 0);
}

void ResourceManager::setFontHooks(const FontResourceHooks* inHooks) {
    mFontHooks = inHooks;
    replayFontLines();
}

void ResourceManager::replayFontLines() {
    if (!mFontHooks || !mFontHooks->mapLine) return;
    for (const MapLine& theLine : mLines) {
        if (isFontLine(theLine)) mFontHooks->mapLine(mContext, theLine.words);
    }
}

bool ResourceManager::readMap() {
    CPSStream* theStream = openResourceStream(mContext, mMapName, nullptr);
    if (!theStream) return false;
    std::string theText;
    uint8_t theBuffer[4096];
    bool theFits = true;
    for (;;) {
        const size_t theCount = theStream->readBytes(theBuffer, sizeof theBuffer);
        if (theCount == 0) break;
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
    const std::string_view theMap(mMapText);
    for (size_t theStart = 0; theStart < theMap.size();) {
        size_t theEnd = theMap.find('\n', theStart);
        if (theEnd == std::string_view::npos) theEnd = theMap.size();
        std::string_view theLine = theMap.substr(theStart, theEnd - theStart);
        theStart = theEnd + 1;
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
    if (!readMap()) return false;
    mMapRead = true;
    defineCategories();
    replayFontLines();
    return true;
}

int ResourceManager::findMapLine(std::string_view inInstance, std::string_view inCategory, MapLine& outLine,
                                 int inCategoryAt, int inInstanceAt) {
    if (!openMap()) {
        mContext.interpreter().setErrorText("Could not open resource file " + mMapName + "\n");
        return 0;
    }
    const size_t theCategoryAt = static_cast<size_t>(inCategoryAt), theInstanceAt = static_cast<size_t>(inInstanceAt);
    for (const MapLine& theLine : mLines) {
        const size_t theCount = theLine.words.size();
        if (theCount <= 2 || theCategoryAt >= theCount || theInstanceAt >= theCount) continue;
        if (theLine.words[theCategoryAt] == inCategory && theLine.words[theInstanceAt] == inInstance) {
            outLine = theLine;
            return static_cast<int>(theCount);
        }
    }
    return 0;
}

void ResourceManager::defineCategories() {}
