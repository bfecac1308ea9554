// The resource categories of a context and the resource map that tells where external instances live.
//
// Owned by its context (built on first use, destroyed with it). The categories live in global VM under
// the resource root; they exist once the map has been opened, which is tried again at each need until
// it succeeds (a map found only among the host's embedded files opens once they are added). The map
// is read once and kept as text. One thread at a time, as the context.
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

class QPS_EXPORT ResourceManager final : public ContextPart, private RootHolder {
public:
    // Map lines longer than this are passed over; names and keys longer than this are never found.
    static constexpr size_t kMaxLine = 1000;
    // A map larger than this is not read (the context's error text says so).
    static constexpr size_t kMaxMapSize = 4u << 20;
    // Resource files loading one another nest at most this deep (limitcheck past it).
    static constexpr int kMaxLoadDepth = 8;

    // The context's manager, built (and the map tried) on first use.
    static ResourceManager& of(PSContext& ioContext);
    explicit ResourceManager(PSContext& ioContext);
    ~ResourceManager() override;

    // --- the font layer ---------------------------------------------------------------------
    // Installs the font layer's services (null removes them); map lines for the font finder already
    // read are handed over at once.
    void setFontHooks(const FontResourceHooks* inHooks);
    const FontResourceHooks* fontHooks() const { return mFontHooks; }
    // The FontSet category's instances (a global dictionary the font layer fills); null before the
    // categories exist.
    PSObject fontSets() const { return mFontSets; }
    // While a resource file runs for a Font instance: the requested key (a font defined then takes
    // it as its FontName); null otherwise.
    const PSObject* requestedFont() const { return mRequestedFont.isNull() ? nullptr : &mRequestedFont; }

    // --- the map ----------------------------------------------------------------------------
    // Opens the map on first need and defines the categories then; false while it cannot be opened.
    bool openMap();
    // The first line with more than two words whose word inCategoryAt is inCategory and word
    // inInstanceAt is inInstance: its word count (0 when none or no map).
    int findMapLine(std::string_view inInstance, std::string_view inCategory, MapLine& outLine,
                    int inCategoryAt = 0, int inInstanceAt = 1);
    // Every line of the map, split (for enumerations).
    const std::vector<MapLine>& mapLines() const { return mLines; }
    // The map's name (the "resourcefile" option, else "resource.map").
    const std::string& mapName() const { return mMapName; }

    // The Category dictionary (null before the map opened).
    PSObject categories() const { return mCategories; }

    // Whether a resource file is being run (and how deeply nested).
    int loadDepth() const { return mLoadDepth; }

private:
    friend class ResourceLoad;
    void markRoots(PSContext& ioContext) const override;
    bool readMap();
    void defineCategories();
    void replayFontLines();

    PSContext& mContext;
    RootGuard mRootGuard;
    std::string mMapName;
    std::string mMapText;  // the map as read; mLines view into it
    std::vector<MapLine> mLines;
    bool mMapRead = false;
    const FontResourceHooks* mFontHooks = nullptr;
    PSObject mRoot;            // the resource root (capacity 10)
    PSObject mCategories;      // its Category entry
    PSObject mFontSets;        // the FontSet category's instances
    PSObject mRequestedFont;   // see requestedFont
    int mLoadDepth = 0;
};

// Splits a map line in place into at most inMax words: words are separated by control characters,
// the blank and DEL; a word that begins with a double quote runs to the next one (without the quotes;
// it may be empty) or, unterminated, to the end of the line.
void splitMapLine(std::string_view inLine, std::vector<std::string_view>& outWords, size_t inMax);
