// Font objects: what the interpreter draws text with, built from a font dictionary (setfont,
// definefont, selectfont) or a PDF font dictionary (Tf). The class follows FontType or CIDFontType;
// a font holds its encoding as glyph selectors, its metrics dictionary, FontMatrix and validity. The
// show machinery (ShowState) asks the font for an executor, for the glyph of each code and for the
// glyph's metrics.
//
// A font object is an ExtObject of the save level it was made in; the graphics state that holds it
// marks it for reclaim. One thread, as its context.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pssrc/core/ExtObject.h"
#include "pssrc/core/PSObject.h"
#include "pssrc/font/GlyphSelector.h"
#include "pssrc/geom/QPSMatrix.h"

class FontExec;
class ShowState;

// A glyph's metrics from the font: the advance along the writing direction and the side bearing.
struct FontMetrics {
    double width = 0;
    double sbx = 0;
    double sby = 0;
    // Vertical writing (with kMetricVerticalOrigin): the advance's x part (width is its y part) and the
    // vertical origin, the point of the glyph that sits on the current point.
    double w1x = 0;
    double v[2] = {0, 0};
};

// The metric flags getMetrics answers.
enum FontMetricFlag : int {
    kMetricDefaultWidth = 0x1,
    kMetricWidth = 0x2,
    kMetricSideBearingX = 0x4,
    kMetricSideBearingY = 0x8,
    kMetricVerticalOrigin = 0x40,
};

// What a PDF font resource asks for: the font's name, its descriptor's flags, missing width and box.
struct FontRequest {
    std::string name;  // at most 199 characters
    uint16_t flags = 0;
    int32_t missingWidth = 0;
    int32_t bbox[4] = {0, 0, 0, 0};
};

class FontBase : public ExtObject {
public:
    enum Flag : uint16_t {
        kDefaultWidthValid = 0x1,
        kEncodingCarriesWidths = 0x2,
        kOwnMatrix = 0x0080,
        kSymbolic = 0x0100,
        kEncodingLoaded = 0x0200,
        kIgnorePDFEncodingNames = 0x0400,
        kSubstituted = 0x0800,
        kWantsUnicodeCMap = 0x1000,
    };
    static constexpr int kMaxNameLength = 99;

    FontExec* activeExec = nullptr;  // the executor running a glyph of this font, or null
    double bbox[4] = {0, 0, 0, 0};
    int32_t uniqueID = 0;
    PSError validity = PSError::invalidfont;  // noerror once a subclass constructor succeeded
    uint8_t wmode = 0;
    uint8_t kind = 0;  // 1 Type 1, 3 Type 3, 42 TrueType
    uint16_t flags = 0;
    int32_t defaultWidth = 0;  // thousandths of text space
    GlyphSelector encoding[256];
    PSObject metrics;
    QPSMatrix fontMatrix{0.001, 0.0, 0.0, 0.001, 0.0, 0.0, 0};
    std::string fontName;

    FontBase(PSContext& ioContext, const char* inTypeName);
    ~FontBase() override;

    // The ShowState of the running executor, or null: the glyph operators reach the show through it.
    ShowState* activeShowState() const;

    void mark(int inMode) override;
    // A new executor for one show, or null when the font cannot show.
    virtual std::unique_ptr<FontExec> makeExec(ShowState& ioShow);
    // Sets the font up from a PDF font dictionary and the request; 1 when done.
    virtual int setupPDF(const PSObject& inPDFDict, const FontRequest& inRequest);
    // True with the font's CDevProc.
    virtual bool getCDevProc(PSObject& outProc) const;
    // Fills the metrics of the glyph; answers FontMetricFlag bits.
    virtual int getMetrics(const GlyphSelector& inGlyph, FontMetrics& outMetrics);
    // Completes a selector from its code.
    virtual PSError mapCode(GlyphSelector& ioGlyph);
    virtual PSError mapCID(GlyphSelector& ioGlyph);
    virtual bool acceptsEncodingName(const PSObject& inName) const;
    virtual bool usesPDFEncoding() const;
    // Fills the encoding: StandardEncoding here.
    virtual void loadEncoding();
};

// A font made from a dictionary: the dictionary, its CDevProc, and what construction reads of it.
class FontDict : public FontBase {
public:
    double programScale = 0;  // kept by copies; the charstring fonts' own use
    PSObject dict;
    PSObject cdevProc;

    // Reads Encoding, FontBBox, WMode, UniqueID (a missing one takes the context's next negative
    // identity, stored back into the dictionary), FontName, CDevProc, FontMatrix and the metrics
    // dictionary. Validity stays invalidfont: the subclass decides.
    FontDict(PSContext& ioContext, const PSObject& inDict, const char* inTypeName);

    void mark(int inMode) override;
    int setupPDF(const PSObject& inPDFDict, const FontRequest& inRequest) override;
    bool getCDevProc(PSObject& outProc) const override;
    int getMetrics(const GlyphSelector& inGlyph, FontMetrics& outMetrics) override;
    PSError mapCode(GlyphSelector& ioGlyph) override;
    void loadEncoding() override;

protected:
    // Entries from an array: a name makes a glyph-name selector, a number a glyph-index one.
    void encodingFromArray(const PSObject& inArray);
    // A PDF Differences dictionary.
    void applyDifferences(const PSObject& inDict);
    // A PDF width (thousandths of text space) in the font's glyph space.
    double glyphSpaceWidth(int32_t inThousandths) const;
};

// The font object of a font dictionary, or null (with a message) when it is none this interpreter
// can draw with. Made in the current save level.
FontBase* makeFont(PSContext& ioContext, const PSObject& inDict);
// The checks definefont makes: noerror, or invalidfont with the message of the first failing check.
PSError validateFontDict(PSContext& ioContext, const PSObject& inDict);
// makefont and scalefont: a copy of the font dictionary whose FontMatrix is the product with the
// matrix, with OrigFont and ScaleMatrix. noerror or invalidfont (or the VM's error).
PSError makeScaledFont(PSContext& ioContext, const PSObject& inFont, const QPSMatrix& inMatrix, PSObject& outFont);
// The font object of a PDF font dictionary (reused from its Implementation entry), or null.
FontBase* makePDFFont(PSContext& ioContext, PSObject& ioPDFDict, FontRequest& ioRequest);
// Fills the 256 entries from the built-in encoding of the name; another name changes nothing.
void setStandardEncoding(PSContext& ioContext, const char* inName, GlyphSelector* outEntries, int32_t inUniqueID);
