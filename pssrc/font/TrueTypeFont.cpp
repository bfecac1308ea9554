#include "pssrc/font/TrueTypeFont.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/device/CachedItem.h"
#include "pssrc/device/PageDevice.h"
#include "pssrc/font/FontBase.h"
#include "pssrc/font/FontCache.h"
#include "pssrc/font/FontExec.h"
#include "pssrc/font/FontState.h"
#include "pssrc/font/FontSupport.h"
#include "pssrc/font/FreeTypeEngine.h"
#include "pssrc/font/GlyphNameTable.h"
#include "pssrc/font/ShowState.h"
#include "pssrc/geom/PSPath.h"
#include "pssrc/gstate/GStateStack.h"
#include "pssrc/gstate/GraphicsState.h"
#include "pssrc/paint/PaintGlyph.h"
#include "pssrc/raster/PageBuffer8.h"
#include "pssrc/raster/PageBufferBW.h"
#include "pssrc/stream/OSFileStream.h"

namespace {

bool getEntry(PSContext& ioContext, const PSObject& inDict, const char* inKey, PSObject& outValue) {
    return inDict.type() == OT_DICT && inDict.dictGetByName(ioContext, inKey, outValue) == PSError::noerror;
}

// The glyph of the name's character in the face's charmap: the name's usual Unicode value, else its
// alternative; -1 when the face has neither.
int32_t glyphOfNameCharacter(const FreeTypeFace& inFace, const GlyphNameTable& inTable, std::string_view inName) {
    uint32_t theValues[2];
    const int theCount = inTable.unicodeOf(inName, theValues);
    for (int i = 0; i < theCount; ++i) {
        if (const int32_t theGlyph = inFace.glyphByCode(theValues[i]); theGlyph > 0) return theGlyph;
    }
    return -1;
}

// A required integer entry, clamped to at least -1; false (with the message) when it is missing.
bool requiredInteger(PSContext& ioContext, const PSObject& inDict, const char* inKey, const char* inMessage, int32_t& outValue) {
    PSObject theValue;
    if (!getEntry(ioContext, inDict, inKey, theValue) || !theValue.isNumber()) {
        ioContext.message("%s", inMessage);
        return false;
    }
    outValue = std::max(fontsupport::truncated(theValue), -1);
    return true;
}

// The font of a TrueType program: Type 42 ("FontFTDict"), and the base of CIDFontType 2.
class Type42Dict : public FontDict {
public:
    Type42Dict(PSContext& ioContext, const PSObject& inDict, const char* inTypeName = "FontFTDict");

    std::unique_ptr<FontExec> makeExec(ShowState& ioShow) override;
    void mark(int inMode) override;
    PSError mapCID(GlyphSelector& ioGlyph) override;
    // The encoding names the face's charmaps can stand for: a Unicode charmap any of the four text
    // encodings, an Apple Roman one MacRomanEncoding, an Adobe standard one StandardEncoding.
    bool acceptsEncodingName(const PSObject& inName) const override;
    // A PDF encoding names glyphs: the face's own names, or through their Unicode values its Unicode
    // charmap. A symbolic face with neither draws codes through its own charmap.
    bool usesPDFEncoding() const override;
    // The encoding of the face's charmaps: code i is the glyph of character i (see glyphByCode).
    void loadEncoding() override;

    // The face, opened by the engine when it is not; null when it cannot be.
    FreeTypeFace* openFace() { return FontState::of(context()).freeType().face(mSource); }
    // The glyph index of a selector, or -1: a name through CharStrings, then the face's own names.
    int32_t glyphIndex(FreeTypeFace& ioFace, const GlyphSelector& inGlyph);
    // Opens the face once, so that definefont refuses a program FreeType cannot read.
    void checkFace();

protected:
    FaceSource mSource;
    PSObject mCharStrings;
};

Type42Dict::Type42Dict(PSContext& ioContext, const PSObject& inDict, const char* inTypeName) : FontDict(ioContext, inDict, inTypeName) {
    kind = 42;
    // Glyph space is the em: without a FontMatrix of its own the font draws with the identity.
    if (!(flags & kOwnMatrix)) fontMatrix = QPSMatrix(MATINIT_Ident);
    if (!getEntry(ioContext, dict, "CharStrings", mCharStrings) || mCharStrings.type() != OT_DICT) {
        ioContext.message("Missing CharStrings dictionary in type 42");
        return;
    }
    if (!getEntry(ioContext, dict, "sfnts", mSource.data) || !fontsupport::isArrayLike(mSource.data)) {
        ioContext.message("Missing sfnts array in type 42");
        return;
    }
    PSObject theValue;
    if (getEntry(ioContext, dict, "GlyphDirectory", theValue)) mSource.glyphDirectory = theValue;
    if (getEntry(ioContext, dict, "SubfontID", theValue) && theValue.isInt()) mSource.faceIndex = std::max(theValue.mValue.i, 0);
    if (!(flags & kEncodingLoaded)) loadEncoding();
    validity = PSError::noerror;
}

bool Type42Dict::acceptsEncodingName(const PSObject& inName) const {
    const FreeTypeFace* theFace = FontState::of(context()).freeType().face(mSource);
    if (!theFace || inName.type() != OT_NAME) return false;
    char theText[32] = {};
    inName.getNameText(theText, sizeof theText);
    const std::string_view theName(theText);
    const int theMaps = theFace->charmaps();
    if ((theMaps & FreeTypeFace::kUnicodeMap) && (theName == "ISOLatin1Encoding" || theName == "StandardEncoding" ||
                                                  theName == "MacRomanEncoding" || theName == "WinAnsiEncoding"))
        return true;
    return ((theMaps & FreeTypeFace::kAppleRomanMap) && theName == "MacRomanEncoding") ||
           ((theMaps & FreeTypeFace::kAdobeStandardMap) && theName == "StandardEncoding");
}

bool Type42Dict::usesPDFEncoding() const {
    const FreeTypeFace* theFace = FontState::of(context()).freeType().face(mSource);
    return !theFace || theFace->hasGlyphNames() || (theFace->charmaps() & FreeTypeFace::kUnicodeMap);
}

void Type42Dict::loadEncoding() {
    PSContext& theContext = context();
    flags |= kEncodingLoaded;
    FreeTypeFace* theFace = openFace();
    if (!theFace) {
        validity = PSError::invalidfont;
        return;
    }
    for (int32_t i = 0; i < 256; ++i) {
        GlyphSelector& theEntry = encoding[i];
        const int32_t theGlyph = std::max(theFace->glyphByCode(static_cast<uint32_t>(i)), 0);
        const std::string theName = theFace->glyphName(theGlyph);
        if (!theName.empty()) {
            theEntry.clear();
            PSObject theNameObject;
            theNameObject.makeName(theContext, theName.c_str(), TextStorage::Copy);
            theEntry.name = theNameObject.mValue.name;
            theEntry.kind = GlyphSelector::kName;
        } else if (theEntry.kind != GlyphSelector::kName) {
            theEntry.clear();
            theEntry.kind = GlyphSelector::kIndex;
            theEntry.value = theGlyph;
        }
        theEntry.flags |= GlyphSelector::kDefined;
        theEntry.fontId = uniqueID;
        theEntry.code = i;
    }
}

void Type42Dict::checkFace() {
    if (validity == PSError::noerror && !openFace()) validity = PSError::invalidfont;
}

void Type42Dict::mark(int inMode) {
    FontDict::mark(inMode);
    mSource.data.mark(context(), inMode);
    mSource.glyphDirectory.mark(context(), inMode);
    mCharStrings.mark(context(), inMode);
}

PSError Type42Dict::mapCID(GlyphSelector& ioGlyph) {
    if (ioGlyph.kind == GlyphSelector::kCID) ioGlyph.kind = GlyphSelector::kIndex;
    return PSError::noerror;
}

int32_t Type42Dict::glyphIndex(FreeTypeFace& ioFace, const GlyphSelector& inGlyph) {
    switch (inGlyph.kind) {
    case GlyphSelector::kIndex: return inGlyph.value >= 0 && inGlyph.value < ioFace.glyphCount() ? inGlyph.value : -1;
    case GlyphSelector::kUnicode: return ioFace.glyphByCode(static_cast<uint32_t>(inGlyph.value));
    case GlyphSelector::kName: {
        if (!inGlyph.name) return -1;
        PSObject theValue;
        if (mCharStrings.dictGet(PSObject::fromName(const_cast<NameRec*>(inGlyph.name), false), theValue) == PSError::noerror &&
            theValue.isNumber()) {
            const int32_t theGlyph = fontsupport::truncated(theValue);
            return theGlyph >= 0 && theGlyph < ioFace.glyphCount() ? theGlyph : -1;
        }
        char theName[201];
        PSObject::fromName(const_cast<NameRec*>(inGlyph.name), false).getNameText(theName, sizeof theName);
        if (const int32_t theGlyph = ioFace.glyphByName(theName); theGlyph >= 0) return theGlyph;
        const GlyphNameTable& theTable = FontState::of(context()).glyphNames();
        // A face of a Macintosh charmap and no Unicode one keeps its glyphs in the Macintosh order.
        if ((ioFace.charmaps() & (FreeTypeFace::kAppleRomanMap | FreeTypeFace::kUnicodeMap)) == FreeTypeFace::kAppleRomanMap) {
            if (const int32_t theGlyph = theTable.macIndexOf(theName); theGlyph > 0 && theGlyph < ioFace.glyphCount()) return theGlyph;
        }
        // A face without the name (a subset without glyph names) has the character of the name in
        // its charmap.
        return glyphOfNameCharacter(ioFace, theTable, theName);
    }
    default: return -1;
    }
}

// The CIDFontType 2 font ("CIDType2Dict"): CIDs become glyph indices through CIDMap.
class CIDType2Dict final : public Type42Dict {
public:
    CIDType2Dict(PSContext& ioContext, const PSObject& inDict);
    PSError mapCID(GlyphSelector& ioGlyph) override;
    // Metrics and Metrics2 are keyed by CID.
    int getMetrics(const GlyphSelector& inGlyph, FontMetrics& outMetrics) override;
    void mark(int inMode) override;

private:
    // The GDBytes-byte glyph index at the offset of the map's bytes (strings read one after the other);
    // false when the map is shorter.
    bool readMapEntry(int64_t inOffset, int32_t& outGlyph) const;

    int32_t mCIDCount = 0;
    int32_t mGDBytes = 2;
    PSObject mCIDMap;
};

CIDType2Dict::CIDType2Dict(PSContext& ioContext, const PSObject& inDict) : Type42Dict(ioContext, inDict, "CIDType2Dict") {
    if (validity != PSError::noerror) return;
    validity = PSError::invalidfont;
    if (!requiredInteger(ioContext, dict, "CIDCount", "Missing CIDCount in CIDType2 dict", mCIDCount) ||
        !requiredInteger(ioContext, dict, "GDBytes", "Missing GDBytes in CIDType2 dict", mGDBytes))
        return;
    if (!getEntry(ioContext, dict, "CIDMap", mCIDMap)) {
        ioContext.message("Missing CIDMap in CIDType2 dict");
        return;
    }
    // A glyph index takes one to four bytes.
    if (mGDBytes < 1 || mGDBytes > 4) {
        ioContext.message("Bad GDBytes in CIDType2 dict");
        return;
    }
    validity = PSError::noerror;
}

void CIDType2Dict::mark(int inMode) {
    Type42Dict::mark(inMode);
    mCIDMap.mark(context(), inMode);
}

bool CIDType2Dict::readMapEntry(int64_t inOffset, int32_t& outGlyph) const {
    uint32_t theValue = 0;
    int32_t theWanted = mGDBytes;
    int64_t theStart = 0;
    const int32_t theCount = mCIDMap.type() == OT_STRING ? 1 : mCIDMap.mLen;
    for (int32_t i = 0; i < theCount && theWanted > 0; ++i) {
        PSObject theString = mCIDMap;
        if (mCIDMap.type() != OT_STRING && (mCIDMap.element(i, theString) != PSError::noerror || theString.type() != OT_STRING)) continue;
        const int64_t theEnd = theStart + theString.mLen;
        for (int64_t p = std::max(inOffset, theStart); p < theEnd && theWanted > 0; ++p) {
            theValue = (theValue << 8) | theString.mValue.bytes[p - theStart];
            --theWanted;
            ++inOffset;
        }
        theStart = theEnd;
    }
    if (theWanted > 0) return false;
    outGlyph = static_cast<int32_t>(std::min<uint32_t>(theValue, INT32_MAX));
    return true;
}

int CIDType2Dict::getMetrics(const GlyphSelector& inGlyph, FontMetrics& outMetrics) {
    GlyphSelector theKey = inGlyph;
    if (theKey.kind == GlyphSelector::kIndex) theKey.value = theKey.cid;
    return Type42Dict::getMetrics(theKey, outMetrics);
}

PSError CIDType2Dict::mapCID(GlyphSelector& ioGlyph) {
    if (ioGlyph.kind != GlyphSelector::kCID) return Type42Dict::mapCID(ioGlyph);
    const int32_t theCID = ioGlyph.value;
    ioGlyph.kind = GlyphSelector::kIndex;
    ioGlyph.cid = theCID;
    // A CID beyond the font's count is its .notdef.
    if (theCID < 0 || (mCIDCount >= 0 && theCID >= mCIDCount)) {
        ioGlyph.value = 0;
        return PSError::noerror;
    }
    if (mCIDMap.type() == OT_STRING || fontsupport::isArrayLike(mCIDMap)) {
        int32_t theGlyph = 0;
        if (!readMapEntry(int64_t{mGDBytes} * theCID, theGlyph)) return PSError::rangecheck;
        ioGlyph.value = theGlyph;
    } else if (mCIDMap.type() == OT_DICT) {
        PSObject theValue;
        ioGlyph.value = mCIDMap.dictGet(PSObject::makeInt(theCID), theValue) == PSError::noerror && theValue.isNumber()
                            ? std::max(fontsupport::truncated(theValue), 0)
                            : 0;
    } else if (mCIDMap.isInt()) {
        // An integer is added to every CID.
        const int64_t theGlyph = int64_t{theCID} + mCIDMap.mValue.i;
        ioGlyph.value = theGlyph < 0 || theGlyph > INT32_MAX ? 0 : static_cast<int32_t>(theGlyph);
    } else {
        ioGlyph.value = theCID;  // Identity
    }
    return PSError::noerror;
}

// The executor "FontFT": glyph outlines from the face, unhinted, under the show's glyph matrix.
class FontFTExec final : public FontExec {
public:
    explicit FontFTExec(Type42Dict& ioFont) : FontExec(ioFont, "FontFT"), mFont(ioFont) {}
    PSError renderGlyph(const GlyphSelector& inGlyph, Ref<GlyphItem>& outItem) override;
    // FreeType's vertical layout, in vertical writing.
    bool placesVertically() const override { return mFont.wmode == 1; }

private:
    // Whether the glyph goes to its device as a bitmap: a device that takes glyph bitmaps (a callback
    // host that asks for no outlines), a show that only fills horizontal glyphs in a colour that does
    // not blend.
    bool takesBitmap() const;
    // The glyph as FreeType's bitmap on that device: one bit a pixel in rows a multiple of 32 pixels
    // wide on a bi-level page, else coverage 0 to 128. false when no raster can be made (over the glyph
    // byte limit, a matrix of no size): the glyph is then drawn from its outline.
    bool renderBitmap(FreeTypeFace& ioFace, int32_t inGlyph, Ref<GlyphItem>& outItem);

    Type42Dict& mFont;
};

bool FontFTExec::takesBitmap() const {
    if (mFont.wmode != 0 || show->showFlags() != ShowState::kFillGlyphs || !mFont.context().pageDevice()) return false;
    const GraphicsState& theState = currentGState(mFont.context());
    const DeviceOutput* theDevice = theState.device();
    return theDevice && takesGlyphBitmaps(*theDevice) && theState.fillPaintsCachedItems();
}

bool FontFTExec::renderBitmap(FreeTypeFace& ioFace, int32_t inGlyph, Ref<GlyphItem>& outItem) {
    PSContext& theContext = mFont.context();
    const PageDevice& thePage = *theContext.pageDevice();
    const bool theMono = thePage.bitsPerComponent == 1;
    // The glyph matrix already maps glyph space to the page's pixels (the CTM holds the default
    // matrix): the raster is rendered under it alone.
    const QPSMatrix theMatrix = renderMatrix();
    const int64_t theLimit = theContext.fontCacheParams().byteLimit;
    FreeTypeFace::Bitmap theBitmap;
    if (!ioFace.renderBitmap(inGlyph, theMatrix, theMono, theMono ? theLimit * 8 : theLimit, theBitmap)) return false;
    const int theSize[2] = {theMono ? (theBitmap.width + 31) / 32 * 32 : theBitmap.width, theBitmap.height};
    if ((theMono ? int64_t{theSize[0]} / 8 : int64_t{theSize[0]}) * theSize[1] > theLimit) return false;
    const ClrDef theCoverage(CS_DeviceGray);
    std::unique_ptr<AABuffer> theBuffer;
    if (theMono) {
        auto theBits = std::make_unique<PageBufferBW>(theSize, theCoverage, true);
        if (!theBits->valid() || !theBits->alphaPlane()) return false;
        theBits->erase(nullptr, nullptr, nullptr);
        for (int32_t y = 0; y < theBitmap.height; ++y) {
            const uint8_t* theRow = theBitmap.pixels.data() + size_t(y) * theBitmap.width;
            for (int32_t x = 0; x < theBitmap.width; ++x) {
                if (theRow[x]) theBits->markSpan(y, x, x);
            }
        }
        theBuffer = std::move(theBits);
    } else {
        auto theGray = std::make_unique<PageBuffer8>(theSize, theCoverage);
        if (!(theGray->flags & AABuffer::kAllPlanes)) return false;
        uint8_t* theAlpha = theGray->alphaPlane();
        if (!theAlpha) return false;
        for (int32_t y = 0; y < theBitmap.height; ++y) {
            const uint8_t* theRow = theBitmap.pixels.data() + size_t(y) * theBitmap.width;
            uint8_t* theOut = theAlpha + size_t(y) * size_t(theGray->rowBytes);
            for (int32_t x = 0; x < theBitmap.width; ++x) theOut[x] = static_cast<uint8_t>((theRow[x] + 1) / 2);
            theGray->addDirtySpan(y, 0, theBitmap.width - 1);
        }
        theBuffer = std::move(theGray);
    }
    auto theRaster = makeRef<CachedRaster>(&theContext, theSize, QPSMatrix(MATINIT_Ident));
    theRaster->buffer = std::move(theBuffer);
    theRaster->metrics.points[CharMetrics::kDeviceOffset] = QPSPnt(theBitmap.left, theBitmap.top);
    auto theItem = makeRef<GlyphItem>(&theContext);
    theItem->w0[0] = theBitmap.metrics.advance[0];
    theItem->sideBearing[0] = theBitmap.metrics.leftBearing;
    theItem->bytes = static_cast<int32_t>(256 + (theMono ? theSize[0] / 8 : theSize[0]) * theSize[1]);
    theItem->raster = Ref<CachedItem>(theRaster.get());
    outItem = theItem;
    return true;
}

PSError FontFTExec::renderGlyph(const GlyphSelector& inGlyph, Ref<GlyphItem>& outItem) {
    outItem.reset();
    PSContext& theContext = mFont.context();
    FreeTypeFace* theFace = mFont.openFace();
    if (!theFace) return PSError::noerror;
    const int32_t theGlyph = mFont.glyphIndex(*theFace, inGlyph);
    if (theGlyph < 0) {
        if (inGlyph.code > 32)
            theContext.message("Missing glyph for character code 0x%lx in font %s\n", static_cast<unsigned long>(inGlyph.code),
                               mFont.fontName.c_str());
        return PSError::noerror;
    }
    const bool theVertical = mFont.wmode == 1;
    // Filled glyphs are grid-fitted by the font's instructions, as Ghostscript draws TrueType text;
    // outlines for charpath and stroking stay the font's own.
    const bool theHinted = (show->showFlags() & (ShowState::kStrokeGlyphs | ShowState::kCollectOutlines)) == 0;
    QPSMatrix theMatrix = show->renderMatrix();
    // A Metrics side bearing moves the outline so that its left edge lands there.
    FontMetrics theMetrics;
    const int theMetricFlags = mFont.getMetrics(inGlyph, theMetrics);
    if (!(theMetricFlags & (kMetricSideBearingX | kMetricSideBearingY)) && takesBitmap() && renderBitmap(*theFace, theGlyph, outItem))
        return PSError::noerror;
    auto thePath = makeRef<PSPath>(&theContext);
    FreeTypeFace::Outline theInfo;
    if (theMetricFlags & (kMetricSideBearingX | kMetricSideBearingY)) {
        // The bearing of the glyph is known once it has loaded: load it, then again shifted.
        if (!theFace->appendOutline(theGlyph, theVertical, theHinted, theMatrix, *thePath, theInfo)) return PSError::noerror;
        thePath = makeRef<PSPath>(&theContext);
        const double theDx = theMetricFlags & kMetricSideBearingX ? theMetrics.sbx - theInfo.leftBearing : 0.0;
        const double theDy = theMetricFlags & kMetricSideBearingY ? theMetrics.sby : 0.0;
        QPSMatrix theShift(1.0, 0.0, 0.0, 1.0, theDx, theDy, 0);
        theShift.setFlags();
        theMatrix.concat(theShift);
    }
    if (!theFace->appendOutline(theGlyph, theVertical, theHinted, theMatrix, *thePath, theInfo)) return PSError::noerror;
    auto theItem = makeRef<GlyphItem>(&theContext);
    const int32_t theElements = thePath->root->elems.count;
    theItem->outline.elems.concat(thePath->root->elems);
    theItem->outline.flags = thePath->root->flags;
    if (theVertical) {
        theItem->w1[0] = theInfo.advance[0];
        theItem->w1[1] = theInfo.advance[1];
    } else {
        theItem->w0[0] = theInfo.advance[0];
        theItem->w0[1] = theInfo.advance[1];
    }
    theItem->sideBearing[0] = theInfo.leftBearing;
    theItem->bytes = 256 + 64 * theElements;
    outItem = theItem;
    return PSError::noerror;
}

std::unique_ptr<FontExec> Type42Dict::makeExec(ShowState&) { return std::make_unique<FontFTExec>(*this); }

// The file's bytes as sfnts strings: FreeType reads them as one stream, so they are cut at even
// lengths without regard to tables; an odd file gets a pad byte.
PSError readSfnts(PSContext& ioContext, CPSStream& ioFile, PSObject& outArray) {
    constexpr int32_t kStringSize = 65534;
    std::vector<PSObject> theStrings;
    std::vector<uint8_t> theChunk(kStringSize);
    for (;;) {
        ioContext.checkDeadline();
        const size_t theRead = ioFile.readBytes(theChunk.data(), theChunk.size());
        if (theRead == 0) break;
        const int32_t theLength = static_cast<int32_t>(theRead + (theRead & 1));
        if (theRead & 1) theChunk[theRead] = 0;
        PSObject theString = PSObject::newStringFrom(ioContext, theChunk.data(), theLength);
        if (theString.type() != OT_STRING) return PSError::VMerror;
        theStrings.push_back(theString);
        if (theRead < theChunk.size()) break;
    }
    if (theStrings.empty()) return PSError::invalidfont;
    if (theStrings.size() > 65535) return PSError::limitcheck;
    return PSObject::newArrayFrom(ioContext, theStrings.data(), static_cast<int32_t>(theStrings.size()), outArray);
}

PSObject nameObject(PSContext& ioContext, const char* inText) {
    PSObject theName;
    theName.makeName(ioContext, inText, TextStorage::Copy);
    return theName;
}

// Whether a face without glyph names and without a Unicode charmap is reported: for font files, whose
// names are all the font has; a document's own program is drawn through the document's encoding.
enum class NoUnicodeReport : bool { Silent, Report };

// The Type 42 font dictionary of the face inFaceIndex of an sfnts array (see loadTrueTypeFace).
PSError type42FontOf(PSContext& ioContext, const PSObject& inSfnts, int32_t inFaceIndex, std::string_view inName,
                     NoUnicodeReport inReport, PSObject& outFont) {
    PSError theError = PSError::noerror;
    const PSObject theSfnts = inSfnts;
    FontState& theFonts = FontState::of(ioContext);
    FaceSource theSource;
    theSource.data = theSfnts;
    theSource.faceIndex = std::max(inFaceIndex, 0);
    FreeTypeFace* theFace = theFonts.freeType().face(theSource);
    if (!theFace) return PSError::invalidfont;

    PSObject theFont, theCharStrings, theBox, theMatrix;
    const int32_t theGlyphs = theFace->glyphCount();
    if ((theError = PSObject::newDict(ioContext, 12, theFont)) != PSError::noerror ||
        (theError = PSObject::newDict(ioContext, std::clamp(theGlyphs, 1, 65535), theCharStrings)) != PSError::noerror ||
        (theError = PSObject::newArray(ioContext, 4, theBox)) != PSError::noerror ||
        (theError = PSObject::newArray(ioContext, 6, theMatrix)) != PSError::noerror)
        return theError;
    theCharStrings.dictPut(ioContext, nameObject(ioContext, ".notdef"), PSObject::makeInt(0));
    if (theFace->hasGlyphNames()) {
        for (int32_t i = 1; i < theGlyphs; ++i) {
            if (i % 1024 == 0) ioContext.checkDeadline();
            const std::string theName = theFace->glyphName(i);
            if (theName.empty()) continue;
            PSObject theKey = nameObject(ioContext, theName.c_str());
            PSObject theOld;
            // The first glyph of a name keeps it.
            if (theCharStrings.dictGet(theKey, theOld) == PSError::noerror) continue;
            MV_TRY(theError = theCharStrings.dictPut(ioContext, theKey, PSObject::makeInt(i)));
        }
    } else if (!(theFace->charmaps() & FreeTypeFace::kUnicodeMap)) {
        if (inReport == NoUnicodeReport::Report) ioContext.message("No UNICODE encoding in font %d!!", theSource.faceIndex);
    } else {
        // A face without glyph names: the names of StandardEncoding, each the glyph of its character
        // (of its alternative when the face lacks the first).
        GlyphSelector theStandard[256];
        setStandardEncoding(ioContext, "StandardEncoding", theStandard, 0);
        const GlyphNameTable& theTable = theFonts.glyphNames();
        for (const GlyphSelector& theEntry : theStandard) {
            if (theEntry.kind != GlyphSelector::kName || !theEntry.name) continue;
            const PSObject theKey = PSObject::fromName(const_cast<NameRec*>(theEntry.name), false);
            char theName[201];
            theKey.getNameText(theName, sizeof theName);
            const int32_t theGlyph = glyphOfNameCharacter(*theFace, theTable, theName);
            MV_TRY(theError = theCharStrings.dictPut(ioContext, theKey, PSObject::makeInt(std::max(theGlyph, 0))));
        }
    }
    double theBounds[4];
    theFace->boundingBox(theBounds);
    for (int32_t i = 0; i < 4; ++i) theBox.put(ioContext, i, PSObject::makeReal(theBounds[i]));
    const double theIdentity[6] = {1, 0, 0, 1, 0, 0};
    for (int32_t i = 0; i < 6; ++i) theMatrix.put(ioContext, i, PSObject::makeInt(static_cast<int32_t>(theIdentity[i])));
    // The encoding comes from the face: code i is the glyph of the character i (Unicode, or the symbol
    // charmap), by its name, else by its index.
    PSObject theEncoding;
    MV_TRY(theError = PSObject::newArray(ioContext, 256, theEncoding));
    const PSObject theNotdef = nameObject(ioContext, ".notdef");
    for (int32_t i = 0; i < 256; ++i) {
        const int32_t theGlyph = theFace->glyphByCode(static_cast<uint32_t>(i));
        const std::string theGlyphName = theGlyph > 0 ? theFace->glyphName(theGlyph) : std::string();
        theEncoding.put(ioContext, i, theGlyph <= 0          ? theNotdef
                                      : theGlyphName.empty() ? PSObject::makeInt(theGlyph)
                                                             : nameObject(ioContext, theGlyphName.c_str()));
    }
    const std::string theName(inName);
    PSObject theFontName = nameObject(ioContext, theName.c_str());
    const std::pair<const char*, PSObject> theEntries[] = {
        {"FontType", PSObject::makeInt(42)},    {"FontName", theFontName},    {"FontMatrix", theMatrix},
        {"FontBBox", theBox},                   {"Encoding", theEncoding},    {"CharStrings", theCharStrings},
        {"sfnts", theSfnts},                    {"PaintType", PSObject::makeInt(0)},
        {"SubfontID", PSObject::makeInt(theSource.faceIndex)},
    };
    for (const auto& [theKey, theValue] : theEntries) {
        MV_TRY(theError = theFont.dictPutByName(ioContext, theKey, theValue));
    }
    outFont = theFont;
    return PSError::noerror;
}

}  // namespace

std::unique_ptr<FontBase> makeType42Font(PSContext& ioContext, const PSObject& inDict) {
    auto theFont = std::make_unique<Type42Dict>(ioContext, inDict);
    theFont->checkFace();
    return theFont;
}

std::unique_ptr<FontBase> makeCIDType2Font(PSContext& ioContext, const PSObject& inDict) {
    auto theFont = std::make_unique<CIDType2Dict>(ioContext, inDict);
    theFont->checkFace();
    return theFont;
}

PSError loadTrueTypeFace(PSContext& ioContext, const std::string& inPath, int32_t inFaceIndex, std::string_view inName,
                         PSObject& outFont) {
    PSError theError = PSError::noerror;
    CPSStream* theFile = openFileOperand(ioContext, inPath, "r", theError);
    if (!theFile) {
        ioContext.message("Cannot open %s with access %s", inPath.c_str(), "rb");
        return PSError::undefinedfilename;
    }
    PSObject theSfnts;
    theError = readSfnts(ioContext, *theFile, theSfnts);
    theFile->close();
    if (theError != PSError::noerror) return theError;
    return type42FontOf(ioContext, theSfnts, inFaceIndex, inName, NoUnicodeReport::Report, outFont);
}

namespace {

PSError type42FontOfBytes(PSContext& ioContext, std::span<const uint8_t> inData, int32_t inFaceIndex, std::string_view inName,
                          NoUnicodeReport inReport, PSObject& outFont) {
    constexpr size_t kStringSize = 65534;
    if (inData.empty()) return PSError::invalidfont;
    if (inData.size() / kStringSize >= 65535) return PSError::limitcheck;
    std::vector<PSObject> theStrings;
    std::vector<uint8_t> theChunk;
    for (size_t theStart = 0; theStart < inData.size(); theStart += kStringSize) {
        const size_t theCount = std::min(kStringSize, inData.size() - theStart);
        theChunk.assign(inData.begin() + static_cast<ptrdiff_t>(theStart), inData.begin() + static_cast<ptrdiff_t>(theStart + theCount));
        if (theChunk.size() & 1) theChunk.push_back(0);
        PSObject theString = PSObject::newStringFrom(ioContext, theChunk.data(), static_cast<int32_t>(theChunk.size()));
        if (theString.type() != OT_STRING) return PSError::VMerror;
        theStrings.push_back(theString);
    }
    PSObject theSfnts;
    const RootGuard theGuard(ioContext, theStrings.data(), static_cast<int32_t>(theStrings.size()));
    MV_TRY(PSObject::newArrayFrom(ioContext, theStrings.data(), static_cast<int32_t>(theStrings.size()), theSfnts));
    return type42FontOf(ioContext, theSfnts, inFaceIndex, inName, inReport, outFont);
}

}  // namespace

PSError loadTrueTypeFace(PSContext& ioContext, std::span<const uint8_t> inData, int32_t inFaceIndex, std::string_view inName,
                         PSObject& outFont) {
    return type42FontOfBytes(ioContext, inData, inFaceIndex, inName, NoUnicodeReport::Report, outFont);
}

PSError loadDocumentTrueType(PSContext& ioContext, std::span<const uint8_t> inData, std::string_view inName, PSObject& outFont) {
    return type42FontOfBytes(ioContext, inData, 0, inName, NoUnicodeReport::Silent, outFont);
}
