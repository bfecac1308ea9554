// Numbers, names, strings, arrays and dictionaries as the object model gives them.
#include <gtest/gtest.h>

#include "pssrc/core/CharClass.h"
#include "pssrc/core/ObjStack.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/SystemNames.h"
#include "tests/pssrc/core/ScanText.h"

namespace {

// Parses the whole text with the same character table the range tests use. A text that fails to
// parse is reported by name but does not stop the test: the object still comes back, so the
// caller's own checks run on it and may fail as well.
PSObject number(const char* inText) {
    PSObject theNumber;
    EXPECT_EQ(theNumber.parseNumber(charClassTable(true), inText, std::strlen(inText)), PSError::noerror) << inText;
    return theNumber;
}

// Each operation changes its left operand in place and takes the right one by reference, so both
// are fresh objects per case. The edge lies at 2147483647: 16383 * 16383 = 268402689 fits and
// stays an integer, while 46341 * 46341 = 2147488281 does not and turns real. Negating the
// smallest integer gives 2147483648, one too many, so that product is real too.
TEST(Numbers, ArithmeticKeepsIntegersWhileTheyFitIn32Bits) {
    struct Case {
        const char *left, *right;
        void (PSObject::*operation)(PSObject&);
        bool real;
        double value;
    } const kCases[] = {
        {"2147483647", "1", &PSObject::add, true, 2147483648.0},
        {"-2147483648", "1", &PSObject::sub, true, -2147483649.0},
        {"-2147483648", "-1", &PSObject::mul, true, 2147483648.0},
        {"20000", "0", &PSObject::mul, false, 0},
        {"16383", "16383", &PSObject::mul, false, 16383.0 * 16383},
        {"46341", "46341", &PSObject::mul, true, 46341.0 * 46341},
        {"1", "1.5", &PSObject::add, true, 2.5},
    };
    for (const Case& theCase : kCases) {
        PSObject theLeft = number(theCase.left), theRight = number(theCase.right);
        (theLeft.*theCase.operation)(theRight);
        EXPECT_EQ(theLeft.isReal(), theCase.real) << theCase.left << " " << theCase.right;
        // Both sides are narrowed to float because a single-precision real cannot hold a value
        // such as -2147483649 exactly. The check therefore asks for the nearest float, not for the
        // last digit.
        EXPECT_FLOAT_EQ(static_cast<float>(theLeft.numberValue()), static_cast<float>(theCase.value));
    }
}

TEST(Numbers, RoundingAndConversions) {
    // Halves go up, towards positive infinity, and not away from zero: the results are those of
    // floor(x + 0.5), so -2.5 gives -2 where std::round would give -3, and -2.7 gives floor(-2.2)
    // = -3.
    for (const auto& [theIn, theOut] : {std::pair{-2.5, -2.0}, {2.5, 3.0}, {-2.7, -3.0}}) {
        PSObject theNumber = PSObject::makeReal(theIn);
        theNumber.toNearest();
        EXPECT_EQ(theNumber.mValue.r, theOut) << theIn;
    }
    // 3e9 lies above 2147483647, so the conversion is refused instead of wrapping.
    PSObject theBig = PSObject::makeReal(3e9);
    EXPECT_EQ(theBig.toInteger(), PSError::rangecheck);
    PSObject theSmall = PSObject::makeReal(-7.9);
    // Conversion cuts the fraction off towards zero: -7.9 becomes -7, where rounding down or to
    // the nearest would give -8.
    EXPECT_EQ(theSmall.toInteger(), PSError::noerror);
    EXPECT_EQ(theSmall.mValue.i, -7);
    // Equality compares values across booleans, integers and reals, but a mark stays different
    // from the integer 0 although both are made with 0.
    EXPECT_TRUE(PSObject::makeBool(true).equals(PSObject::makeInt(1)));
    EXPECT_TRUE(PSObject::makeInt(1).equals(PSObject::makeReal(1.0)));
    EXPECT_FALSE(PSObject::makeInt(0).equals(PSObject::makeMark(0)));
}

// The texts that are no number of this interpreter's: beyond 32 bits a radix number is limitcheck, as a
// decimal one beyond the largest real is (Ghostscript reads that one as an infinity it cannot print).
TEST(Numbers, TextsBeyondTheirRangeOrForm) {
    // The last three cases show that the digits after # take no point, sign or exponent: the e in
    // 8#1e5 is no octal digit, so it is a syntax error and not 1 * 10^5.
    const struct {
        const char* text;
        PSError error;
    } kCases[] = {
        {"16#100000000", PSError::limitcheck},
        {"2#111111111111111111111111111111111", PSError::limitcheck},
        {"999999999999999999999999999999999999999999999999", PSError::limitcheck},
        {"10#1.5", PSError::syntaxerror},
        {"16#-1", PSError::syntaxerror},
        {"8#1e5", PSError::syntaxerror},
    };
    for (const auto& theCase : kCases) {
        PSObject theNumber;
        EXPECT_EQ(theNumber.parseNumber(charClassTable(true), theCase.text, std::strlen(theCase.text)), theCase.error)
            << theCase.text;
    }
    // A radix number may use the full 32 bits and is then read as two's complement, whatever its
    // radix: 4294967295 is 2^32 - 1, so it becomes -1 in radix 10 just as FFFFFFFF does in radix
    // 16.
    EXPECT_EQ(number("16#FFFFFFFF").mValue.i, -1);
    EXPECT_EQ(number("16#80000000").mValue.i, INT32_MIN);
    EXPECT_EQ(number("10#4294967295").mValue.i, -1);
}

// The mode is either one of the print constants or a radix. In a radix, 255 is 3*64 + 7*8 + 7 =
// 377 octal and 15*16 + 15 = FF, and a real loses its fraction first, so 7.9 prints as 7. Outside
// a radix a whole real keeps its ".0", which tells it from an integer when the text is read again.
TEST(Numbers, PrintModesAndRadices) {
    PSContext theContext;
    struct Case {
        PSObject number;
        int mode;
        const char* text;
    } const kCases[] = {
        {PSObject::makeInt(-17), kPrintText, "-17"},   {PSObject::makeReal(1.5), kPrintReport, "1.5"},
        {PSObject::makeReal(1.0), kPrintText, "1.0"},  {PSObject::makeBool(false), kPrintText, "false"},
        {PSObject::makeInt(255), 8, "377"},            {PSObject::makeInt(255), 16, "FF"},
        {PSObject::makeInt(255), 10, "255"},           {PSObject::makeReal(7.9), 16, "7"},
    };
    for (const Case& theCase : kCases) EXPECT_EQ(pstest::printed(theContext, theCase.number, theCase.mode), theCase.text);
}

TEST(Names, SystemNamesAreInternedInIndexOrder) {
    PSContext theContext;
    // The index range has holes: an index without a name yields a null object and no error, so
    // callers must be ready for it.
    EXPECT_TRUE(theContext.systemName(226).isNull());
    EXPECT_EQ(pstest::printed(theContext, theContext.systemName(256), kPrintText), "=");
    EXPECT_EQ(pstest::printed(theContext, theContext.systemName(1879), kPrintText), "Diamond");
    EXPECT_EQ(pstest::printed(theContext, theContext.systemName(1113), kPrintText), "MacRomanEncoding");
    // The sum is index 929, the eighteenth entry when counting starts with 1 at index 912.
    EXPECT_EQ(pstest::printed(theContext, theContext.systemName(912 + 18 - 1), kPrintText), "rangecheck");

    PSObject theFromText, theFromString;
    theFromText.makeName(theContext, "zork", TextStorage::Copy);
    theFromString.makeNameFromString(theContext, PSObject::newStringFrom(theContext, "zork", 4));
    // The same spelling made from C text and from a string object gives equal names, so lookups do
    // not depend on how a name was made.
    EXPECT_TRUE(theFromText.equals(theFromString));
    EXPECT_EQ(theFromText.mValue.name->mIndex, kName_FromCText);
    PSObject theOther;
    // A spelling not used before is needed here. The name zork was first entered from C text and
    // carries that index, so it could not show the one the string route gives.
    theOther.makeNameFromString(theContext, PSObject::newStringFrom(theContext, "zork2", 5));
    EXPECT_EQ(theOther.mValue.name->mIndex, kName_FromString);

    EXPECT_EQ(pstest::printed(theContext, theFromText, kPrintText), "zork");
    EXPECT_EQ(pstest::printed(theContext, theFromText, kPrintReport), "/zork");
    // The executable attribute shows in report mode alone: a literal name gets its slash there and
    // loses it once executable, while text mode prints the bare name.
    theFromText.setExec(true);
    EXPECT_EQ(pstest::printed(theContext, theFromText, kPrintReport), "zork");
}

TEST(Strings, SearchCompareAndPrint) {
    PSContext theContext;
    const PSObject theHello = PSObject::newStringFrom(theContext, "hello", -1);
    PSObject thePost, theMatch, thePre;
    // The first match counts: the "l" at index 2 is found, leaving "he" before it and "lo" after
    // it. The results come in the order post, match, pre, so swapping the arguments would still
    // compile but mix them up.
    ASSERT_TRUE(theHello.searchString(PSObject::newStringFrom(theContext, "l", -1), thePost, theMatch, thePre));
    EXPECT_EQ(pstest::printed(theContext, thePre, kPrintText), "he");
    EXPECT_EQ(pstest::printed(theContext, thePost, kPrintText), "lo");
    // The part after the match is a view and not a copy: it is flagged as interior and names the
    // same block as the searched string, so a write through one is seen through the other.
    EXPECT_EQ(thePost.mFlags & kObjInterior, kObjInterior);
    EXPECT_EQ(thePost.block(), theHello.block());
    ASSERT_TRUE(theHello.anchorSearch(PSObject::newStringFrom(theContext, "he", -1), thePost));
    EXPECT_EQ(pstest::printed(theContext, thePost, kPrintText), "llo");
    // An anchored search looks at the start alone: "lo" does occur in "hello", at index 3, and
    // still does not match.
    EXPECT_FALSE(theHello.anchorSearch(PSObject::newStringFrom(theContext, "lo", -1), thePost));

    const PSObject theXY = PSObject::newStringFrom(theContext, "xy", -1), theXYZ = PSObject::newStringFrom(theContext, "xyz", -1);
    // A string that is a prefix of another sorts before it, and the result is exactly -1, 0 or 1,
    // not just a sign.
    EXPECT_EQ(theXY.compareString(theXYZ), -1);
    EXPECT_EQ(theXYZ.compareString(theXY), 1);
    EXPECT_EQ(theXY.compareString(theXY), 0);

    uint32_t theCode = 0;
    // The bytes form a code with the high byte first: 1 * 256 + 2 = 258. The five bytes of "hello"
    // are too many for a code and give rangecheck.
    EXPECT_EQ(PSObject::newStringFrom(theContext, "\x01\x02", 2).getCharCode(theCode), PSError::noerror);
    EXPECT_EQ(theCode, 258u);
    EXPECT_EQ(theHello.getCharCode(theCode), PSError::rangecheck);

    // A new string is filled with zero bytes, and report mode stops after 100 of them: the 150
    // bytes print as 100 octal escapes followed by three dots.
    const PSObject theLong = PSObject::newString(theContext, 150);
    const std::string theReport = pstest::printed(theContext, theLong, kPrintReport);
    std::string theExpected = "(";
    for (int i = 0; i < 100; ++i) theExpected += "\\000";
    EXPECT_EQ(theReport, theExpected + "...)");
    // Elements print as unsigned bytes: 0xC8 is 200, and would come out as -56 if read as a signed
    // char.
    EXPECT_EQ(pstest::printed(theContext, PSObject::newStringFrom(theContext, "\x01\xC8", 2), kPrintElementsReport), "(1,200)");

    // Access belongs to the string object and not to its bytes. The read-only copy refuses index
    // 0, which is in range, while a copy of the original gets as far as the range check and fails
    // on index 5, one past the end.
    PSObject theReadOnly = theHello;
    theReadOnly.setAccess(Access::ReadOnly);
    EXPECT_EQ(theReadOnly.put(theContext, 0, PSObject::makeInt(1)), PSError::invalidaccess);
    EXPECT_EQ(PSObject(theHello).put(theContext, 5, PSObject::makeInt(1)), PSError::rangecheck);
}

TEST(Arrays, CreationAccessAndTypedElements) {
    PSContext theContext;
    PSObject theArray;
    // The two refusals differ by size: from 65536 to 131070 elements the answer is limitcheck, and
    // at 131071 it is rangecheck with a message left in the context. The largest length that works
    // is 65535, and resizing obeys the same bound.
    EXPECT_EQ(PSObject::newArray(theContext, 131071, theArray), PSError::rangecheck);
    EXPECT_EQ(theContext.lastMessage(), "ARRAY: to many elements: 131071\n");
    // Longer than the length field holds: refused, not cut short.
    for (const int32_t theCount : {65536, 131070}) EXPECT_EQ(PSObject::newArray(theContext, theCount, theArray), PSError::limitcheck);
    ASSERT_EQ(PSObject::newArray(theContext, 65535, theArray), PSError::noerror);
    EXPECT_EQ(theArray.mLen, 65535);
    EXPECT_EQ(theArray.resizeArray(theContext, 65536), PSError::limitcheck);
    // A length of zero is valid and allocates nothing, so an empty array has no elements block
    // behind it.
    ASSERT_EQ(PSObject::newArray(theContext, 0, theArray), PSError::noerror);
    EXPECT_FALSE(theArray.hasStorage());

    const PSObject theInts[] = {PSObject::makeInt(1), PSObject::makeInt(2), PSObject::makeInt(3)};
    ASSERT_EQ(PSObject::newArrayFrom(theContext, theInts, 3, theArray), PSError::noerror);
    double theReals[4];
    EXPECT_EQ(theArray.getReals(theReals, 3), PSError::noerror);
    EXPECT_EQ(theReals[2], 3.0);
    EXPECT_TRUE(theArray.mValue.elems[0].isInt());  // read, not converted
    EXPECT_EQ(theArray.getReals(theReals, 4), PSError::rangecheck);
    const double theTwo[] = {8, 9};
    // The last argument is the start index: 8 goes to index 2, the last one, and 9 would need
    // index 3. A failed call has therefore already changed the array.
    EXPECT_EQ(theArray.setReals(theTwo, 2, 2), PSError::rangecheck);  // stores what fits, then reports
    EXPECT_EQ(theArray.mValue.elems[2].mValue.r, 8.0f);
    const int32_t theInts3[] = {4, 5, 6};
    // Integers are written from index 0, so the real 8 left at index 2 by the failed call is
    // replaced by 6.
    EXPECT_EQ(theArray.setInts(theInts3, 3), PSError::noerror);
    int32_t theInt = 0;
    EXPECT_EQ(theArray.getIntAt(2, theInt), PSError::noerror);
    EXPECT_EQ(theInt, 6);
    EXPECT_EQ(theArray.put(theContext, 3, PSObject::makeInt(0)), PSError::rangecheck);
    PSObject theReadOnly = theArray;
    theReadOnly.setAccess(Access::ReadOnly);
    EXPECT_EQ(theReadOnly.put(theContext, 0, PSObject::makeInt(0)), PSError::invalidaccess);
    EXPECT_EQ(theArray.access(), Access::Unlimited);  // access lives in each array object

    ObjStack& theStack = theContext.operands();
    theStack.pushInt(7);
    theStack.pushInt(8);
    PSObject theLonger;
    ASSERT_EQ(PSObject::newArray(theContext, 5, theLonger), PSError::noerror);
    // Storing two operands into an array of five shortens this object to length 2 and keeps stack
    // order, the deepest operand first. The operands stay on the stack, so removing them is up to
    // the caller.
    EXPECT_EQ(theLonger.astore(theContext, theStack, 2), PSError::noerror);
    EXPECT_EQ(theLonger.mLen, 2);
    EXPECT_EQ(theStack.depth(), 2);
    EXPECT_EQ(pstest::printed(theContext, theLonger, kPrintElements), "[7 8]");
    EXPECT_EQ(pstest::printed(theContext, theLonger, kPrintText), "-array-");

    PSObject thePacked;
    const PSObject theMixed[] = {PSObject::makeInt(5), PSObject::makeInt(100000), PSObject::makeReal(1.5),
                                 PSObject::makeBool(true), theContext.systemName(kName_arraytype), theArray};
    // The elements mix small and large integers, a real, a boolean, a system name and an array, so
    // that reading by index has to find its way past elements of different kinds and give each
    // back with its value.
    ASSERT_EQ(PSObject::newPackedArray(theContext, theMixed, 6, thePacked), PSError::noerror);
    for (int i = 0; i < 6; ++i) {
        PSObject theElement;
        ASSERT_EQ(thePacked.get(i, theElement), PSError::noerror);
        EXPECT_TRUE(theElement.equals(theMixed[i])) << i;
    }
    EXPECT_EQ(thePacked.get(6, theReadOnly), PSError::rangecheck);
}

TEST(Dictionaries, GrowthLookupAndRemoval) {
    PSContext theContext;
    PSObject theDict;
    // A requested capacity of 0 is raised to 2.
    ASSERT_EQ(PSObject::newDict(theContext, 0, theDict), PSError::noerror);
    EXPECT_EQ(theDict.dictCapacity(), 2);
    ASSERT_EQ(PSObject::newDict(theContext, 2, theDict), PSError::noerror);
    std::vector<int32_t> theCapacities;
    // A full dictionary grows by half, rounded down: 2, 3, 4, 6, 9, 13, 19. The fourteenth pair
    // finds 13 places taken and causes the last step. Just the changes of capacity are recorded,
    // so puts that find room leave no trace in the list.
    for (int i = 0; i < 14; ++i) {
        theDict.dictPut(theContext, PSObject::makeInt(i), PSObject::makeInt(i * 10));
        if (theCapacities.empty() || theCapacities.back() != theDict.dictCapacity()) theCapacities.push_back(theDict.dictCapacity());
    }
    EXPECT_EQ(theCapacities, (std::vector<int32_t>{2, 3, 4, 6, 9, 13, 19}));
    PSObject theValue;
    ASSERT_EQ(theDict.dictGet(PSObject::makeReal(1.0), theValue), PSError::noerror);  // 1 and 1.0 are one key
    EXPECT_EQ(theValue.mValue.i, 10);

    // Keys were put in the order 0 to 13, so key 5 sits at position 5. Removing it shifts key 6
    // into that position, which means positions taken before a removal no longer hold after it.
    ASSERT_EQ(theDict.dictUndef(theContext, PSObject::makeInt(5)), PSError::noerror);
    EXPECT_EQ(theDict.dictLength(), 13);
    PSObject theKey;
    ASSERT_EQ(theDict.dictEntry(5, theKey, theValue), PSError::noerror);
    EXPECT_EQ(theKey.mValue.i, 6);  // later pairs moved down in order
    EXPECT_EQ(theDict.dictUndef(theContext, PSObject::makeInt(5)), PSError::undefined);
    EXPECT_EQ(theDict.dictPut(theContext, PSObject(), PSObject::makeInt(0)), PSError::typecheck);

    int32_t theInt = 0;
    PSObject theLimited;
    ASSERT_EQ(PSObject::newDict(theContext, 2, theLimited), PSError::noerror);
    theLimited.dictPut(theContext, PSObject::makeInt(1), PSObject::makeReal(7.9));
    theLimited.dictPut(theContext, PSObject::makeInt(2), PSObject::newString(theContext, 3));
    // The arguments after the result are the lower bound, the upper bound and the default. The
    // stored 7.9 is above 5 and is cut to 5 without an error. A value of the wrong type is an
    // error, and the result is still set, to the default -1.
    EXPECT_EQ(theLimited.dictGetInt(PSObject::makeInt(1), theInt, 0, 5, -1), PSError::noerror);
    EXPECT_EQ(theInt, 5);
    EXPECT_EQ(theLimited.dictGetInt(PSObject::makeInt(2), theInt, 0, 5, -1), PSError::typecheck);
    EXPECT_EQ(theInt, -1);

    // readonly through one copy shows through every copy.
    PSObject theCopy = theDict;
    // Unlike arrays and strings, a dictionary keeps its access in the storage its copies share, so
    // setting it on the copy also locks theDict.
    theCopy.setAccess(Access::ReadOnly);
    EXPECT_EQ(theDict.access(), Access::ReadOnly);
    EXPECT_EQ(pstest::printed(theContext, theDict, kPrintReport), "-dict-");
}

TEST(Dictionaries, AFullDictionaryOfTheLargestCapacityReportsDictfull) {
    PSContext theContext;
    // Filled from the stack, pair by pair without comparisons, so the test stays fast.
    ObjStack& theStack = theContext.operands();
    for (int32_t i = 0; i < 65535; ++i) {
        theStack.pushInt(i);
        theStack.push(PSObject());
    }
    PSObject theDict;
    // The count is in objects, not pairs: 65535 pairs are 131070 operands.
    ASSERT_EQ(PSObject::dictFromStack(theContext, theStack, 2 * 65535, theDict), PSError::noerror);
    EXPECT_EQ(theDict.dictLength(), 65535);
    // The keys run from 0 to 65534, so -1 is new and needs a place of its own. At this capacity
    // there is no further growth, and dictfull is reported instead.
    EXPECT_EQ(theDict.dictPut(theContext, PSObject::makeInt(-1), PSObject()), PSError::dictfull);
    EXPECT_EQ(PSObject::newDict(theContext, 65536, theDict), PSError::rangecheck);
}

// A key given again is passed over: the dictionary holds it once, with its first value, in small
// dictionaries (searched in order) and in indexed ones alike; a string key is the name's.
TEST(Dictionaries, FromTheStackHoldsEachKeyOnceWithItsFirstValue) {
    PSContext theContext;
    ObjStack& theStack = theContext.operands();
    for (const int32_t theDistinct : {1, 3, 40}) {
        SCOPED_TRACE(theDistinct);
        for (int32_t i = 0; i < theDistinct; ++i) {
            theStack.pushInt(i);
            theStack.pushInt(i);
        }
        theStack.push(PSObject::newStringFrom(theContext, "arraytype", -1));
        theStack.pushInt(-1);
        theStack.pushReal(0.0);  // the integer key 0 again
        theStack.pushInt(100);
        theStack.push(theContext.systemName(kName_arraytype));
        theStack.pushInt(-2);
        // Three pairs follow the distinct ones, hence 6 more operands, but just one brings a new
        // key. With 40 distinct integers, 86 operands give 41 entries.
        const int32_t theCount = 2 * theDistinct + 6;
        PSObject theDict, theKey, theValue;
        ASSERT_EQ(PSObject::dictFromStack(theContext, theStack, theCount, theDict), PSError::noerror);
        // Clearing the operands lets each round start from an empty stack.
        theStack.pop(theCount);
        EXPECT_EQ(theDict.dictLength(), theDistinct + 1);
        // Entries keep the order in which they were first met, so the string key lands right
        // behind the integers, at position theDistinct, and has been turned into a name.
        ASSERT_EQ(theDict.dictEntry(theDistinct, theKey, theValue), PSError::noerror);
        EXPECT_EQ(theKey.type(), OT_NAME);
        EXPECT_EQ(theValue.mValue.i, -1);
        // The later pair 0.0 and 100 meets the integer key 0 and is dropped, so the value is still
        // 0.
        ASSERT_EQ(theDict.dictGet(PSObject::makeInt(0), theValue), PSError::noerror);
        EXPECT_EQ(theValue.mValue.i, 0);
        ASSERT_EQ(theDict.dictGet(theContext.systemName(kName_arraytype), theValue), PSError::noerror);
        EXPECT_EQ(theValue.mValue.i, -1);
    }
    theStack.pushInt(1);
    theStack.pushInt(2);
    theStack.pushInt(3);
    PSObject theDict;
    // An odd number of operands leaves a key without a value and is refused.
    EXPECT_EQ(PSObject::dictFromStack(theContext, theStack, 3, theDict), PSError::syntaxerror);
}

TEST(Objects, UnknownTypesBehaveAsNull) {
    PSContext theContext;
    const PSObject theControl = PSObject::makeOfType(OT_LOOPCTL, true);
    // An object of such a type is not even equal to itself, and neither are two nulls, so equals
    // cannot be used to test for null.
    EXPECT_FALSE(theControl.equals(theControl));
    EXPECT_FALSE(PSObject().equals(PSObject()));
    EXPECT_EQ(pstest::printed(theContext, theControl, kPrintReport), "null");
    PSObject theOut;
    EXPECT_EQ(theControl.get(0, theOut), PSError::typecheck);
    EXPECT_EQ(PSObject(theControl).put(theContext, 0, theOut), PSError::typecheck);
    char theText[4];
    // Four bytes hold three characters and the terminator. The text is cut to fit and stays
    // terminated even though the call reports rangecheck.
    EXPECT_EQ(PSObject::newStringFrom(theContext, "abcdef", -1).toText(theContext, theText, sizeof theText), PSError::rangecheck);
    EXPECT_STREQ(theText, "abc");
}

}  // namespace
