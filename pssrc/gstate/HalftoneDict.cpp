/*
 * Builds Halftone objects from PostScript halftone dictionaries or from separate frequency, angle
 * and spot procedure operands. Both entry points hand Halftone::build a function that fills the
 * new object. For a dictionary that is parseDict, which picks a parser by HalftoneType; the
 * parsers make spot or threshold screens and put them in numbered colourant slots. A single screen
 * is spread with fill, while colour sets also choose a gray screen. Errors travel back as PSError
 * values, though the colour parser for types 2 and 4 takes some of them as a sign to try the next
 * set.
 */
#include "pssrc/gstate/HalftoneDict.h"

#include <cmath>
#include <string>

#include "pssrc/core/CPSStream.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/VMemory.h"
#include "pssrc/func/PSFunction.h"
#include "pssrc/func/SpotFunction.h"

namespace {

// The colourant prefixes of HalftoneTypes 2, 4 and 5: the RGB set, the CMYK set, then Gray.
constexpr const char* kRGB[] = {"Red", "Green", "Blue"};
// The position in these arrays is the slot number, so Red and Cyan share slot 0, and Black takes
// slot 3.
constexpr const char* kCMYK[] = {"Cyan", "Magenta", "Yellow", "Black"};

// An integer entry: typecheck when missing or not an integer.
PSError intEntry(PSContext& ioContext, const PSObject& inDict, const char* inKey, int& outValue) {
    // Any lookup error is turned into typecheck, and outValue changes only on success.
    PSObject theValue;
    if (inDict.dictGetByName(ioContext, inKey, theValue) != PSError::noerror || !theValue.isInt())
        return PSError::typecheck;
    outValue = theValue.intValue();
    return PSError::noerror;
}

bool hasEntry(PSContext& ioContext, const PSObject& inDict, const char* inKey) {
    PSObject theValue;
    // A lookup that fails for any reason counts as a missing entry.
    return inDict.dictGetByName(ioContext, inKey, theValue) == PSError::noerror;
}

// "Red" and "Frequency" give "RedFrequency"; an empty prefix gives the plain key. Callers use
// c_str() within the same full expression, which keeps the temporary string alive for the lookup.
std::string keyOf(const char* inPrefix, const char* inKey) { return std::string(inPrefix) + inKey; }

// The function of a spot function operand: a name's built-in routine, a procedure over [-1, 1] x
// [-1, 1], or a function dictionary.
PSError spotFunction(PSContext& ioContext, const PSObject& inSpot, Ref<PSFunction>& outFunction) {
    if (inSpot.type() == OT_NAME) {
        outFunction = makeRef<PSFunction, SpotFunction>(inSpot);
        return PSError::noerror;
    }
    // Only an executable array is a procedure; a literal one falls through to the typecheck below.
    if ((inSpot.type() == OT_ARRAY || inSpot.type() == OT_PACKEDARRAY) && inSpot.isExec()) {
        constexpr double kDomain[4] = {-1, 1, -1, 1};
        constexpr double kRange[2] = {-1, 1};
        outFunction = makeRef<PSFunction, CalcFunction>(ioContext, 2, 1, inSpot, kDomain, kRange);
        return outFunction->error();
    }
    if (inSpot.type() != OT_DICT) return PSError::typecheck;
    MV_TRY(makeFunction(ioContext, inSpot, outFunction));
    // A spot function takes the x and y of a point in the cell, so exactly two inputs are
    // required. More than one output is accepted.
    return outFunction && outFunction->inputs() == 2 && outFunction->outputs() >= 1 ? PSError::noerror
                                                                                    : PSError::rangecheck;
}

PSError makeSpot(PSContext& ioContext, double inFrequency, double inAngle, const PSObject& inSpot,
                 const double inRes[2], Ref<HalftoneScreen>& outScreen) {
    // Written as a negated comparison so that a NaN frequency is refused along with zero and
    // negative ones; infinity is caught by isfinite.
    if (!(inFrequency > 0) || !std::isfinite(inFrequency) || !std::isfinite(inAngle)) return PSError::rangecheck;
    Ref<PSFunction> theFunction;
    MV_TRY(spotFunction(ioContext, inSpot, theFunction));
    auto theScreen = makeRef<HalftoneSpot>(inFrequency, inAngle);
    // The save level is read before build, which may run a PostScript procedure. Level 3 before
    // and 2 after gives invalidrestore, while an equal or higher level passes.
    const int theLevel = ioContext.localVM().topLevel();
    MV_TRY(theScreen->build(*theFunction, inRes[0], inRes[1]));
    // A procedure that restored below the level the halftone was set at may have taken its operands.
    if (ioContext.localVM().topLevel() < theLevel) return PSError::invalidrestore;
    outScreen = Ref<HalftoneScreen>(theScreen.get());
    return PSError::noerror;
}

// Frequency, Angle and SpotFunction (each under inPrefix): typecheck when one is missing or wrong.
PSError parseSpotScreen(PSContext& ioContext, const PSObject& inDict, const char* inPrefix, const double inRes[2],
                        Ref<HalftoneScreen>& outScreen) {
    PSObject theFrequency, theAngle, theSpot;
    // The type tests stand last, so they look at the objects only once all three lookups have
    // succeeded.
    if (inDict.dictGetByName(ioContext, keyOf(inPrefix, "Frequency").c_str(), theFrequency) != PSError::noerror ||
        inDict.dictGetByName(ioContext, keyOf(inPrefix, "Angle").c_str(), theAngle) != PSError::noerror ||
        inDict.dictGetByName(ioContext, keyOf(inPrefix, "SpotFunction").c_str(), theSpot) != PSError::noerror ||
        !theFrequency.isNumber() || !theAngle.isNumber())
        return PSError::typecheck;
    const PSError theError = makeSpot(ioContext, theFrequency.numberValue(), theAngle.numberValue(), theSpot, inRes, outScreen);
    // A colour prefix ends the work here: the actual values are written back only for a dictionary
    // with unprefixed keys.
    if (theError != PSError::noerror || *inPrefix) return theError;
    // What the screen gives on the device, where the dictionary asks for it.
    const auto* theSpotScreen = static_cast<const HalftoneSpot*>(outScreen.get());
    // inDict is const, so the puts go through a copy of the object. Their results are not looked
    // at, and a value that can't be stored doesn't fail the screen.
    PSObject theDict = inDict;
    // An entry is replaced only if it is already there and the dictionary has unlimited access;
    // otherwise the step is passed over without an error.
    if (hasEntry(ioContext, inDict, "ActualFrequency") && inDict.checkAccess(Access::Unlimited))
        theDict.dictPutByName(ioContext, "ActualFrequency", PSObject::makeReal(static_cast<float>(theSpotScreen->actualFrequency())));
    if (hasEntry(ioContext, inDict, "ActualAngle") && inDict.checkAccess(Access::Unlimited))
        theDict.dictPutByName(ioContext, "ActualAngle", PSObject::makeReal(static_cast<float>(theSpotScreen->angle())));
    return PSError::noerror;
}

// The thresholds of a string or a readable file.
PSError thresholdSource(const PSObject& inThresholds, CPSStream*& outStream) {
    // With noerror, a null outStream tells the caller that the thresholds are a string, so it is
    // cleared before any return.
    outStream = nullptr;
    if (inThresholds.type() == OT_STRING) {
        return inThresholds.checkAccess(Access::ReadOnly) ? PSError::noerror : PSError::invalidaccess;
    }
    if (inThresholds.type() != OT_FILE) return PSError::typecheck;
    if (!inThresholds.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
    outStream = inThresholds.mValue.stream;
    // A file object without a stream, or one not open for reading, answers ioerror, where a lack
    // of access rights answers invalidaccess.
    if (!outStream || outStream->mode() != StreamMode::Read) return PSError::ioerror;
    return PSError::noerror;
}

// Width, Height and Thresholds (under inPrefix) of HalftoneTypes 3, 4 and 6: a string of exactly
// Width x Height bytes (any length with inAnyLength) or a file.
PSError parseThresholdScreen(PSContext& ioContext, const PSObject& inDict, const char* inPrefix, bool inAnyLength,
                             Ref<HalftoneScreen>& outScreen) {
    int theWidth = 0, theHeight = 0;
    PSObject theThresholds;
    if (intEntry(ioContext, inDict, keyOf(inPrefix, "Width").c_str(), theWidth) != PSError::noerror ||
        intEntry(ioContext, inDict, keyOf(inPrefix, "Height").c_str(), theHeight) != PSError::noerror ||
        inDict.dictGetByName(ioContext, keyOf(inPrefix, "Thresholds").c_str(), theThresholds) != PSError::noerror)
        return PSError::typecheck;
    CPSStream* theStream = nullptr;
    MV_TRY(thresholdSource(theThresholds, theStream));
    PSError theError = PSError::noerror;
    // The kind of source and not HalftoneType picks the number passed on: 6 for a file, 3 for a
    // string. No length is compared here for a file.
    if (theStream) {
        outScreen = makeRef<HalftoneScreen, HalftoneTA>(theWidth, theHeight, theStream, 6, theError);
        return theError;
    }
    // A 16 x 16 cell needs exactly 256 bytes. The product is taken in 64 bits because large sides
    // such as 70000 x 70000 would overflow an int.
    if (!inAnyLength && int64_t{theThresholds.mLen} != int64_t{theWidth} * theHeight) return PSError::rangecheck;
    outScreen = makeRef<HalftoneScreen, HalftoneTA>(theWidth, theHeight, theThresholds.mValue.bytes, theThresholds.mLen, 3, theError);
    return theError;
}

// HalftoneTypes 10 and 16: Width and Height (type 10: or Xsquare), a second rectangle of Width2 and
// Height2 (type 10: Ysquare), Thresholds a string of at least the cells' bytes or a file.
PSError parseThreshold2Screen(PSContext& ioContext, const PSObject& inDict, int inType, Ref<HalftoneScreen>& outScreen) {
    // The order is width and height of the first rectangle, then of the second. Xsquare 20 and
    // Ysquare 12 give {20, 20, 12, 12}, which is 400 + 144 = 544 cells.
    int theSize[4] = {0, 0, 0, 0};
    bool theTwo = false;
    if (inType == 10 && hasEntry(ioContext, inDict, "Xsquare")) {
        if (intEntry(ioContext, inDict, "Xsquare", theSize[0]) != PSError::noerror ||
            intEntry(ioContext, inDict, "Ysquare", theSize[2]) != PSError::noerror)
            return PSError::typecheck;
        theSize[1] = theSize[0];
        theSize[3] = theSize[2];
        theTwo = true;
    } else {
        if (intEntry(ioContext, inDict, "Width", theSize[0]) != PSError::noerror ||
            intEntry(ioContext, inDict, "Height", theSize[1]) != PSError::noerror)
            return PSError::typecheck;
        // Width2 alone decides whether there is a second rectangle; once it is present, Height2 is
        // required too.
        theTwo = hasEntry(ioContext, inDict, "Width2");
        if (theTwo && (intEntry(ioContext, inDict, "Width2", theSize[2]) != PSError::noerror ||
                       intEntry(ioContext, inDict, "Height2", theSize[3]) != PSError::noerror))
            return PSError::typecheck;
    }
    PSObject theThresholds;
    if (inDict.dictGetByName(ioContext, "Thresholds", theThresholds) != PSError::noerror) return PSError::typecheck;
    CPSStream* theStream = nullptr;
    MV_TRY(thresholdSource(theThresholds, theStream));
    // Negative sides are refused before the multiplication, since two of them would give a
    // positive cell count.
    for (const int theSide : theSize)
        if (theSide < 0) return PSError::rangecheck;
    const int64_t theCells = int64_t{theSize[0]} * theSize[1] + int64_t{theSize[2]} * theSize[3];
    // Type 16 needs two bytes per cell: 8 x 8 and 4 x 4 make 80 cells and need 160 bytes. A longer
    // string is accepted, unlike in parseThresholdScreen.
    if (!theStream && int64_t{theThresholds.mLen} < theCells * (inType == 16 ? 2 : 1)) return PSError::rangecheck;
    PSError theError = PSError::noerror;
    const uint8_t* theBytes = theStream ? nullptr : theThresholds.mValue.bytes;
    const size_t theCount = theStream ? 0 : theThresholds.mLen;
    // A second rectangle with a zero side holds no cells, so the screen is then built from the
    // first one alone.
    if (theTwo && theSize[2] > 0 && theSize[3] > 0) {
        outScreen = theStream ? makeRef<HalftoneScreen, HalftoneTA2>(theSize[0], theSize[1], theSize[2], theSize[3], theStream, inType, theError)
                              : makeRef<HalftoneScreen, HalftoneTA2>(theSize[0], theSize[1], theSize[2], theSize[3], theBytes, theCount, inType, theError);
    } else {
        outScreen = theStream ? makeRef<HalftoneScreen, HalftoneTA>(theSize[0], theSize[1], theStream, inType, theError)
                              : makeRef<HalftoneScreen, HalftoneTA>(theSize[0], theSize[1], theBytes, theCount, inType, theError);
    }
    return theError;
}

// One sub-dictionary of HalftoneType 5: types 1, 3, 6, 10 and 16.
PSError parseSubDict(PSContext& ioContext, const PSObject& inDict, const double inRes[2], Ref<HalftoneScreen>& outScreen) {
    if (inDict.type() != OT_DICT) return PSError::typecheck;
    int theType = 0;
    MV_TRY(intEntry(ioContext, inDict, "HalftoneType", theType));
    switch (theType) {
    case 1: return parseSpotScreen(ioContext, inDict, "", inRes, outScreen);
    case 3:
    case 6: return parseThresholdScreen(ioContext, inDict, "", false, outScreen);
    case 10:
    case 16: return parseThreshold2Screen(ioContext, inDict, theType, outScreen);
    // The types that hold several colourants, 2, 4 and 5, are refused here, so sub-dictionaries
    // can't nest further.
    default: return PSError::rangecheck;
    }
}

// HalftoneTypes 2 (spot triples) and 4 (threshold triples): Red, Green, Blue; else Cyan, Magenta,
// Yellow, Black; else Gray alone. The first colour with an entry missing ends a set.
PSError parseColorScreens(Halftone& ioHalftone, PSContext& ioContext, const PSObject& inDict, const double inRes[2],
                          bool inSpot) {
    const auto parseOne = [&](const char* inColour, Ref<HalftoneScreen>& outScreen) {
        // Threshold strings of type 4 may have any length, which is what the true passes on; type
        // 3 demands the exact size.
        return inSpot ? parseSpotScreen(ioContext, inDict, inColour, inRes, outScreen)
                      : parseThresholdScreen(ioContext, inDict, inColour, true, outScreen);
    };
    const auto parseSet = [&](const char* const* inColours, int inCount) {
        int theMade = 0;
        for (; theMade < inCount; ++theMade) {
            Ref<HalftoneScreen> theScreen;
            // Any error ends the set, not just a missing key, and the count tells how far it got.
            // Screens already set stay in their slots: after a lone Red, the CMYK pass starts
            // again at slot 0 and writes over it.
            if (parseOne(inColours[theMade], theScreen) != PSError::noerror) break;
            ioHalftone.setScreen(theMade, theScreen);
        }
        return theMade;
    };
    if (parseSet(kRGB, 3) == 3) {
        ioHalftone.setScreenCount(3);
        // Three colours leave slot 3 without a screen of its own, so it shares the one in slot 0.
        ioHalftone.setScreen(3, Ref<HalftoneScreen>(ioHalftone.screen(0)));
    } else if (parseSet(kCMYK, 4) == 4) {
        ioHalftone.setScreenCount(4);
    } else {
        Ref<HalftoneScreen> theGray;
        // Gray is the last choice, so here its error is returned to the caller.
        MV_TRY(parseOne("Gray", theGray));
        ioHalftone.fill(theGray);
        ioHalftone.setScreenCount(1);
        return PSError::noerror;
    }
    Ref<HalftoneScreen> theGray;
    // The last screen is Blue's (slot 2) for RGB and Black's (slot 3) for CMYK. It becomes the
    // gray screen when the Gray entries are missing or can't be used.
    const Ref<HalftoneScreen> theLast(ioHalftone.screen(ioHalftone.screenCount() - 1));
    ioHalftone.setGray(parseOne("Gray", theGray) == PSError::noerror ? theGray : theLast);
    return PSError::noerror;
}

// HalftoneType 5: a sub-dictionary per colourant; Gray, when there, serves every slot.
PSError parseComponentDicts(Halftone& ioHalftone, PSContext& ioContext, const PSObject& inDict,
                            const double inRes[2]) {
    // Unlike the set parser of types 2 and 4, this one skips a missing colourant and goes on, but
    // an error in one that is present stops it. The result is a count from 0 up, or the error code
    // negated.
    const auto parseSet = [&](const char* const* inColours, int inCount) -> int {
        int theMade = 0;
        for (int i = 0; i < inCount; ++i) {
            PSObject theSub;
            if (inDict.dictGetByName(ioContext, inColours[i], theSub) != PSError::noerror) continue;
            // Starting from the slot's present screen means that a sub-dictionary refused before a
            // screen is made puts the same screen back.
            Ref<HalftoneScreen> theScreen(ioHalftone.screen(i));
            const PSError theError = parseSubDict(ioContext, theSub, inRes, theScreen);
            ioHalftone.setScreen(i, theScreen);
            if (theError != PSError::noerror) return -static_cast<int>(theError);
            ++theMade;
        }
        return theMade;
    };
    const int theRGB = parseSet(kRGB, 3);
    if (theRGB < 0) return static_cast<PSError>(-theRGB);
    // The CMYK pass writes to the same slots, so the RGB screens are held here first. With Red,
    // Green, Blue and a lone Cyan, slot 0 ends up with Cyan's screen and has to be restored below.
    Ref<HalftoneScreen> theRGBScreens[3];
    for (int i = 0; i < 3; ++i) theRGBScreens[i] = Ref<HalftoneScreen>(ioHalftone.screen(i));
    const int theCMYK = parseSet(kCMYK, 4);
    if (theCMYK < 0) return static_cast<PSError>(-theCMYK);
    // Default serves where Gray is missing, as documents written for other interpreters expect.
    PSObject theGraySub;
    // Gray is tried before Default, and either one replaces even a complete colour set. The colour
    // sub-dictionaries have been parsed by then, so an error in one of them has already been
    // returned.
    if (inDict.dictGetByName(ioContext, "Gray", theGraySub) == PSError::noerror ||
        inDict.dictGetByName(ioContext, "Default", theGraySub) == PSError::noerror) {
        Ref<HalftoneScreen> theGray;
        MV_TRY(parseSubDict(ioContext, theGraySub, inRes, theGray));
        ioHalftone.fill(theGray);
        ioHalftone.setScreenCount(1);
        return PSError::noerror;
    }
    // A full CMYK set wins over a full RGB set. Its screens were written last and still stand in
    // slots 0 to 3.
    if (theCMYK == 4) {
        ioHalftone.setScreenCount(4);
    } else if (theRGB == 3) {
        for (int i = 0; i < 3; ++i) ioHalftone.setScreen(i, theRGBScreens[i]);
        ioHalftone.setScreen(3, theRGBScreens[0]);
        ioHalftone.setScreenCount(3);
    } else {
        // Neither set is complete and no Gray or Default stands in, for example with Red and Green
        // alone.
        return PSError::typecheck;
    }
    // Gray takes the last colour's screen: Black's with four screens, Blue's with three.
    ioHalftone.setGray(Ref<HalftoneScreen>(ioHalftone.screen(ioHalftone.screenCount() - 1)));
    return PSError::noerror;
}

// A halftone dictionary of any type into ioHalftone.
PSError parseDict(Halftone& ioHalftone, PSContext& ioContext, const PSObject& inDict, const double inRes[2]) {
    if (inDict.type() != OT_DICT) return PSError::typecheck;
    if (!inDict.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
    PSObject theType;
    // A missing HalftoneType returns the lookup's own error here, where parseSubDict answers
    // typecheck.
    MV_TRY(inDict.dictGetByName(ioContext, "HalftoneType", theType));
    if (!theType.isInt()) return PSError::typecheck;
    // The type has to be set before the switch, which reads it back from the halftone.
    ioHalftone.setType(theType.intValue());
    Ref<HalftoneScreen> theScreen;
    PSError theError = PSError::noerror;
    switch (ioHalftone.halftoneType()) {
    case 1: theError = parseSpotScreen(ioContext, inDict, "", inRes, theScreen); break;
    case 2: return parseColorScreens(ioHalftone, ioContext, inDict, inRes, true);
    case 3:
    case 6: theError = parseThresholdScreen(ioContext, inDict, "", false, theScreen); break;
    case 4: return parseColorScreens(ioHalftone, ioContext, inDict, inRes, false);
    case 5: return parseComponentDicts(ioHalftone, ioContext, inDict, inRes);
    case 10:
    case 16: theError = parseThreshold2Screen(ioContext, inDict, ioHalftone.halftoneType(), theScreen); break;
    case 100: {
        PSObject theSubtype;
        // Only a non-zero integer Subtype picks the ordered screen; a missing one, a zero or
        // another type of value gives diffusion.
        const bool theOrdered = inDict.dictGetByName(ioContext, "Subtype", theSubtype) == PSError::noerror &&
                                theSubtype.isInt() && theSubtype.intValue() != 0;
        theScreen = theOrdered ? makeRef<HalftoneScreen, HalftoneBayer16>() : makeRef<HalftoneScreen, HalftoneDiffuse>();
        break;
    }
    default: return PSError::rangecheck;
    }
    // Only types with a single screen get here, and it is spread over the slots; types 2, 4 and 5
    // have returned with their slots set.
    if (theError == PSError::noerror) ioHalftone.fill(theScreen);
    return theError;
}

}  // namespace

PSError halftoneFromDict(PSContext& ioContext, const PSObject& inDict, const double inRes[2], Ref<Halftone>& outHalftone) {
    return Halftone::build([&](Halftone& ioHalftone) { return parseDict(ioHalftone, ioContext, inDict, inRes); },
                           outHalftone);
}

PSError halftoneFromScreens(PSContext& ioContext, int inCount, const double* inFrequencies, const double* inAngles,
                            const PSObject* inProcedures, const double inRes[2], Ref<Halftone>& outHalftone) {
    // A dictionary as the first procedure operand describes the whole halftone, so the
    // frequencies, the angles and any further operands are not used.
    if (inProcedures[0].type() == OT_DICT) return halftoneFromDict(ioContext, inProcedures[0], inRes, outHalftone);
    const auto theFill = [&](Halftone& ioHalftone) {
        ioHalftone.setType(1);
        for (int i = 0; i < inCount; ++i) {
            // A dictionary is accepted only in first place, so one among the later operands is a
            // typecheck.
            if (inProcedures[i].type() == OT_DICT) return PSError::typecheck;
            Ref<HalftoneScreen> theScreen;
            MV_TRY(makeSpot(ioContext, inFrequencies[i], inAngles[i], inProcedures[i], inRes, theScreen));
            ioHalftone.setScreen(i, theScreen);
        }
        // One screen serves all slots. Otherwise gray comes from slot 3, so a caller with more
        // than one screen has to pass four, the gray one last.
        if (inCount == 1) ioHalftone.fill(Ref<HalftoneScreen>(ioHalftone.screen(0)));
        else ioHalftone.setGray(Ref<HalftoneScreen>(ioHalftone.screen(3)));
        return PSError::noerror;
    };
    return Halftone::build(theFill, outHalftone);
}
