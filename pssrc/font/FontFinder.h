// Where fonts not yet in VM come from. The finder lists every face available to the interpreter: the
// host's embedded "Font" files, then the files of the font folders (the map's "Folder Font" lines,
// each folder by itself, then the system font folder with its subfolders, always last), each face
// described by the font information cache. A face is loaded on demand: a Type 1 file runs as
// PostScript and defines the font; TrueType and OpenType faces become Type 42 fonts drawn by FreeType.
// The substitution list (the map's FontSub file: requested name, substitute name, encoding name)
// names stand-ins, and when nothing matches by name the closest face is chosen: PostScript requests by
// keywords of the name, PDF requests (with a font descriptor) by a similarity score. The map's FontSet
// files list CFF font files (a file and a set name each line): every font of such a set is a face of
// its own, first in the list, named from the file's header and Name INDEX alone; the file is read whole
// when the set is first needed, and the set is then a FontSet resource of its fonts.
//
// Owned by the context's font state; the face list is built at the first lookup that needs it, the
// substitution list is read at the first lookup of a substitute. One thread, as its context.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pssrc/core/PSObject.h"
#include "pssrc/font/FontInfoCache.h"

class CFFFontSet;
class PSContext;

// The script of a CID-keyed request.
enum class RequestScript : int { None = 0, Japanese = 1, SimplifiedChinese = 2, TraditionalChinese = 3, Korean = 4, Unicode = 5 };

class FontFinder {
public:
    // Subfolders of the system font folder are walked this deep, and no more files than this are looked at.
    static constexpr int kMaxFolderDepth = 8;
    static constexpr size_t kMaxFiles = 20000;

    // A CFF file a FontSet file lists, under its set's name. Its fonts are faces from the file's header
    // and Name INDEX alone; the file is read whole when the set is first needed.
    struct ListedSet {
        std::string file;
        std::string name;
        std::shared_ptr<const CFFFontSet> set;  // null until first needed
        std::vector<std::string> fontKeys;      // per font of the set, its key in the registered set (empty: broken)
        bool registered = false;                // entered into the FontSet category as its fonts
        bool registering = false;               // its fonts are being made (their PostScript may ask for the set)
    };
    // A face of the list.
    struct Face {
        FontInfoRecord record;
        ListedSet* listedSet = nullptr;  // a FontSet file's font: its set (the record's face index in it)
        const std::string& name() const { return record.info.fontName; }
    };
    // One line of the substitution list.
    struct Substitute {
        std::string requested;
        std::string substitute;
        std::string encoding;  // empty when the line named none
        const Face* resolved = nullptr;
    };

    explicit FontFinder(PSContext& ioContext);
    ~FontFinder();
    FontFinder(const FontFinder&) = delete;
    FontFinder& operator=(const FontFinder&) = delete;

    // A line of the resource map meant for the finder, split into words: "FontSub file",
    // "DefaultFontFamily name", "FontSet file" and "Folder Font folder" (names cut to 99 characters).
    void readMapLine(const std::vector<std::string_view>& inWords);
    const std::string& defaultFamily() const { return mDefaultFamily; }
    // A font folder: an absolute path as it is, a relative one as found along the search list (never
    // in the working folder).
    void addFolder(std::string_view inFolder);
    // The system font folder walked last (the default is the system's own); tests point it elsewhere.
    void setSystemFolder(std::string inFolder) { mSystemFolder = std::move(inFolder); }
    // The cache file's folder (the host's setting; empty: the default) and name.
    void setCacheFile(std::string inFolder, std::string inName);
    // The path of the cache file the list is built with (empty when no folder will do).
    std::string cacheFilePath() const;

    // The face with exactly this name (case-sensitive), or null.
    const Face* findFont(std::string_view inName);
    // The substitution entry for the name (the first line that requests it), its stand-in resolved
    // when that face is in the list; null when no line requests the name.
    const Substitute* findSubstitute(std::string_view inName);
    // The closest face to a request (announced with "Substituting font %s for %s"), or null. In
    // PostScript mode the name's keywords rank the faces and the substitution list; in PDF mode the
    // description's similarity score ranks the faces.
    const Face* substitute(RequestScript inScript, const FontNameInfo& inRequest);
    // The faces' names, in list order, each once.
    std::vector<std::string> faceNames();
    // How many faces the cache could not answer (FreeType opened them) while the list was built.
    int facesOpened() const { return mFacesOpened; }

    // Defines the face as a font under the key: noerror with the font dictionary, else invalidfont.
    PSError load(const Face& inFace, std::string_view inKey, PSObject& outFont);

    // Lists the map's FontSet files once: their fonts become faces (first in the list) and each set's
    // name enters the FontSet category with its file's name as its value, until the set is loaded.
    void listFontSets();
    // The listed set of the name, loaded and registered in the FontSet category: a dictionary (global
    // VM) of its fonts by FontName. noerror with it; undefined when no set of the name is listed;
    // invalidfont when its file cannot be read or is no font set.
    PSError loadFontSet(std::string_view inName, PSObject& outSet);

private:
    void buildFontList();
    void walkFolder(const std::string& inFolder, int inDepth, FontInfoFile& ioCache);
    void addFaces(const std::string& inPath, FontInfoFile& ioCache);
    void readFontSub();
    // The fonts of the CFF files a FontSet file lists, appended as faces.
    void addFontSetFile(const std::string& inName);
    // The font names of a listed CFF file, read from its header and Name INDEX: false when it cannot be
    // opened or is no font set.
    bool readSetNames(const std::string& inFile, std::vector<std::string>& outNames);
    // Reads the set's file whole and enters the set into the FontSet category (once).
    PSError registerSet(ListedSet& ioSet, PSObject& outSet);
    // Defines the font dictionary as definefont does, under the key: the font defined, or invalidfont.
    PSError defineFont(std::string_view inKey, const PSObject& inFont, PSObject& outFont);
    // A TrueType or OpenType face (a file, or data the host embedded) as a Type 42 font, defined under the key.
    PSError loadSfnt(const Face& inFace, std::string_view inKey, PSObject& outFont);
    // The face a substitution line resolves to (resolved now when it can be).
    const Face* resolve(Substitute& ioEntry);

    PSContext& mContext;
    bool mListed = false;
    bool mSubRead = false;
    std::vector<std::unique_ptr<Face>> mFaces;
    std::vector<Substitute> mSubstitutes;
    std::vector<std::string> mFolders;
    std::vector<std::string> mWalked;  // the files seen, so the system folder's walk does not repeat them
    std::string mSystemFolder;
    std::string mCacheFolder;
    std::string mCacheName = "QPS_fontinfo.dat";
    std::string mFontSubFile;
    std::string mDefaultFamily;
    std::vector<std::string> mFontSetFiles;
    std::vector<std::unique_ptr<ListedSet>> mListedSets;
    bool mSetsListed = false;
    int mFacesOpened = 0;
};

// Keyword matching of a PostScript request: the face list's (or substitution list's) best name for
// the requested name, lower scores better; exposed for the finder's tests.
int32_t keywordScore(std::string_view inCandidate, std::string_view inRequest, bool inFixedPitch);
// The PDF similarity of a candidate to a request, higher better.
int32_t similarityScore(const FontNameInfo& inCandidate, RequestScript inScript, const FontNameInfo& inRequest);
// The weight class a font name suggests (800 "ExtraBold"/"Heavy"/"Black", 700 "Bold"/"Sb"/",bold",
// 200 "ExtraLight", 300 "Light"/",light", else 400).
int32_t weightFromName(std::string_view inName);
// The script a CID system's ordering names (case-insensitive).
RequestScript cidOrdering(std::string_view inOrdering);

// The lookup order of findfont: the face of the name, else the name's substitute, else the closest
// face to the name. noerror with the font defined under the name, invalidfont when nothing stands
// for it.
PSError findFontByName(PSContext& ioContext, std::string_view inName, PSObject& outFont);
