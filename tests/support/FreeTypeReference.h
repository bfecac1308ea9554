// FreeType's own measure of a font, for the text tests: the file fontconfig picks for a pattern, and the
// unhinted advances and Windows metrics of that file at a pixel size. Header-only: only the test programs
// that link FreeType and fontconfig include it.
#pragma once

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace mvtest {

// The file fontconfig gives for a pattern such as "DejaVu Serif:bold"; empty when none.
inline std::string FontFile(const char* inPattern) {
    FcPattern* thePattern = FcNameParse(reinterpret_cast<const FcChar8*>(inPattern));
    FcConfigSubstitute(nullptr, thePattern, FcMatchPattern);
    FcDefaultSubstitute(thePattern);
    FcResult theResult;
    FcPattern* theMatch = FcFontMatch(nullptr, thePattern, &theResult);
    FcChar8* theFile = nullptr;
    std::string thePath;
    if (theMatch && FcPatternGetString(theMatch, FC_FILE, 0, &theFile) == FcResultMatch)
        thePath = reinterpret_cast<const char*>(theFile);
    if (theMatch) FcPatternDestroy(theMatch);
    FcPatternDestroy(thePattern);
    return thePath;
}

class FreeTypeReference {
public:
    FreeTypeReference(const std::string& inFile, int32_t inPixels) : mPixels(inPixels) {
        FT_Init_FreeType(&mLibrary);
        if (FT_New_Face(mLibrary, inFile.c_str(), 0, &mFace) != 0) mFace = nullptr;
        if (mFace) FT_Set_Pixel_Sizes(mFace, 0, FT_UInt(inPixels));
    }
    ~FreeTypeReference() {
        if (mFace) FT_Done_Face(mFace);
        FT_Done_FreeType(mLibrary);
    }
    FreeTypeReference(const FreeTypeReference&) = delete;
    FreeTypeReference& operator=(const FreeTypeReference&) = delete;

    bool Valid() const { return mFace != nullptr; }
    FT_Face Face() const { return mFace; }
    // The unhinted advance of a character, rounded to whole pixels.
    int32_t Advance(char16_t inChar) const {
        FT_Load_Char(mFace, inChar, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
        return int32_t(std::lround(mFace->glyph->advance.x / 64.0));
    }
    int32_t Advance(std::u16string_view inText) const {
        int32_t theSum = 0;
        for (char16_t c : inText) theSum += Advance(c);
        return theSum;
    }
    // The Windows ascent and descent (OS/2 table) at the pixel size, rounded.
    int32_t Ascent() const { return Scaled(static_cast<TT_OS2*>(FT_Get_Sfnt_Table(mFace, FT_SFNT_OS2))->usWinAscent); }
    int32_t Descent() const { return Scaled(static_cast<TT_OS2*>(FT_Get_Sfnt_Table(mFace, FT_SFNT_OS2))->usWinDescent); }

private:
    int32_t Scaled(double inUnits) const { return int32_t(std::lround(inUnits * mPixels / mFace->units_per_EM)); }

    FT_Library mLibrary = nullptr;
    FT_Face mFace = nullptr;
    int32_t mPixels;
};

}  // namespace mvtest
