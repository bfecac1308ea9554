// The resource categories of a context and the resource map that tells where external instances live.
//
// Owned by its context (built on first use, destroyed with it). The categories live in global VM under
// the resource root; they exist once the map has been opened, which is tried again at each need until
// it succeeds (a map found only among the host's embedded files opens once they are added). The map
// is read once and kept as text. One thread at a time, as the context.
//
// Local instance dictionaries are made at save level 0 of the local VM, whatever saves are open: a
// category's implementation dictionary outlives every restore, so what it holds must too (a local
// instance put into one is undone by restore as any other put).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/resource/FontResourceHooks.h"

class CPSStream;

// One line of the map split into words (at most kMaxWords; the rest of a longer line is ignored).
struct MapLine {
    static constexpr int kMaxWords = 20;
    std::vector<std::string_view> words;
};

// The kinds of category implementation, as the procedure records' flags name them.
enum ResourceKind : uint32_t {
    kResFixed = 0x20,     // built-in instances only
    kResGeneric = 0x40,   // Category, Generic and the categories made from Generic
    kResFont = 0x80,
    kResFontSet = 0x2000,
    kResIdiomSet = 0x4000,
};

// Where an instance was found (the status lookup's answers).
enum class ResourceStatus { Absent = -1, InVM = 1, InFile = 2 };

class ResourceManager final : public ContextPart, private RootHolder {
public:
    // Map lines this long or longer are passed over; keys this long or longer are never found.
    static constexpr size_t kMaxLine = 1000;
    // A map larger than this is not read.
    static constexpr size_t kMaxMapSize = 4u << 20;
    // Resource files that load one another nest at most this deep; deeper loads fail.
    static constexpr int kMaxLoadDepth = 8;
    // Texts in messages are cut to this many characters.
    static constexpr size_t kMessageCut = 100;

    // The context's manager, built on first use (the map is opened at the first need of it).
    static ResourceManager& of(PSContext& ioContext);
    explicit ResourceManager(PSContext& ioContext);
    ~ResourceManager() override;

    // --- the font layer ---------------------------------------------------------------------
    // Installs the font layer's services (null removes them); map lines for the font finder already
    // read are handed over at once.
    void setFontHooks(const FontResourceHooks* inHooks);
    const FontResourceHooks* fontHooks() const { return mFontHooks; }
    // The FontSet category's global instances (the font layer lists and loads the sets the map names
    // there); null before the categories exist. Sets a job makes in local VM are its local instances.
    const PSObject& fontSets() const { return mFontSets; }
    // While a resource file runs for a Font instance: the requested key (a font defined then takes
    // it as its FontName); null otherwise.
    const PSObject* requestedFont() const { return mRequestedFont.isNull() ? nullptr : &mRequestedFont; }
    // While a document's font program runs (a PDF FontFile), the Font definition it makes is checked
    // as definefont checks it and kept as the captured font instead of being defined: the document's
    // fonts stay out of FontDirectory, so that one program's "already loaded" test (a save whose
    // restore discards the new font) cannot take the next subset of the same face. The program runs
    // under eexec with systemdict on top, so no definition of its own dictionaries can catch it.
    // A font a request loads meanwhile (findfont, a resource file) is defined as usual.
    class FontCapture {
    public:
        explicit FontCapture(ResourceManager& ioManager, bool inOn = true)
            : mManager(ioManager), mWas(ioManager.mCapturing) {
            mManager.mCapturing = inOn;
            if (inOn) mManager.mCapturedFont = PSObject();
        }
        ~FontCapture() {
            mManager.mCapturing = mWas;
            if (!mWas) mManager.mCapturedFont = PSObject();
        }
        FontCapture(const FontCapture&) = delete;
        FontCapture& operator=(const FontCapture&) = delete;
        // The font defined since the capture began, or null (also when a restore of the program's
        // own has taken it since).
        PSObject font() const { return mManager.capturedFont(); }

    private:
        ResourceManager& mManager;
        bool mWas;
    };
    bool capturingFonts() const { return mCapturing; }
    void captureFont(const PSObject& inFont);
    // The key and font of the latest Font definition.
    const PSObject& recentFontName() const { return mRecentFontName; }
    const PSObject& recentFont() const { return mRecentFont; }
    void setRecentFont(const PSObject& inKey, const PSObject& inFont) {
        mRecentFontName = inKey;
        mRecentFont = inFont;
    }

    // --- the map ----------------------------------------------------------------------------
    // The map's name: the "resourcefile" option, else "resource.map". Set by the host before the first
    // need of the map.
    void setMapName(std::string inName) { mMapName = std::move(inName); }
    const std::string& mapName() const { return mMapName; }
    // Whether a resource file (a prolog, the map, a resource) of a name both the host's embedded files
    // and the job's search path hold comes from the search path (the start) or from the embedded files
    // (a host drawing documents it does not trust). See ResourceFiles.h.
    enum class Precedence : uint8_t { SearchPathFirst, EmbeddedFirst };
    Precedence precedence() const { return mPrecedence; }
    void setPrecedence(Precedence inPrecedence) { mPrecedence = inPrecedence; }
    // Opens the map on first need and defines the categories then; false while it cannot be opened.
    bool openMap();
    // The first line with more than two words whose word inCategoryAt is inCategory and word
    // inInstanceAt is inInstance: its word count (0 when none). No map: 0, with "Could not open
    // resource file %s" as the context's error text.
    int findMapLine(std::string_view inInstance, std::string_view inCategory, MapLine& outLine,
                    int inCategoryAt = 0, int inInstanceAt = 1);
    // Every line of the map, split.
    const std::vector<MapLine>& mapLines() const { return mLines; }

    // --- categories and instances -----------------------------------------------------------
    // The Category dictionary (null before the map opened).
    const PSObject& categories() const { return mCategories; }
    // The implementation dictionary of a category in the directory, without loading it; false when
    // there is none (or no map).
    bool lookupCategory(const PSObject& inCategory, PSObject& outImpl);
    // An instance in the implementation's LocalResInstances, else its GlobalResInstances.
    bool findResourceInstance(const PSObject& inImpl, const PSObject& inKey, PSObject& outValue);
    // The status lookup: in VM (InVM with the value), else a resource file is run and looked in
    // again; a file that runs without defining the instance answers InFile.
    ResourceStatus findOrLoadResource(const PSObject& inImpl, const PSObject& inKey, PSObject& outValue);
    // Whether a resource file answers the key; with outPrelude, the map line's fourth word.
    bool resourceFileFor(const PSObject& inImpl, const PSObject& inKey, std::string* outPrelude = nullptr,
                         std::string* outFile = nullptr);
    // Defines an instance (a string key becomes a name): into GlobalResInstances when it lives in
    // global VM, always into LocalResInstances (both made when missing); invalidaccess for a local
    // composite instance in global VM mode. Defining into Category
    // prepares the new implementation first (undefined when one of its five procedures is missing).
    PSError defineResourceInstance(const PSObject& inCategoryName, PSObject& ioImpl, const PSObject& inKey,
                                   const PSObject& inInstance);
    // Runs a category's FindResource procedure on the key, loading the category's implementation
    // through the Category category first when it is not in the directory.
    PSError findCategoryResource(const PSObject& inKey, const PSObject& inCategory, PSObject& outValue,
                                 bool inSecondTry = false);

    // Runs a resource file in global VM, the prelude first; false when either fails. With a requested
    // font, a font the file defines takes it as its key and FontName (the font finder loads faces so).
    bool execResourceFile(std::string_view inPrelude, CPSStream& ioStream, const PSObject* inRequestedFont);

    // A comment line (without its first '%') "%IncludeResource: procset <name> <version> ...": when the
    // map has a ProcSet line for the name, finding the resource is queued to run before the next object
    // the job's scanner reads (PSContext::pendingIncludes). false for any other line or when the map
    // names no file.
    bool includeFromComment(std::string_view inLine);

    // --- texts ------------------------------------------------------------------------------
    // A key's text as lookups compare it: a name's or string's bytes, an integer in decimal; false for
    // other objects and for texts of kMaxLine bytes or more.
    static bool keyText(const PSObject& inKey, std::string& outText);
    // The category name of an implementation dictionary (its Category entry) as text.
    bool categoryText(const PSObject& inImpl, std::string& outText);
    // A name object for a text (interned in the context).
    PSObject name(const char* inText);

private:
    void markRoots(PSContext& ioContext) const override;
    bool readMap();
    void defineCategories();
    void replayFontLines();
    // The resource file of the key: its stream (owned by save level 0), the map line's fourth word.
    CPSStream* openResourceFile(const PSObject& inImpl, const PSObject& inKey, std::string& outPrelude);
    // A dictionary in global VM, or in local VM at save level 0.
    PSObject newDict(int32_t inCapacity, bool inGlobal, const char* inTag);
    PSObject makeCategoryImpl(const char* inCategory, const char* inDebugName, uint32_t inKind,
                              const PSObject& inLocal, const PSObject& inGlobal, const char* inInstanceType);
    PSError initCategoryInstances(PSObject& ioImpl, const PSObject& inName);

    PSContext& mContext;
    RootGuard mRootGuard;
    std::string mMapName;
    Precedence mPrecedence = Precedence::SearchPathFirst;
    std::string mMapText;  // the map as read; mLines view into it
    std::vector<MapLine> mLines;
    bool mMapRead = false;
    const FontResourceHooks* mFontHooks = nullptr;
    PSObject mRoot;            // the resource root (capacity 10)
    PSObject mCategories;      // its Category entry
    PSObject mFontSets;        // the FontSet category's global instances
    PSObject mRequestedFont;   // see requestedFont
    // The captured font, or null when a restore has taken it since (FontCapture::font).
    PSObject capturedFont() const;

    bool mCapturing = false;   // see FontCapture
    PSObject mCapturedFont;
    int mCapturedLevel = 0;         // the save level that holds the captured font's storage
    uint32_t mCapturedSaveId = 0;   // and the save that opened it
    PSObject mRecentFontName;
    PSObject mRecentFont;
    int mLoadDepth = 0;
};

// The font layer's services for every context made from now on (the font layer sets them once, when
// the library loads); a context may still install its own with setFontHooks.
QPS_EXPORT void setDefaultFontHooks(const FontResourceHooks* inHooks);

// Splits a map line into at most inMax words: words are separated by control characters, the blank
// and DEL; a word that begins with a double quote runs to the next one (without the quotes; it may be
// empty) or, unterminated, to the end of the line.
void splitMapLine(std::string_view inLine, std::vector<std::string_view>& outWords, size_t inMax);
