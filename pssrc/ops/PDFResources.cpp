/*
 * Finds the resources that content names and rebuilds PDF objects in the form the PostScript
 * operators take. A Converter does the rebuilding, calling itself for nested values under one
 * shared object count. instantiatePdfPattern converts the pattern's dictionary with it, then has
 * makePatternInstance build the instance under a temporary CTM. That CTM is the matrix a live
 * PatternSpaceScope has recorded in PDFState, or the page's default matrix when none is recorded.
 */
#include "pssrc/ops/PDFResources.h"

#include <iterator>
#include <string_view>

#include "pssrc/core/CPSStream.h"
#include "pssrc/gstate/GStateStack.h"
#include "pssrc/ops/OperatorSupport.h"
#include "pssrc/ops/PatternOps.h"
#include "pssrc/pdf/PDFState.h"

namespace {

// Beyond these a structure reaches itself (or is built to exhaust us): no resource needs them.
constexpr int kMaxDepth = 32;
// Stops a structure that is wide rather than deep, which the nesting limit would let through.
constexpr int32_t kMaxObjects = 200000;

class Converter {
public:
    explicit Converter(PSContext& ioContext) : mContext(ioContext) {}

    // Depth starts at 0, so 32 levels below the top still pass and the 33rd gives limitcheck. The
    // count goes up once per call: an array of three numbers costs four, and an object reached by
    // two paths is counted and copied twice.
    PSError convert(const PSObject& inObject, PSObject& outObject, int inDepth) {
        if (++mCount > kMaxObjects || inDepth > kMaxDepth) return PSError::limitcheck;
        outObject = inObject;
        MV_TRY(resolvePDF(mContext, outObject));
        PSObject theDict, theStream;
        if (getStreamDict(outObject, theDict, theStream) == 2) {
            PSObject theCopy;
            // The copy is made at this same depth; the dictionary's values go one deeper.
            MV_TRY(copyEntries(theDict, theCopy, inDepth));
            if (CPSStream* s = theStream.mValue.stream; s && s->isPositionable() && s->position() != 0) s->setPosition(0);
            // Literal, so that the stream is handed over as data and not run as a program.
            theStream.setExec(false);
            // Put after the entries, so it replaces a DataSource the dictionary itself carried.
            MV_TRY(theCopy.dictPutByName(mContext, "DataSource", theStream));
            outObject = theCopy;
            return PSError::noerror;
        }
        if (outObject.type() == OT_DICT) return copyEntries(outObject, outObject, inDepth);
        if (outObject.type() != OT_ARRAY && outObject.type() != OT_PACKEDARRAY) return PSError::noerror;
        // A PDF object holds no procedure (a function is a dictionary or a stream): one would run PostScript.
        if (outObject.isExec() && PDFState::current(mContext)) return PSError::typecheck;
        // Keeps hold of the source array, since outObject becomes the new one on the next line.
        const PSObject theArray = outObject;
        MV_TRY(PSObject::newArray(mContext, theArray.mLen, outObject));
        outObject.setExec(theArray.isExec());
        PSObject theFamily;
        const bool theIndexed = theArray.mLen == 4 && theArray.get(0, theFamily) == PSError::noerror && isName(theFamily, "Indexed");
        for (int32_t i = 0; i < theArray.mLen; ++i) {
            PSObject theElement, theConverted;
            theArray.get(i, theElement);
            MV_TRY(convert(theElement, theConverted, inDepth + 1));
            // An Indexed space's lookup stream is its data, which the colour space takes as PostScript's
            // takes a file.
            PSObject theData;
            // By now a lookup stream has become a dictionary, so the stream is taken back out of
            // it. A lookup given as a string is no dictionary and stays as converted.
            if (theIndexed && i == 3 && theConverted.type() == OT_DICT &&
                theConverted.dictGetByName(mContext, "DataSource", theData) == PSError::noerror)
                theConverted = theData;
            outObject.put(mContext, i, theConverted);
        }
        return PSError::noerror;
    }

private:
    PSError copyEntries(const PSObject& inDict, PSObject& outDict, int inDepth) {
        // convert passes the same object as source and result, so the source is kept here before
        // newDict overwrites it.
        const PSObject theSource = inDict;
        // The extra place is for the DataSource or PaintProc the callers add.
        MV_TRY(PSObject::newDict(mContext, theSource.dictLength() + 1, outDict));
        // Goes over slots, not entries: those that hold no entry are skipped below.
        for (int32_t i = 0; i < theSource.dictCapacity(); ++i) {
            PSObject theKey, theValue, theConverted;
            if (theSource.dictEntry(i, theKey, theValue) != PSError::noerror || theKey.isNull()) continue;
            // Not followed, as resources can lead back to the object being converted; their
            // references are left for whoever uses them to resolve.
            if (isName(theKey, "Resources")) {
                theConverted = theValue;
            } else if (const PSError e = convert(theValue, theConverted, inDepth + 1); e != PSError::noerror) {
                return e;
            }
            MV_TRY(outDict.dictPut(mContext, theKey, theConverted));
        }
        return PSError::noerror;
    }

    PSContext& mContext;
    int32_t mCount = 0;
};

}  // namespace

bool isName(const PSObject& inObject, std::string_view inText) {
    if (inObject.type() != OT_NAME) return false;
    char theText[64];
    const size_t theLength = inObject.getNameText(theText, sizeof theText);
    // The view never reaches past the 63 characters that fit beside a terminator, whatever length
    // was reported.
    return std::string_view(theText, std::min(theLength, sizeof theText - 1)) == inText;
}

PSError findContentResource(Interpreter& ioInterp, const char* inCategory, const PSObject& inName, PSObject& outValue) {
    if (PDFState::current(ioInterp.context())) return ioInterp.findPdfResource(inCategory, inName, outValue);
    // Whatever error the lookup gives, the caller sees undefined.
    return ioInterp.lookup(inName, outValue) == PSError::noerror ? PSError::noerror : PSError::undefined;
}

PSError pdfToPostScript(PSContext& ioContext, const PSObject& inObject, PSObject& outObject) {
    return Converter(ioContext).convert(inObject, outObject, 0);
}

// Scopes nest: each remembers the matrix recorded before it and puts it back at its end, so they
// must end in reverse order. PDFState is given the address of mSpace itself, which is therefore
// valid only while this object lives.
PatternSpaceScope::PatternSpaceScope(PDFState* ioPDF, const QPSMatrix& inSpace)
    : mPDF(ioPDF), mPrevious(ioPDF ? ioPDF->patternSpace : nullptr), mSpace(inSpace) {
    if (mPDF) mPDF->patternSpace = &mSpace;
}

PatternSpaceScope::~PatternSpaceScope() {
    if (mPDF) mPDF->patternSpace = mPrevious;
}

PSError instantiatePdfPattern(Interpreter& ioInterp, const PSObject& inPattern, PSObject& outInstance) {
    PSContext& theContext = ioInterp.context();
    PSObject thePattern = inPattern, theDict, theStream;
    MV_TRY(resolvePDF(theContext, thePattern));
    const int theKind = getStreamDict(thePattern, theDict, theStream);
    // Kind 2 brings a stream, the tiling content; any other nonzero kind goes on with its
    // dictionary alone.
    if (theKind == 0) return PSError::typecheck;
    // A tiling pattern paints its content (not a DataSource) with its own resources.
    PSObject theCopy;
    MV_TRY(pdfToPostScript(theContext, theDict, theCopy));
    // The resources and the CTM are given back however the instantiation ends.
    struct Scope {
        PSContext& context;
        PDFState* pdf;
        // Stays false until pushResources has succeeded, so an early return pops nothing that was
        // not pushed.
        bool pushed;
        QPSMatrix ctm;
        ~Scope() {
            currentGState(context).ctm = ctm;
            if (pushed) pdf->popResources();
        }
    } theScope{theContext, PDFState::current(theContext), false, currentGState(theContext).ctm};
    PSObject theResources;
    if (theKind == 2) {
        if (CPSStream* s = theStream.mValue.stream; s && s->isPositionable() && s->position() != 0) s->setPosition(0);
        // Executable, unlike a DataSource: as the PaintProc, the stream is run to paint the cell.
        theStream.setExec(true);
        MV_TRY(theCopy.dictPutByName(theContext, "PaintProc", theStream));
        if (theScope.pdf && theDict.dictGetByName(theContext, "Resources", theResources) == PSError::noerror &&
            resolvePDF(theContext, theResources) == PSError::noerror && theResources.type() == OT_DICT)
            theScope.pushed = theScope.pdf->pushResources(theResources);
    }
    // The pattern's Matrix maps pattern space onto the space where the content began.
    QPSMatrix theMatrix(MATINIT_Ident);
    PSObject theValue;
    double m[6];
    // A missing or malformed Matrix is no error; the identity stays.
    if (theCopy.dictGetByName(theContext, "Matrix", theValue) == PSError::noerror && theValue.mLen == 6 &&
        theValue.getReals(m, 6) == PSError::noerror)
        theMatrix = QPSMatrix(m[0], m[1], m[2], m[3], m[4], m[5]);
    const PSObject theRoots[] = {thePattern, theCopy, theStream, theResources};
    const RootGuard theGuard(theContext, theRoots, std::size(theRoots));
    const QPSMatrix* const theSpace = theScope.pdf ? theScope.pdf->patternSpace : nullptr;
    // Replaces the CTM, so transformations the content made before naming the pattern do not move
    // it; theScope puts the old one back.
    currentGState(theContext).ctm = theSpace ? *theSpace : pageDefaultMatrix(theContext);
    return makePatternInstance(ioInterp, theCopy, theMatrix, outInstance);
}
