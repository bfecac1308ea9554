/*
 * Turns key=value pairs of a parameter string into typed fields of the Params block. Parse in the
 * base class tokenizes the text and hands each pair to SetValue, which looks the key up in one
 * table and runs its rule; the rule converts the text and answers false when it refuses the value.
 * Spellings of the same key share a rule, and flags beside some fields record that the caller gave
 * them. After the pairs, Parse calls ParseModuleOrder to turn the module text into numbers. The
 * constructor fills those numbers and the EPS line width beforehand, so parsed pairs override
 * them.
 */
#include "Utilities/Params/Params.h"

#include "platform/com/Utf16.h"

#include <cmath>
#include <limits>

#include "Utilities/Settings/Settings.h"
#include "Utilities/Params/ValueText.h"

namespace {

// A text field of at most Params::kMaxTextLength characters; a longer value is refused.
bool SetText(std::string& outField, std::string_view inValue) {
    // Checked before the assignment, so a refused value leaves the field as it was. The limit
    // counts bytes, and a value of exactly kMaxTextLength bytes still fits.
    if (inValue.size() > Params::kMaxTextLength) return false;
    outField.assign(inValue);
    return true;
}

// A list of floats of at least inMinimum and at most the list's size.
template <size_t N>
bool ReadFloats(std::string_view inValue, float (&outValues)[N], int32_t inMinimum, int32_t& outCount) {
    // Taking the array by reference keeps its size N known. Callers zero the array first and use
    // outCount to tell a left-out value from a given 0.
    return ParseFloatList(inValue, outValues, outCount) && outCount >= inMinimum;
}

// "antialias": a boolean (true 8, false 0), else a list of text, poly and image.
bool ReadAntialias(std::string_view inValue, int32_t& ioAntialias) {
    int32_t theFlag = 0;
    // The boolean is tried first and replaces the whole setting, so true stores kAntialiasOn and
    // not the bits of the single kinds.
    if (ParseBool(inValue, theFlag)) {
        ioAntialias = theFlag != 0 ? kAntialiasOn : 0;
        return true;
    }
    if (inValue.size() > Params::kMaxTextLength) return false;
    // Gathered aside so that an unknown item refuses the whole list without a half-applied
    // setting: text and image give kAntialiasText | kAntialiasImages, while text and an unknown
    // word leave ioAntialias alone.
    int32_t theBits = 0;
    for (std::string_view theItem : SplitValueList(inValue, kListSeparator, 10)) {
        if (EqualsNoCase(theItem, "text")) theBits |= kAntialiasText;
        else if (EqualsNoCase(theItem, "poly")) theBits |= kAntialiasPolygons;
        else if (EqualsNoCase(theItem, "image")) theBits |= kAntialiasImages;
        else return false;
    }
    // A list that yields no bits is accepted but keeps the former setting; switching antialiasing
    // off takes a false value.
    if (theBits != 0) ioAntialias = theBits;
    return true;
}

using ApplyRule = bool (*)(Params& ioParams, std::string_view inValue, int32_t inComparison);

// One row of the key table. The rules are plain function pointers, so the lambdas in the table
// cannot capture anything and reach the block only through their first argument. Width and height
// are the only keys that use the comparison.
struct KeyRule {
    std::string_view key;
    ApplyRule apply;
};

// Width and height given with a comparison: greater-than makes a minimum, less-than a maximum.
void NoteSide(Params& ioParams, int32_t inComparison, uint16_t inMaximum, uint16_t inMinimum, uint16_t inGiven) {
    uint16_t theFlags = ioParams.mSizeFlags;
    // Both bounds of this side are dropped first, so the last pair decides: width>=100 followed by
    // width=80 leaves no minimum behind.
    theFlags &= static_cast<uint16_t>(~(inMaximum | inMinimum));
    // The comparison is a set of bits, so '>' (4) and '>=' (6) both make a minimum, '<' (1) and
    // '<=' (3) both a maximum, and '=' (2) neither.
    if (inComparison & kCompareGreater) theFlags |= inMinimum;
    else if (inComparison & kCompareLess) theFlags |= inMaximum;
    // Must be tested before the next line sets the same bit, or one side alone would count as a
    // complete size. With width=200 height<=100, the first call only sets the given bits; the
    // second finds them and adds kSizeComplete.
    if (theFlags & kWidthOrHeightGiven) theFlags |= kSizeComplete;
    theFlags |= static_cast<uint16_t>(kWidthOrHeightGiven | inGiven);
    ioParams.mSizeFlags = theFlags;
}

// Rules shared by two spellings of a key.

bool ApplyRect(Params& ioParams, std::string_view inValue, int32_t) {
    // Set before the value is parsed, so the flag says that a rectangle was named. If ParseRect
    // refuses the value, SetValue records the error.
    ioParams.mSizeFlags |= kRectGiven;
    return ParseRect(inValue, ioParams.mRect);
}

bool ApplyPosition(Params& ioParams, std::string_view inValue, int32_t) {
    return ParsePoint(inValue, ioParams.mPosition);
}

// angle[,x,y]: rotated by the angle in degrees about x,y.
bool ApplyRotate(Params& ioParams, std::string_view inValue, int32_t) {
    float theValues[3] = {};
    int32_t theCount = 0;
    if (!ReadFloats(inValue, theValues, 1, theCount)) return false;
    // Values left out stay 0: "90" turns about 0,0 and "90,50,20" about 50,20.
    ioParams.mTransform.RotateAbout(theValues[0], theValues[1], theValues[2]);
    // The number of values decides, not the centre: "90" sets the mark, "90,0,0" does not,
    // although both turn about 0,0.
    if (theCount == 1) ioParams.mRotatedAboutOrigin = 1;
    return true;
}

// sx[,sy[,x,y]]: scaled about x,y; sy defaults to sx.
bool ApplyScale(Params& ioParams, std::string_view inValue, int32_t) {
    float theValues[4] = {};
    int32_t theCount = 0;
    if (!ReadFloats(inValue, theValues, 1, theCount)) return false;
    // The count shows whether sy was given, which a test for zero could not: "2" scales by 2,2 and
    // "2,0.5" by 2,0.5, both about 0,0.
    ioParams.mTransform.ScaleAbout(theValues[0], theCount > 1 ? theValues[1] : theValues[0], theValues[2],
                                   theValues[3]);
    return true;
}

// kx[,ky[,x,y]]: skewed about x,y; ky defaults to kx.
bool ApplySkew(Params& ioParams, std::string_view inValue, int32_t) {
    float theValues[4] = {};
    int32_t theCount = 0;
    if (!ReadFloats(inValue, theValues, 1, theCount)) return false;
    // Defaults as in ApplyScale: "10" skews by 10,10, whereas "10,0" keeps the second angle at 0.
    ioParams.mTransform.SkewAbout(theValues[0], theCount > 1 ? theValues[1] : theValues[0], theValues[2],
                                  theValues[3]);
    return true;
}

bool ApplyPin(Params& ioParams, std::string_view inValue, int32_t) {
    ioParams.mHasPin = 1;
    return ParsePoint(inValue, ioParams.mPin);
}

bool ApplySourceRect(Params& ioParams, std::string_view inValue, int32_t) {
    ioParams.mHasSourceRect = 1;
    return ParseRect(inValue, ioParams.mSourceRect);
}

bool ApplyDrawMode(Params& ioParams, std::string_view inValue, int32_t) {
    return ParseDrawMode(inValue, ioParams.mDrawMode);
}

// The keys in the order in which they are compared.
const KeyRule kKeyRules[] = {
    {"pencolor", [](Params& p, std::string_view v, int32_t) { return ParseColor(v, p.mPenColor); }},
    {"textcolor", [](Params& p, std::string_view v, int32_t) { return ParseColor(v, p.mTextColor); }},
    {"paintcolor", [](Params& p, std::string_view v, int32_t) { return ParseColor(v, p.mPaintColor); }},
    {"pensize", [](Params& p, std::string_view v, int32_t) { return ParseLong(v, p.mPenSize); }},
    {"textfont", [](Params& p, std::string_view v, int32_t) { return SetText(p.mFont, v); }},
    {"textsize", [](Params& p, std::string_view v, int32_t) { return ParseLong(v, p.mTextSize); }},
    {"textstyle", [](Params& p, std::string_view v, int32_t) { return ParseTextStyle(v, p.mTextStyle); }},
    {"textcharset", [](Params& p, std::string_view v, int32_t) { return ParseCharset(v, p.mTextCharset); }},
    {"codepage", [](Params& p, std::string_view v, int32_t) { return ParseLong(v, p.mCodePage); }},
    {"halign", [](Params& p, std::string_view v, int32_t) { return ParseHAlign(v, p.mHAlign); }},
    {"valign", [](Params& p, std::string_view v, int32_t) { return ParseVAlign(v, p.mVAlign); }},
    {"dither", [](Params& p, std::string_view v, int32_t) { return ParseBool(v, p.mDither); }},
    {"epsminlinewidth", [](Params& p, std::string_view v, int32_t) { return ParseFloat(v, p.mEpsMinLineWidth); }},
    {"rectangle", ApplyRect},
    {"rect", ApplyRect},
    {"position", ApplyPosition},
    {"pos", ApplyPosition},
    {"x", [](Params& p, std::string_view v, int32_t) { return ParseLong(v, p.mPosition.x); }},
    {"y", [](Params& p, std::string_view v, int32_t) { return ParseLong(v, p.mPosition.y); }},
    {"size", [](Params& p, std::string_view v, int32_t) {
         IntPoint theSize;
         if (!ParsePoint(v, theSize)) return false;
         // Reached only with a readable pair, so a bad value leaves the former size. One key gives
         // both sides, so the size is complete at once, without the bits NoteSide keeps for single
         // sides.
         p.mSize = {theSize.x, theSize.y};
         p.mSizeFlags |= kSizeComplete;
         return true;
     }},
    {"width", [](Params& p, std::string_view v, int32_t c) {
         if (!ParseLong(v, p.mSize.width)) return false;
         // Noted only once the number is accepted, so a refused width changes no size flags.
         NoteSide(p, c, kWidthIsMaximum, kWidthIsMinimum, kWidthGiven);
         return true;
     }},
    {"height", [](Params& p, std::string_view v, int32_t c) {
         if (!ParseLong(v, p.mSize.height)) return false;
         NoteSide(p, c, kHeightIsMaximum, kHeightIsMinimum, kHeightGiven);
         return true;
     }},
    {"inset", [](Params& p, std::string_view v, int32_t) {
         int32_t theInset = 0;
         if (!ParseLong(v, theInset)) return false;
         // One number serves both directions: inset=5 stores 5,5.
         p.mInset = {theInset, theInset};
         return true;
     }},
    {"move", [](Params& p, std::string_view v, int32_t) { return ParsePoint(v, p.mMove); }},
    {"rotation", ApplyRotate},
    {"rotate", ApplyRotate},
    {"stretch", ApplyScale},
    {"scale", ApplyScale},
    {"skew", ApplySkew},
    {"translate", [](Params& p, std::string_view v, int32_t) {
         IntPoint theOffset;
         if (!ParsePoint(v, theOffset)) return false;
         p.mTransform.Translate(static_cast<float>(theOffset.x), static_cast<float>(theOffset.y));
         return true;
     }},
    {"pin", ApplyPin},
    {"pintl", ApplyPin},
    {"limitwidth", [](Params& p, std::string_view v, int32_t) {
         // The mark lets a given limit of 0 be told from no limit.
         p.mHasLimitWidth = 1;
         return ParseLong(v, p.mLimitWidth);
     }},
    {"limitheight", [](Params& p, std::string_view v, int32_t) {
         p.mHasLimitHeight = 1;
         return ParseLong(v, p.mLimitHeight);
     }},
    {"type", [](Params& p, std::string_view v, int32_t) { return SetText(p.mType, v); }},
    {"image", [](Params& p, std::string_view v, int32_t) { return ParseWholeLong(v, p.mImage); }},
    {"time", [](Params& p, std::string_view v, int32_t) { return ParseFloat(v, p.mTime); }},
    {"fit", [](Params& p, std::string_view v, int32_t) { return ParseBool(v, p.mFit); }},
    {"autorotate", [](Params& p, std::string_view v, int32_t) { return ParseBool(v, p.mAutoRotate); }},
    {"autoscale", [](Params& p, std::string_view v, int32_t) { return ParseBool(v, p.mAutoScale); }},
    {"mode", [](Params& p, std::string_view v, int32_t) { return ParseCombineMode(v, p.mMode); }},
    {"modecolor", [](Params& p, std::string_view v, int32_t) { return ParseColor(v, p.mModeColor); }},
    {"sourcerectangle", ApplySourceRect},
    {"srcrect", ApplySourceRect},
    {"ipl", [](Params& p, std::string_view v, int32_t) { return ParseBool(v, p.mIPL); }},
    {"interpolation", [](Params& p, std::string_view v, int32_t) { return ParseInterpolation(v, p.mInterpolation); }},
    {"edgesmoothing", [](Params& p, std::string_view v, int32_t) { return ParseBool(v, p.mEdgeSmoothing); }},
    {"modules", [](Params& p, std::string_view v, int32_t) { return SetText(p.mModules, v); }},
    {"shape", [](Params& p, std::string_view v, int32_t) { return ParseShape(v, p.mShape); }},
    {"operation", ApplyDrawMode},
    {"op", ApplyDrawMode},
    {"cornersize", [](Params& p, std::string_view v, int32_t) {
         int32_t theSize = 0;
         if (!ParseLong(v, theSize)) return false;
         p.mCornerSize = {theSize, theSize};
         return true;
     }},
    {"points", [](Params& p, std::string_view v, int32_t) {
         std::vector<FloatPoint> thePoints;
         if (!ParsePointList(v, Params::kMaxPoints, thePoints)) return false;
         // The exact points replace any earlier list, and the rounded list is rebuilt from them in
         // the same order and number. The loop reads mPointsF because thePoints has been moved
         // from.
         p.mPointsF = std::move(thePoints);
         p.mPoints.clear();
         for (const FloatPoint& thePoint : p.mPointsF) p.mPoints.push_back(RoundPoint(thePoint.x, thePoint.y));
         return true;
     }},
    {"CanvasPtrs", [](Params&, std::string_view, int32_t) { return true; }},
    {"text", [](Params& p, std::string_view v, int32_t) {
         // The text is kept both as UTF-16 and as the bytes given, and mTextIsWide 0 tells that
         // the bytes belong to it. SetWideValue leaves the opposite state, so these three fields
         // must change together.
         p.mText = platform::com::Utf8ToUtf16(v);
         p.mTextBytes.assign(v);
         p.mTextIsWide = 0;
         return true;
     }},
    {"title", [](Params& p, std::string_view v, int32_t) {
         p.mTitle = platform::com::Utf8ToUtf16(v);
         return true;
     }},
    {"author", [](Params& p, std::string_view v, int32_t) {
         p.mAuthor = platform::com::Utf8ToUtf16(v);
         return true;
     }},
    {"comment", [](Params& p, std::string_view v, int32_t) {
         p.mComment = platform::com::Utf8ToUtf16(v);
         return true;
     }},
    {"offset", [](Params& p, std::string_view v, int32_t) { return ParseFloat(v, p.mOffset); }},
    {"kerning", [](Params& p, std::string_view v, int32_t) { return ParseFloat(v, p.mKerning); }},
    {"quality", [](Params& p, std::string_view v, int32_t) { return ParseQuality(v, p.mQuality); }},
    {"interlace", [](Params& p, std::string_view v, int32_t) { return ParseBool(v, p.mInterlace); }},
    {"depth", [](Params& p, std::string_view v, int32_t) { return ParseColorCount(v, p.mDepth); }},
    {"opengl", [](Params& p, std::string_view v, int32_t) { return ParseBool(v, p.mOpenGL); }},
    {"transparent", [](Params& p, std::string_view v, int32_t) {
         IntPoint thePoint;
         // The point form goes first, so a value readable as a point is not tried as a colour.
         if (ParsePoint(v, thePoint)) {
             p.mTransparentPoint = thePoint;
             p.mHasTransparentPoint = 1;
             return true;
         }
         // The mark follows the result, so a refused colour also clears the mark of an earlier
         // one.
         const bool theParsed = ParseColor(v, p.mTransparentColor);
         p.mHasTransparentColor = theParsed ? 1 : 0;
         return theParsed;
     }},
    {"hres", [](Params& p, std::string_view v, int32_t) { return ParseLong(v, p.mHRes); }},
    {"vres", [](Params& p, std::string_view v, int32_t) { return ParseLong(v, p.mVRes); }},
    {"alpha", [](Params& p, std::string_view v, int32_t) { return ParseBool(v, p.mAlpha); }},
    {"palette", [](Params& p, std::string_view v, int32_t) { return ParsePaletteType(v, p.mPalette); }},
    {"user", [](Params& p, std::string_view v, int32_t) {
         // Each of the three logon keys sets this mark, so a user without a password already
         // counts as a logon. If the value is too long, SetError shows it as "****".
         p.mHasLogon = 1;
         return SetText(p.mUser, v);
     }},
    {"password", [](Params& p, std::string_view v, int32_t) {
         p.mHasLogon = 1;
         return SetText(p.mPassword, v);
     }},
    {"domain", [](Params& p, std::string_view v, int32_t) {
         p.mHasLogon = 1;
         return SetText(p.mDomain, v);
     }},
    {"selectiontype", [](Params& p, std::string_view v, int32_t) { return ParseSelectionType(v, p.mSelectionType); }},
    {"keycolor", [](Params& p, std::string_view v, int32_t) { return ParseColor(v, p.mKeyColor); }},
    {"keylocation", [](Params& p, std::string_view v, int32_t) {
         p.mHasKeyLocation = 1;
         return ParsePoint(v, p.mKeyLocation);
     }},
    {"tolerance", [](Params& p, std::string_view v, int32_t) { return ParseFloat(v, p.mTolerance); }},
    {"timeout", [](Params& p, std::string_view v, int32_t) { return ParseFloat(v, p.mTimeout); }},
    {"res", [](Params& p, std::string_view v, int32_t) {
         p.mParamFlags |= kResolutionGiven;
         return ParseFloat(v, p.mRes);
     }},
    {"antialias", [](Params& p, std::string_view v, int32_t) { return ReadAntialias(v, p.mAntialias); }},
    {"colorspace", [](Params& p, std::string_view v, int32_t) { return ParseColorSpace(v, p.mColorSpace); }},
    {"colorprofile", [](Params& p, std::string_view v, int32_t) {
         // One key fills both profiles. They share one length limit, so a value too long stops at
         // the first and changes neither; a later usecolorprofile or embedcolorprofile can still
         // replace its half.
         return SetText(p.mUseColorProfile, v) && SetText(p.mEmbedColorProfile, v);
     }},
    {"iccgray", [](Params& p, std::string_view v, int32_t) { return SetText(p.mICCGray, v); }},
    {"iccRgb", [](Params& p, std::string_view v, int32_t) { return SetText(p.mICCRgb, v); }},
    {"icccmyk", [](Params& p, std::string_view v, int32_t) { return SetText(p.mICCCMYK, v); }},
    {"usecolorprofile", [](Params& p, std::string_view v, int32_t) { return SetText(p.mUseColorProfile, v); }},
    {"embedcolorprofile", [](Params& p, std::string_view v, int32_t) { return SetText(p.mEmbedColorProfile, v); }},
    {"pdfcropbox", [](Params& p, std::string_view v, int32_t) { return SetText(p.mPDFCropBox, v); }},
    {"workingdir", [](Params& p, std::string_view v, int32_t) { return SetText(p.mWorkingDir, v); }},
    {"compression", [](Params& p, std::string_view v, int32_t) { return SetText(p.mCompression, v); }},
    {"epsconsole", [](Params& p, std::string_view v, int32_t) { return ParseBool(v, p.mEpsConsole); }},
    {"tiffalphachannel", [](Params& p, std::string_view v, int32_t) { return ParseLong(v, p.mTiffAlphaChannel); }},
    {"renderingintent", [](Params& p, std::string_view v, int32_t) {
         // This key cannot fail: a text that is not a known intent stores 0.
         p.mRenderingIntent = Params::ParseRenderingIntent(v);
         return true;
     }},
    {"gamma", [](Params& p, std::string_view v, int32_t) { return ParseFloat(v, p.mGamma); }},
    {"numstrips", [](Params& p, std::string_view v, int32_t) { return ParseLong(v, p.mNumStrips); }},
};

// Module names in the order of their numbers.
constexpr std::string_view kModuleNames[] = {
    "TIF", "IJL", "JB2", "PSD", "DNG", "APS", "PS", "EPSF", "WMF", "QTI", "GDI", "IM", "QTM", "TXT",
};

// The position in this list is the number stored, "saturation" being 2, so reordering the names
// would change what callers get.
constexpr std::string_view kRenderingIntents[] = {
    "perceptual", "relative colorimetric", "saturation", "absolute colorimetric",
};

}  // namespace

// The preference is read before any pair arrives, so epsminlinewidth in a parameter string wins
// over it.
Params::Params() {
    // A virtual call made in a constructor runs this class's own version. The answer is not needed
    // here, since Parse checks the list again.
    ParseModuleOrder();
    ReadEpsMinLineWidth();
}

int32_t Params::SetValue(std::string_view inKey, std::string_view inValue, int32_t inComparison) {
    // The first row that matches ends the search. Case is ignored, so "ICCRGB" finds the row
    // spelled "iccRgb".
    for (const KeyRule& theRule : kKeyRules) {
        if (!EqualsNoCase(inKey, theRule.key)) continue;
        // The non-zero code makes ParsePairs stop at this pair; fields set by earlier pairs keep
        // their values.
        if (!theRule.apply(*this, inValue, inComparison)) return SetError(kParamBadValue, inKey, "=", inValue);
        return kParamNoError;
    }
    return SetError(kParamUnknownKey, inKey);
}

// Takes text that is already UTF-16, which the char input of Parse cannot carry. Any key but
// "text" is recorded as an error in the block, just as in SetValue.
int32_t Params::SetWideValue(std::string_view inKey, std::u16string_view inText) {
    if (!EqualsNoCase(inKey, "text")) return SetError(kParamUnknownKey, inKey);
    mText.assign(inText);
    // Bytes left from an earlier text pair would no longer match mText.
    mTextBytes.clear();
    mTextIsWide = 1;
    return kParamNoError;
}

// Turns the names in mModules into their positions in kModuleNames, keeping order and repeats: PSD
// then GDI gives 3, 10 and a count of 2. An empty list is valid and gives a count of 0. Parse runs
// this after the pairs and turns an answer of 0 into kParamUnknownKey unless an earlier error
// stands.
int32_t Params::ParseModuleOrder() {
    // Unused slots stay 0, which is also the number of "TIF", so only the first mModuleCount
    // entries mean anything. kMaxModules must not exceed the 20 slots.
    std::array<uint8_t, 20> theIDs = {};
    size_t theCount = 0;
    std::string_view theList = mModules;
    std::string theItem;
    while (!theList.empty()) {
        ReadListItem(theList, kMaxTextLength + 1, theItem);
        size_t theID = 0;
        while (theID < std::size(kModuleNames) && !EqualsNoCase(theItem, kModuleNames[theID])) ++theID;
        // Refuses an unknown name, or one more module than fits, before anything is written past
        // the limit.
        if (theID == std::size(kModuleNames) || theCount == kMaxModules) return 0;
        theIDs[theCount++] = static_cast<uint8_t>(theID);
        theList.remove_prefix(NextListItem(theList));
    }
    // Stored only after the whole list was read, so an invalid list leaves the former numbers and
    // count in force together.
    mModuleIDs = theIDs;
    mModuleCount = static_cast<int32_t>(theCount);
    return 1;
}

// Compares the whole text, ignoring case, so "relative colorimetric" needs its single blank.
int32_t Params::ParseRenderingIntent(std::string_view inText) {
    for (size_t i = 0; i < std::size(kRenderingIntents); ++i)
        if (EqualsNoCase(inText, kRenderingIntents[i])) return static_cast<int32_t>(i);
    // An unknown text cannot be told from "perceptual", which is also 0.
    return 0;
}

// Sets the page rectangle from code and not from a pair. The corners are stored as given, without
// ordering them, and the flag tells a given rectangle from the initial one.
void Params::SetPageRect(double inX0, double inY0, double inX1, double inY1) {
    mPageRect = {inX0, inY0, inX1, inY1};
    mParamFlags |= kPageRectGiven;
}

void Params::ReadEpsMinLineWidth() {
    // Read into a 30-character buffer: a longer stored text gives the default.
    const std::string theText = ReadPrefString("EpsMinLineWidth", "0.001", 30);
    // Stays in force only when the stored text is empty.
    mEpsMinLineWidth = 1.0f;
    if (theText.empty()) return;
    double theValue = 0.0;
    // The range is checked while the value is still a double, because converting one beyond the
    // float range is undefined. Unreadable text and too large a value both become 0 here.
    if (!ParseDouble(theText, theValue) || std::fabs(theValue) > std::numeric_limits<float>::max()) theValue = 0.0;
    // Zero, whether stored or left by the check above, becomes 0.001; a stored "0.25" is kept as
    // 0.25.
    mEpsMinLineWidth = theValue == 0.0 ? 0.001f : static_cast<float>(theValue);
}
