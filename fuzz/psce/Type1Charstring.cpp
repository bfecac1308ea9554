// Hostile charstrings in a fixed Type 1 font (plain charstrings, Subrs 0-3 for flex and hint
// replacement, OtherSubrs procedures, blue zones): each runs hinted at a small size, unhinted at a
// large one and for its width, and must end in an outline or an error, never a crash or a hang.
// Input: a byte n (0-7 Subrs of the input's own), then n times a length byte and that many bytes,
// then the glyph's charstring.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/font/Type1Charstring.h"
#include "pssrc/geom/PSPath.h"

namespace {

std::string hexString(const uint8_t* inData, size_t inSize) {
    static const char kDigits[] = "0123456789abcdef";
    std::string theText = "<";
    for (size_t i = 0; i < inSize; ++i) {
        theText += kDigits[inData[i] >> 4];
        theText += kDigits[inData[i] & 15];
    }
    return theText + ">";
}

class FuzzHost final : public Type1Host {
public:
    FuzzHost(PSContext& ioContext, const PSObject& inFont) : mContext(ioContext), mFont(inFont), mPath(&ioContext) {}
    PSPath& outlinePath() override { return mPath; }
    // Within a show an error in an OtherSubrs procedure stops the show; here no `stopped` lies below,
    // so the glyph is ended as the show would be (else every later call would record the error again).
    PSError runProcedure(const PSObject& inProc) override {
        const PSError theError = runFontProcedure(mContext, mFont, inProc);
        PSObject theErrors = mContext.interpreter().wellKnown(WellKnown::DollarError);
        PSObject theNew;
        if (theError != PSError::noerror || theErrors.dictGetByName(mContext, "newerror", theNew) != PSError::noerror ||
            !theNew.isBool() || theNew.mValue.i == 0)
            return theError;
        theErrors.dictPutByName(mContext, "newerror", PSObject::makeBool(false));
        return PSError::invalidfont;
    }

private:
    PSContext& mContext;
    PSObject mFont;
    PSPath mPath;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t theSubrCount = data[0] % 8;
    size_t thePos = 1;
    std::string theSubrs;
    for (size_t i = 0; i < theSubrCount && thePos < size; ++i) {
        const size_t theLength = std::min<size_t>(data[thePos], size - thePos - 1);
        ++thePos;
        theSubrs += ' ' + hexString(data + thePos, theLength);
        thePos += theLength;
    }
    const std::string theProgram =
        "/F 10 dict dup begin /FontBBox [0 -200 1000 800] def /Private 20 dict dup begin /lenIV -1 def "
        "/BlueValues [-15 0 500 515 700 712] def /OtherBlues [-250 -240] def /StdHW [50] def /StdVW [80] def "
        "/StemSnapH [50 60] def /BlueScale 0.04 def "
        "/Subrs [ <8e8b0c100c110c110c210b> <8b8c0c100b> <8b8d0c100b> <0b>" + theSubrs +
        " ] def /OtherSubrs [ {} {} {} { pop 3 } { add } { 0 1 rlineto } ] def end def "
        "/CharStrings 1 dict dup begin /g " + hexString(data + thePos, size - thePos) + " def end def end def";
    PSJobLimits theLimits;
    theLimits.memoryCap = 64 << 20;
    theLimits.timeLimit = std::chrono::milliseconds(200);
    PSContext theContext(theLimits);
    Interpreter& theInterp = theContext.interpreter();
    theInterp.beginJob();
    theInterp.runString(theProgram.c_str(), static_cast<int64_t>(theProgram.size()));
    PSObject theFont;
    if (theInterp.wellKnown(WellKnown::UserDict).dictGetByName(theContext, "F", theFont) != PSError::noerror) return 0;
    Type1Program theType1(theContext, theFont);
    PSObject theName;
    theName.makeName(theContext, "g", TextStorage::Static);
    CharstringBytes theBytes;
    if (theType1.valid() != PSError::noerror || !theType1.getCharstring(theName, theBytes)) return 0;
    const QPSMatrix kMatrices[] = {QPSMatrix(0.012, 0, 0, -0.012, 10, 20), QPSMatrix(1.5, 0.2, 0.1, 1.5, 0, 0),
                                   QPSMatrix(0.012, 0, 0, 0.012, 0, 0)};
    for (int i = 0; i < 3; ++i) {
        Type1ShowSetup theSetup;
        theSetup.toDevice = kMatrices[i];
        theSetup.widthOnly = i == 2;
        FuzzHost theHost(theContext, theFont);
        Type1Interpreter theInterpreter(theContext, theType1);
        theInterpreter.setShow(theSetup);
        Type1GlyphInfo theInfo;
        try {
            theInterpreter.runGlyph(theBytes, theHost, nullptr, theInfo);
        } catch (const PSException&) {
            // Over the memory cap or the deadline: the execution loop turns these into errors.
        }
    }
    return 0;
}
