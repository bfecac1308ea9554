// Where fonts not yet in VM come from: the Type 1 faces fontconfig lists under the font folder (each by
// its PostScript name) and the substitution list (FontSub lines: requested name, substitute name,
// encoding name). A face is loaded by running its file as PostScript, which defines the font.
//
// Owned by the context's font state; the face list is made on first use. One thread, as its context.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "pssrc/core/PSObject.h"

class PSContext;

class FontFinder {
public:
    // One substitution: the requested name and what stands for it.
    struct Substitute {
        std::string requested;
        std::string substitute;
        std::string encoding;  // empty when the line named none
    };

    // The file of the face with exactly this PostScript name, or null.
    const std::string* findFont(std::string_view inName);
    // The first substitution entry for the name, or null.
    const Substitute* findSubstitute(std::string_view inName);
    // Reads substitution lines from text (the FontSub file's form: quoted words, one entry a line).
    void addSubstitutes(std::string_view inText);
    // Every face's PostScript name.
    std::vector<std::string> faceNames();

private:
    void listFaces();

    bool mListed = false;
    std::map<std::string, std::string, std::less<>> mFaces;  // PostScript name -> file
    std::vector<Substitute> mSubstitutes;
};

// Runs a Type 1 font file (PFA, or PFB through the PFBDecode filter) as a resource file: the font it
// defines takes the key as its name. noerror with the font dictionary, else invalidfont.
PSError loadFontFile(PSContext& ioContext, const std::string& inPath, std::string_view inKey, PSObject& outFont);
// The lookup order of findfont: a face by name, else the name's substitute, loaded. noerror with the
// font, invalidfont when nothing stands for the name.
PSError findFontByName(PSContext& ioContext, std::string_view inName, PSObject& outFont);
