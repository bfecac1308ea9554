/*
 * Turns halftone dictionaries and screen operands into threshold screens, then uses them to paint
 * colours and coverage into one-bit planes. Parsing fills a slot per colourant and a separate gray
 * screen, and a halftone is handed out only when all of it succeeded. For rendering, setnext()
 * must come first, because it reads the component count and the additive or subtractive sense from
 * the next stage; setcolor() then sets the levels that spans and coverage rows are painted with,
 * while colour rows carry their own levels. All painting goes through eachPlane(), which pairs
 * each plane of a row with its screen and then marks the row's alpha.
 */
#include "pssrc/device/Halftone.h"

#include <algorithm>
#include <cmath>

#include "pssrc/core/CPSStream.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/VMemory.h"
#include "pssrc/func/PSFunction.h"
#include "pssrc/func/SpotFunction.h"
#include "pssrc/pixel/ClrComp.h"
#include "pssrc/pixel/ScanAl16.h"
#include "pssrc/pixel/ScanAl8.h"
#include "pssrc/pixel/ScanAlBW.h"
#include "pssrc/pixel/ScanAlD.h"
#include "pssrc/raster/SpanBatch.h"

namespace {

// The colourant prefixes of HalftoneTypes 2, 4 and 5: the RGB set, the CMYK set, then Gray.
constexpr const char* kRGB[] = {"Red", "Green", "Blue"};
// The order of the names is the order of the slots, so Cyan shares slot 0 with Red, Magenta slot 1
// with Green and Yellow slot 2 with Blue. Parsing one set therefore overwrites what the other left
// there.
constexpr const char* kCMYK[] = {"Cyan", "Magenta", "Yellow", "Black"};

// Both ends are included and the leftmost pixel is the high bit of its byte: columns 3 to 9 set
// 0x1F in byte 0 and 0xC0 in byte 1. An end before the start sets nothing.
void setBits(uint8_t* ioBits, int inX0, int inX1) {
    for (int x = inX0; x <= inX1; ++x) ioBits[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
}

// Changes one bit and keeps its seven neighbours: column 10 is bit 0x20 of byte 1.
void writeBit(uint8_t* ioBits, int inX, bool inSet) {
    const uint8_t theBit = static_cast<uint8_t>(0x80 >> (inX & 7));
    if (inSet) ioBits[inX >> 3] |= theBit;
    else ioBits[inX >> 3] &= static_cast<uint8_t>(~theBit);
}

// An integer entry: typecheck when missing or not an integer.
PSError intEntry(PSContext& ioContext, const PSObject& inDict, const char* inKey, int& outValue) {
    // A failed lookup of whatever kind is reported as typecheck, and outValue keeps its old value
    // on failure, so callers can preset it.
    PSObject theValue;
    if (inDict.dictGetByName(ioContext, inKey, theValue) != PSError::noerror || !theValue.isInt())
        return PSError::typecheck;
    outValue = theValue.intValue();
    return PSError::noerror;
}

// Tests presence alone, whatever the type of the value; the callers that need an integer read it
// again with intEntry().
bool hasEntry(PSContext& ioContext, const PSObject& inDict, const char* inKey) {
    PSObject theValue;
    return inDict.dictGetByName(ioContext, inKey, theValue) == PSError::noerror;
}

// An empty prefix gives the plain key, so the same parser reads "Frequency" from a type 1
// dictionary and "RedFrequency" from a type 2 one.
std::string keyOf(const char* inPrefix, const char* inKey) { return std::string(inPrefix) + inKey; }

// The function of a spot function operand: a name's built-in routine, a procedure over [-1, 1] x
// [-1, 1], or a function dictionary.
PSError spotFunction(PSContext& ioContext, const PSObject& inSpot, Ref<PSFunction>& outFunction) {
    if (inSpot.type() == OT_NAME) {
        outFunction = Ref<PSFunction>(new SpotFunction(inSpot));
        return PSError::noerror;
    }
    // Only an executable array counts as a procedure. A literal array falls through to the
    // dictionary test below and ends as a typecheck.
    if ((inSpot.type() == OT_ARRAY || inSpot.type() == OT_PACKEDARRAY) && inSpot.isExec()) {
        constexpr double kDomain[4] = {-1, 1, -1, 1};
        constexpr double kRange[2] = {-1, 1};
        outFunction = Ref<PSFunction>(new CalcFunction(ioContext, 2, 1, inSpot, kDomain, kRange));
        return outFunction->error();
    }
    if (inSpot.type() != OT_DICT) return PSError::typecheck;
    if (const PSError theError = makeFunction(ioContext, inSpot, outFunction); theError != PSError::noerror)
        return theError;
    // A spot function maps a point of the cell to a value, so a dictionary's function must take
    // exactly two inputs. Having more than one output is accepted.
    return outFunction && outFunction->inputs() == 2 && outFunction->outputs() >= 1 ? PSError::noerror
                                                                                    : PSError::rangecheck;
}

PSError makeSpot(PSContext& ioContext, double inFrequency, double inAngle, const PSObject& inSpot,
                 const double inRes[2], Ref<HalftoneScreen>& outScreen) {
    // Written as a negated comparison so that a NaN frequency, for which every comparison is
    // false, is refused along with zero and negative ones.
    if (!(inFrequency > 0) || !std::isfinite(inFrequency) || !std::isfinite(inAngle)) return PSError::rangecheck;
    Ref<PSFunction> theFunction;
    if (const PSError theError = spotFunction(ioContext, inSpot, theFunction); theError != PSError::noerror)
        return theError;
    Ref<HalftoneSpot> theScreen(new HalftoneSpot(inFrequency, inAngle, inSpot));
    // The save level is noted before build(), which is given the function made from the job's spot
    // operand, so that it can be compared once the build is over.
    const int theLevel = ioContext.localVM().topLevel();
    if (const PSError theError = theScreen->build(*theFunction, inRes[0], inRes[1]); theError != PSError::noerror)
        return theError;
    // A procedure that restored below the level the halftone was set at may have taken its operands.
    if (ioContext.localVM().topLevel() < theLevel) return PSError::invalidrestore;
    // The result is stored only after every check has passed, so a failed call leaves the caller's
    // slot as it was.
    outScreen = Ref<HalftoneScreen>(theScreen.get());
    return PSError::noerror;
}

// Frequency, Angle and SpotFunction (each under inPrefix): typecheck when one is missing or wrong.
PSError parseSpotScreen(PSContext& ioContext, const PSObject& inDict, const char* inPrefix, const double inRes[2],
                        Ref<HalftoneScreen>& outScreen) {
    PSObject theFrequency, theAngle, theSpot;
    if (inDict.dictGetByName(ioContext, keyOf(inPrefix, "Frequency").c_str(), theFrequency) != PSError::noerror ||
        inDict.dictGetByName(ioContext, keyOf(inPrefix, "Angle").c_str(), theAngle) != PSError::noerror ||
        inDict.dictGetByName(ioContext, keyOf(inPrefix, "SpotFunction").c_str(), theSpot) != PSError::noerror ||
        !theFrequency.isNumber() || !theAngle.isNumber())
        return PSError::typecheck;
    const PSError theError = makeSpot(ioContext, theFrequency.numberValue(), theAngle.numberValue(), theSpot, inRes, outScreen);
    // A prefixed screen is one of several in the same dictionary and stops here; the Actual
    // entries are written back for an unprefixed one only.
    if (theError != PSError::noerror || *inPrefix) return theError;
    // What the screen gives on the device, where the dictionary asks for it.
    const auto* theSpotScreen = static_cast<const HalftoneSpot*>(outScreen.get());
    PSObject theDict = inDict;
    // The entry has to be there already and the dictionary has to be writable. Without either, the
    // dictionary stays unchanged and the screen is still good, so this is no error.
    if (hasEntry(ioContext, inDict, "ActualFrequency") && inDict.checkAccess(Access::Unlimited))
        theDict.dictPutByName(ioContext, "ActualFrequency", PSObject::makeReal(static_cast<float>(theSpotScreen->actualFrequency())));
    if (hasEntry(ioContext, inDict, "ActualAngle") && inDict.checkAccess(Access::Unlimited))
        theDict.dictPutByName(ioContext, "ActualAngle", PSObject::makeReal(static_cast<float>(theSpotScreen->angle())));
    return PSError::noerror;
}

// The thresholds of a string or a readable file.
PSError thresholdSource(const PSObject& inThresholds, CPSStream*& outStream) {
    // A null stream together with noerror tells the caller that the thresholds are in the string
    // itself; a file that passes gives a non-null stream open for reading.
    outStream = nullptr;
    if (inThresholds.type() == OT_STRING) {
        return inThresholds.checkAccess(Access::ReadOnly) ? PSError::noerror : PSError::invalidaccess;
    }
    if (inThresholds.type() != OT_FILE) return PSError::typecheck;
    if (!inThresholds.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
    outStream = inThresholds.mValue.stream;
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
    if (const PSError theError = thresholdSource(theThresholds, theStream); theError != PSError::noerror) return theError;
    PSError theError = PSError::noerror;
    if (theStream) {
        // The source of the thresholds, not the dictionary's HalftoneType, picks the type number
        // passed on: a file goes as 6 and a string as 3, also for the triples of type 4. The
        // constructor reports through theError, so outScreen may be set even when the call fails
        // and must not be used then.
        outScreen = Ref<HalftoneScreen>(new HalftoneTA(theWidth, theHeight, theStream, 6, theError));
        return theError;
    }
    // The product is taken in 64 bits, so that large sides cannot wrap round to the string's
    // length: 65536 x 65536 would be 0 in 32 bits.
    if (!inAnyLength && int64_t{theThresholds.mLen} != int64_t{theWidth} * theHeight) return PSError::rangecheck;
    outScreen = Ref<HalftoneScreen>(new HalftoneTA(theWidth, theHeight, theThresholds.mValue.bytes, theThresholds.mLen, 3, theError));
    return theError;
}

// HalftoneTypes 10 and 16: Width and Height (type 10: or Xsquare), a second rectangle of Width2 and
// Height2 (type 10: Ysquare), Thresholds a string of at least the cells' bytes or a file.
PSError parseThreshold2Screen(PSContext& ioContext, const PSObject& inDict, int inType, Ref<HalftoneScreen>& outScreen) {
    // The first two sizes are the width and height of the first rectangle, the last two those of
    // the second. They stay zero when there is no second one, so the sums below need no special
    // case.
    int theSize[4] = {0, 0, 0, 0};
    bool theTwo = false;
    if (inType == 10 && hasEntry(ioContext, inDict, "Xsquare")) {
        if (intEntry(ioContext, inDict, "Xsquare", theSize[0]) != PSError::noerror ||
            intEntry(ioContext, inDict, "Ysquare", theSize[2]) != PSError::noerror)
            return PSError::typecheck;
        // Each square gives both sides of its rectangle: Xsquare 4 and Ysquare 2 become 4 x 4 and
        // 2 x 2, which is 20 cells.
        theSize[1] = theSize[0];
        theSize[3] = theSize[2];
        theTwo = true;
    } else {
        if (intEntry(ioContext, inDict, "Width", theSize[0]) != PSError::noerror ||
            intEntry(ioContext, inDict, "Height", theSize[1]) != PSError::noerror)
            return PSError::typecheck;
        theTwo = hasEntry(ioContext, inDict, "Width2");
        if (theTwo && (intEntry(ioContext, inDict, "Width2", theSize[2]) != PSError::noerror ||
                       intEntry(ioContext, inDict, "Height2", theSize[3]) != PSError::noerror))
            return PSError::typecheck;
    }
    PSObject theThresholds;
    if (inDict.dictGetByName(ioContext, "Thresholds", theThresholds) != PSError::noerror) return PSError::typecheck;
    CPSStream* theStream = nullptr;
    if (const PSError theError = thresholdSource(theThresholds, theStream); theError != PSError::noerror) return theError;
    // Negative sides have to go before the products are formed, since two of them would multiply
    // to a positive cell count.
    for (const int theSide : theSize)
        if (theSide < 0) return PSError::rangecheck;
    const int64_t theCells = int64_t{theSize[0]} * theSize[1] + int64_t{theSize[2]} * theSize[3];
    // Type 16 takes two bytes a cell: 16 x 16 and 8 x 8 make 320 cells and need 640 bytes. A
    // longer string is accepted. The length of a file is not known here, so it is not tested.
    if (!theStream && int64_t{theThresholds.mLen} < theCells * (inType == 16 ? 2 : 1)) return PSError::rangecheck;
    PSError theError = PSError::noerror;
    const uint8_t* theBytes = theStream ? nullptr : theThresholds.mValue.bytes;
    const size_t theCount = theStream ? 0 : theThresholds.mLen;
    // A second rectangle with a zero side has no cells and is dropped: Xsquare 4 with Ysquare 0
    // gives the plain single 4 x 4 screen.
    if (theTwo && theSize[2] > 0 && theSize[3] > 0) {
        outScreen = theStream ? Ref<HalftoneScreen>(new HalftoneTA2(theSize[0], theSize[1], theSize[2], theSize[3], theStream, inType, theError))
                              : Ref<HalftoneScreen>(new HalftoneTA2(theSize[0], theSize[1], theSize[2], theSize[3], theBytes, theCount, inType, theError));
    } else {
        outScreen = theStream ? Ref<HalftoneScreen>(new HalftoneTA(theSize[0], theSize[1], theStream, inType, theError))
                              : Ref<HalftoneScreen>(new HalftoneTA(theSize[0], theSize[1], theBytes, theCount, inType, theError));
    }
    return theError;
}

// One sub-dictionary of HalftoneType 5: types 1, 3, 6, 10 and 16.
PSError parseSubDict(PSContext& ioContext, const PSObject& inDict, const double inRes[2], Ref<HalftoneScreen>& outScreen) {
    if (inDict.type() != OT_DICT) return PSError::typecheck;
    int theType = 0;
    if (const PSError theError = intEntry(ioContext, inDict, "HalftoneType", theType); theError != PSError::noerror)
        return theError;
    switch (theType) {
    case 1: return parseSpotScreen(ioContext, inDict, "", inRes, outScreen);
    case 3:
    case 6: return parseThresholdScreen(ioContext, inDict, "", false, outScreen);
    case 10:
    case 16: return parseThreshold2Screen(ioContext, inDict, theType, outScreen);
    // Types that themselves hold several screens, such as 2, 4 and 5, are refused here, so
    // sub-dictionaries do not nest.
    default: return PSError::rangecheck;
    }
}

}  // namespace

Halftone::Halftone(bool inOrdered) {
    fill(inOrdered ? Ref<HalftoneScreen>(new HalftoneBayer16) : Ref<HalftoneScreen>(new HalftoneDiffuse));
}

// The slots and the gray screen all refer to one screen object, not to copies of it, so a change
// made through one slot is seen through all of them.
void Halftone::fill(const Ref<HalftoneScreen>& inScreen) {
    for (Ref<HalftoneScreen>& theSlot : mScreens) theSlot = inScreen;
    mGray = inScreen;
}

PSError Halftone::fromDict(PSContext& ioContext, const PSObject& inDict, const double inRes[2], Ref<Halftone>& outHalftone) {
    // Parsing works on a fresh object and outHalftone is replaced only at the end, so a bad
    // dictionary leaves the halftone the caller already had.
    Ref<Halftone> theHalftone(new Halftone);
    if (const PSError theError = theHalftone->parseDict(ioContext, inDict, inRes); theError != PSError::noerror)
        return theError;
    outHalftone = theHalftone;
    return PSError::noerror;
}

PSError Halftone::fromScreens(PSContext& ioContext, int inCount, const double* inFrequencies, const double* inAngles,
                              const PSObject* inProcedures, const double inRes[2], Ref<Halftone>& outHalftone) {
    // A dictionary in the first place stands for a whole halftone, and the frequencies and angles
    // are then not read. In a later place it is a typecheck, so a spot function given as a
    // function dictionary can come only from a halftone dictionary's entry.
    if (inProcedures[0].type() == OT_DICT) return fromDict(ioContext, inProcedures[0], inRes, outHalftone);
    Ref<Halftone> theHalftone(new Halftone);
    theHalftone->mType = 1;
    for (int i = 0; i < inCount; ++i) {
        if (inProcedures[i].type() == OT_DICT) return PSError::typecheck;
        if (const PSError theError = makeSpot(ioContext, inFrequencies[i], inAngles[i], inProcedures[i], inRes,
                                              theHalftone->mScreens[i]);
            theError != PSError::noerror)
            return theError;
    }
    // One screen serves everything. Otherwise the fourth one doubles as the gray screen, so a
    // caller with more than one screen has to pass four.
    if (inCount == 1) theHalftone->fill(theHalftone->mScreens[0]);
    else theHalftone->mGray = theHalftone->mScreens[3];
    outHalftone = theHalftone;
    return PSError::noerror;
}

PSError Halftone::parseDict(PSContext& ioContext, const PSObject& inDict, const double inRes[2]) {
    if (inDict.type() != OT_DICT) return PSError::typecheck;
    if (!inDict.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
    PSObject theType;
    if (const PSError theError = inDict.dictGetByName(ioContext, "HalftoneType", theType); theError != PSError::noerror)
        return theError;
    if (!theType.isInt()) return PSError::typecheck;
    mType = theType.intValue();
    Ref<HalftoneScreen> theScreen;
    PSError theError = PSError::noerror;
    switch (mType) {
    case 1: theError = parseSpotScreen(ioContext, inDict, "", inRes, theScreen); break;
    // Types 2, 4 and 5 fill the slots themselves and return at once. The other types make a single
    // screen, which fill() below spreads over every slot.
    case 2: return parseColorScreens(ioContext, inDict, inRes, true);
    case 3:
    case 6: theError = parseThresholdScreen(ioContext, inDict, "", false, theScreen); break;
    case 4: return parseColorScreens(ioContext, inDict, inRes, false);
    case 5: return parseComponentDicts(ioContext, inDict, inRes);
    case 10:
    case 16: theError = parseThreshold2Screen(ioContext, inDict, mType, theScreen); break;
    case 100: {
        PSObject theSubtype;
        // A non-zero integer Subtype chooses the ordered screen. When it is missing, zero or not
        // an integer, the diffusing one is used, and none of these is an error.
        const bool theOrdered = inDict.dictGetByName(ioContext, "Subtype", theSubtype) == PSError::noerror &&
                                theSubtype.isInt() && theSubtype.intValue() != 0;
        theScreen = theOrdered ? Ref<HalftoneScreen>(new HalftoneBayer16) : Ref<HalftoneScreen>(new HalftoneDiffuse);
        break;
    }
    default: return PSError::rangecheck;
    }
    if (theError == PSError::noerror) fill(theScreen);
    return theError;
}

// HalftoneTypes 2 (spot triples) and 4 (threshold triples): Red, Green, Blue; else Cyan, Magenta,
// Yellow, Black; else Gray alone. The first colour with an entry missing ends a set.
PSError Halftone::parseColorScreens(PSContext& ioContext, const PSObject& inDict, const double inRes[2], bool inSpot) {
    const auto parseOne = [&](const char* inColour, Ref<HalftoneScreen>& outScreen) {
        return inSpot ? parseSpotScreen(ioContext, inDict, inColour, inRes, outScreen)
                      : parseThresholdScreen(ioContext, inDict, inColour, true, outScreen);
    };
    // The error that ends a set is dropped and only the number of screens made comes back. Slots
    // filled before the break keep their screens, which does no harm: a complete CMYK set or the
    // gray fill() writes over them, and if Gray fails too the whole halftone is discarded.
    const auto parseSet = [&](const char* const* inColours, int inCount) {
        int theMade = 0;
        for (; theMade < inCount; ++theMade) {
            Ref<HalftoneScreen> theScreen;
            if (parseOne(inColours[theMade], theScreen) != PSError::noerror) break;
            mScreens[theMade] = theScreen;
        }
        return theMade;
    };
    // The RGB set is tried first and wins when a dictionary holds both sets in full. The fourth
    // slot then takes the red screen, so that screenFor(3) finds one there.
    if (parseSet(kRGB, 3) == 3) {
        mCount = 3;
        mScreens[3] = mScreens[0];
    } else if (parseSet(kCMYK, 4) == 4) {
        mCount = 4;
    } else {
        Ref<HalftoneScreen> theGray;
        // Only here does an error reach the caller, so a dictionary whose Red entries are wrong
        // and which has no Gray fails with the error for Gray.
        if (const PSError theError = parseOne("Gray", theGray); theError != PSError::noerror) return theError;
        fill(theGray);
        mCount = 1;
        return PSError::noerror;
    }
    Ref<HalftoneScreen> theGray;
    // Gray is optional next to a full set. Without it the last colour stands in: Blue for three
    // screens, Black for four.
    mGray = parseOne("Gray", theGray) == PSError::noerror ? theGray : mScreens[mCount - 1];
    return PSError::noerror;
}

// HalftoneType 5: a sub-dictionary per colourant; Gray, when there, serves every slot.
PSError Halftone::parseComponentDicts(PSContext& ioContext, const PSObject& inDict, const double inRes[2]) {
    // A missing colourant is skipped, but one that is there and wrong fails the whole halftone,
    // unlike in parseColorScreens(). The int carries either the count or the negated error code,
    // which relies on error codes being positive.
    const auto parseSet = [&](const char* const* inColours, int inCount) -> int {
        int theMade = 0;
        for (int i = 0; i < inCount; ++i) {
            PSObject theSub;
            if (inDict.dictGetByName(ioContext, inColours[i], theSub) != PSError::noerror) continue;
            if (const PSError theError = parseSubDict(ioContext, theSub, inRes, mScreens[i]); theError != PSError::noerror)
                return -static_cast<int>(theError);
            ++theMade;
        }
        return theMade;
    };
    const int theRGB = parseSet(kRGB, 3);
    if (theRGB < 0) return static_cast<PSError>(-theRGB);
    // Set aside because the CMYK pass writes to the same slots: with Red, Green, Blue and a lone
    // Cyan, slot 0 would otherwise end up with the Cyan screen.
    Ref<HalftoneScreen> theRGBScreens[3] = {mScreens[0], mScreens[1], mScreens[2]};
    const int theCMYK = parseSet(kCMYK, 4);
    if (theCMYK < 0) return static_cast<PSError>(-theCMYK);
    // Default serves where Gray is missing, as documents written for other interpreters expect.
    PSObject theGraySub;
    // This comes after both sets, so an error in a colourant's dictionary is reported even where
    // Gray would have replaced its screen.
    if (inDict.dictGetByName(ioContext, "Gray", theGraySub) == PSError::noerror ||
        inDict.dictGetByName(ioContext, "Default", theGraySub) == PSError::noerror) {
        Ref<HalftoneScreen> theGray;
        if (const PSError theError = parseSubDict(ioContext, theGraySub, inRes, theGray); theError != PSError::noerror)
            return theError;
        fill(theGray);
        mCount = 1;
        return PSError::noerror;
    }
    // CMYK is preferred when both sets are complete, the reverse of parseColorScreens(). With
    // neither complete and no Gray or Default, the dictionary is a typecheck.
    if (theCMYK == 4) {
        mCount = 4;
    } else if (theRGB == 3) {
        for (int i = 0; i < 3; ++i) mScreens[i] = theRGBScreens[i];
        mScreens[3] = mScreens[0];
        mCount = 3;
    } else {
        return PSError::typecheck;
    }
    mGray = mScreens[mCount - 1];
    return PSError::noerror;
}

// --- rendering -------------------------------------------------------------------------------------

HalftoneScreen* Halftone::screenFor(int inComponent) const {
    // Output of a single component takes the gray screen, even where colour slots are filled. A
    // component past the slots, or one with an empty slot, falls back to it as well. The result
    // can be null, so callers test it.
    if (mComponents == 1) return grayScreen();
    HalftoneScreen* theScreen = inComponent < kSlots ? mScreens[inComponent].get() : nullptr;
    return theScreen ? theScreen : grayScreen();
}

void Halftone::setnext(RenProc* inNext) {
    next = inNext;
    BufferInfo theInfo;
    if (next) next->getInfo(&theInfo);
    // At least one component is kept, even with no next stage, so that screenFor() and the loops
    // over components have a valid count.
    mComponents = std::max(1, theInfo.clrdef.ncomp());
    mSubtractive = theInfo.clrdef.subtractive();
}

void Halftone::setcolor(const ClrComp* inColour) {
    if (!inColour) return;
    for (int j = 0; j < mComponents; ++j) {
        HalftoneScreen* theScreen = screenFor(j);
        if (!theScreen) continue;
        // Components the colour lacks count as 0. The clamp asks for values above 0 first, so a
        // NaN becomes 0 before lround() sees it. As an example, 0.25 gives 63.75, rounded to level
        // 64, or 191 on a subtractive device. A null colour leaves the levels as they were.
        const double theValue = j < inColour->ncomp() ? (*inColour)[j] : 0;
        const double theClamped = theValue > 0 ? (theValue < 1 ? theValue : 1) : 0;
        const int theLevel = static_cast<int>(std::lround(theClamped * 255));
        // A subtractive component is ink: its level of light is the complement.
        theScreen->setlevel(mSubtractive ? 255 - theLevel : theLevel);
    }
}

void Halftone::setorigin(int inY) {
    for (const Ref<HalftoneScreen>& theScreen : mScreens)
        if (theScreen) theScreen->setorigin(inY);
    // The gray screen is set on its own because it need not be in any slot, as when a type 2
    // dictionary has a full RGB set and a Gray of its own. A screen that is in several places is
    // simply given the same origin again.
    if (mGray) mGray->setorigin(inY);
}

// Runs inPaint once for each plane that has both a screen and memory, then inMark once on the
// row's alpha. The columns are inclusive and must already lie within the row, since nothing is
// clipped here. An empty range or a row the next stage does not give paints nothing and leaves the
// dirty area alone.
template <class Paint, class Mark>
void Halftone::eachPlane(int inY, int inX0, int inX1, Paint inPaint, Mark inMark) {
    if (!next || inX1 < inX0) return;
    ScanAlClrBW* theRow = next->getbw(inY);
    if (!theRow) return;
    next->addDirtySpan(inY, inX0, inX1);
    for (int j = 0; j < std::min(mComponents, theRow->mDef.ncomp()); ++j) {
        HalftoneScreen* theScreen = screenFor(j);
        if (theScreen && theRow->mPlane[j]) inPaint(*theScreen, theRow->mPlane[j], j);
    }
    if (theRow->mData) inMark(theRow->mData);
}

void Halftone::renderspans(const SpanBatch* inBatch) {
    if (!next || !inBatch) return;
    BufferInfo theInfo;
    next->getInfo(&theInfo);
    for (int i = 0; i < std::min(inBatch->count, SpanBatch::kCapacity); ++i) {
        const Span& theSpan = inBatch->spans[i];
        // Spans wholly outside the page must be dropped before their ends are brought into range.
        // On a page 100 wide, a span from 120 to 130 would otherwise become a dot in column 99.
        if (theSpan.y < 0 || theSpan.y >= theInfo.height || theSpan.x1 < 0 || !(theSpan.x0 < theInfo.width)) continue;
        const int x0 = spanColumn(theSpan.x0, 0, theInfo.width - 1);
        const int x1 = spanColumn(theSpan.x1, 0, theInfo.width - 1);
        eachPlane(
            theSpan.y, x0, x1,
            [&](HalftoneScreen& ioScreen, uint8_t* ioBits, int) { ioScreen.renderpair(theSpan.y, x0, x1, ioBits); },
            [&](uint8_t* ioAlpha) { setBits(ioAlpha, x0, x1); });
    }
}

void Halftone::renderbwal(const ScanAlBW* inRow) {
    if (!inRow || !inRow->mData || inRow->mFirst < 0) return;
    eachPlane(
        inRow->mY, inRow->mFirst, inRow->mLast,
        [&](HalftoneScreen& ioScreen, uint8_t* ioBits, int) { ioScreen.renderbwal(*inRow, ioBits); },
        [&](uint8_t* ioAlpha) {
            for (int x = inRow->mFirst; x <= inRow->mLast; ++x)
                if (inRow->value(x)) writeBit(ioAlpha, x, true);
        });
}

void Halftone::renderalpha(const ScanAl8* inRow) {
    if (!inRow || !inRow->mData || inRow->mFirst < 0) return;
    eachPlane(
        inRow->mY, inRow->mFirst, inRow->mLast,
        [&](HalftoneScreen& ioScreen, uint8_t* ioBits, int) {
            ioScreen.renderbits(inRow->mY, inRow->mFirst, inRow->mLast, inRow->mData, ioBits);
        },
        [&](uint8_t* ioAlpha) {
            // Alpha records where something was painted, not what the screen made of it: any
            // non-zero coverage sets the bit, even if the screen leaves that pixel's plane bits
            // unset.
            for (int x = inRow->mFirst; x <= inRow->mLast; ++x)
                if (inRow->mData[x]) writeBit(ioAlpha, x, true);
        });
}

void Halftone::renderalpha(const ScanAl16* inRow) {
    if (!inRow || !inRow->mAlpha2 || inRow->mFirst < 0 || inRow->mLast >= inRow->mWidth) return;
    uint8_t* theCoverage = scratch(size_t(inRow->mWidth) + 1);
    // The high byte is kept, so 0x8000 becomes 128 and anything below 0x0100 counts as no
    // coverage.
    for (int x = inRow->mFirst; x <= inRow->mLast; ++x) theCoverage[x] = static_cast<uint8_t>(inRow->mAlpha2[x] >> 8);
    ScanAl8 theRow(inRow->mWidth);
    theRow.mY = inRow->mY;
    theRow.mFirst = inRow->mFirst;
    theRow.mLast = inRow->mLast;
    theRow.mData = theCoverage;
    renderalpha(&theRow);
    // The row only borrows the scratch bytes, so the pointer is taken out again before the row
    // goes out of scope.
    theRow.mData = nullptr;
}

// Levels and coverage are indexed by page column, not from inFirst. There has to be a level row
// for each of mComponents, because eachPlane() may ask for any of them.
void Halftone::screenLumin(int inY, int inFirst, int inLast, const uint8_t* const* inLevels, const uint8_t* inCoverage) {
    eachPlane(
        inY, inFirst, inLast,
        [&](HalftoneScreen& ioScreen, uint8_t* ioBits, int inComponent) {
            ioScreen.renderlumin(inY, inFirst, inLast, inLevels[inComponent], inCoverage, ioBits);
        },
        [&](uint8_t* ioAlpha) {
            for (int x = inFirst; x <= inLast; ++x)
                if (inCoverage[x]) writeBit(ioAlpha, x, true);
        });
}

// Each colour row becomes 8-bit levels of light (subtractive components complemented) and 8-bit
// coverage in scratch, then screened.
void Halftone::rendercolor(const ScanAlClr8* inRow) {
    if (!inRow || !inRow->mData || inRow->mFirst < 0 || inRow->mLast >= inRow->mWidth) return;
    const int theComps = std::min({mComponents, inRow->mDef.ncomp(), kMaxClrComps});
    const size_t theWidth = size_t(inRow->mWidth);
    // The conversions share one layout: the first width of bytes is for coverage and plane j
    // starts at width x (j + 1). Here the coverage is already 8 bits wide and is read from the
    // row, so the first part stays unused. Only columns mFirst to mLast are written.
    uint8_t* theScratch = scratch(theWidth * size_t(theComps + 1));
    const uint8_t* theLevels[kMaxClrComps] = {};
    for (int j = 0; j < theComps; ++j) {
        uint8_t* thePlane = theScratch + theWidth * size_t(j + 1);
        for (int x = inRow->mFirst; x <= inRow->mLast; ++x)
            thePlane[x] = mSubtractive ? static_cast<uint8_t>(255 - inRow->mPlane[j][x]) : inRow->mPlane[j][x];
        theLevels[j] = thePlane;
    }
    // A source with fewer components than the output paints nothing, since the missing level rows
    // would be null pointers in screenLumin().
    if (theComps < mComponents) return;
    screenLumin(inRow->mY, inRow->mFirst, inRow->mLast, theLevels, inRow->mData);
}

void Halftone::rendercolor(const ScanAlClr16* inRow) {
    if (!inRow || !inRow->mAlpha2 || inRow->mFirst < 0 || inRow->mLast >= inRow->mWidth) return;
    const int theComps = std::min({mComponents, inRow->mDef.ncomp(), kMaxClrComps});
    if (theComps < mComponents) return;
    const size_t theWidth = size_t(inRow->mWidth);
    uint8_t* theScratch = scratch(theWidth * size_t(theComps + 1));
    const uint8_t* theLevels[kMaxClrComps] = {};
    for (int x = inRow->mFirst; x <= inRow->mLast; ++x) theScratch[x] = static_cast<uint8_t>(inRow->mAlpha2[x] >> 8);
    for (int j = 0; j < theComps; ++j) {
        uint8_t* thePlane = theScratch + theWidth * size_t(j + 1);
        for (int x = inRow->mFirst; x <= inRow->mLast; ++x) {
            // Scales 0..65535 to 0..255 and drops the fraction: 65535 gives 255 and 32768 gives
            // 127, or 128 after the complement for ink.
            const uint8_t theLevel = static_cast<uint8_t>(uint32_t{inRow->mPlane[j][x]} * 255 / 65535);
            thePlane[x] = mSubtractive ? static_cast<uint8_t>(255 - theLevel) : theLevel;
        }
        theLevels[j] = thePlane;
    }
    screenLumin(inRow->mY, inRow->mFirst, inRow->mLast, theLevels, theScratch);
}

void Halftone::rendercolor(const ScanAlClrD* inRow) {
    if (!inRow || !inRow->mAlpha2 || inRow->mFirst < 0 || inRow->mLast >= inRow->mWidth) return;
    const int theComps = std::min({mComponents, inRow->mDef.ncomp(), kMaxClrComps});
    if (theComps < mComponents) return;
    const size_t theWidth = size_t(inRow->mWidth);
    uint8_t* theScratch = scratch(theWidth * size_t(theComps + 1));
    const uint8_t* theLevels[kMaxClrComps] = {};
    const auto unit = [](double inValue) { return inValue > 0 ? (inValue < 1 ? inValue : 1) : 0; };
    for (int x = inRow->mFirst; x <= inRow->mLast; ++x)
        theScratch[x] = static_cast<uint8_t>(unit(inRow->mAlpha2[x]) * 128);
    for (int j = 0; j < theComps; ++j) {
        uint8_t* thePlane = theScratch + theWidth * size_t(j + 1);
        for (int x = inRow->mFirst; x <= inRow->mLast; ++x) {
            const uint8_t theLevel = static_cast<uint8_t>(unit(inRow->mPlane[j][x]) * 255);
            thePlane[x] = mSubtractive ? static_cast<uint8_t>(255 - theLevel) : theLevel;
        }
        theLevels[j] = thePlane;
    }
    screenLumin(inRow->mY, inRow->mFirst, inRow->mLast, theLevels, theScratch);
}
