/*
 * Turns the text of a PostScript calculator procedure into a flat list of instructions and
 * evaluates that list on a small operand stack. Compiling cuts the bytes into tokens with a
 * Scanner, and compileBody calls itself for nested braces and rewrites if and ifelse as relative
 * jumps, so the evaluator never handles a procedure as a value. Evaluation walks the list with a
 * program counter and keeps each operand as a double tagged integer, real or boolean. A program
 * has to be compiled successfully before its results mean anything; running it changes only local
 * state and the caller's output array.
 */
#include "pssrc/func/Calculator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <string_view>

namespace {

// The values are stored in the one-byte op field of an Instruction. The scanner's own three have
// no entry in kOperators, so program text cannot name them.
enum Op : uint8_t {
    kPush, kJumpUnless, kJump,  // the scanner's own: a number, the test of if/ifelse, the end of a branch
    kAbs, kAdd, kAtan, kCeiling, kCos, kCvi, kCvr, kDiv, kExp, kFloor, kIdiv, kLn, kLog, kMod, kMul, kNeg,
    kRound, kSin, kSqrt, kSub, kTruncate, kAnd, kBitshift, kEq, kFalse, kGe, kGt, kLe, kLt, kNe, kNot, kOr,
    kTrue, kXor, kCopy, kDup, kExch, kIndex, kPop, kRoll,
    kIf, kIfelse,  // names only: compiled into jumps
};

// Searched by exact, case-sensitive name while compiling; run sees only the Op. An operator added
// here also needs a case in run, because an op without one reaches the default there and makes the
// evaluation fail.
constexpr struct {
    std::string_view name;
    Op op;
} kOperators[] = {
    {"abs", kAbs},       {"add", kAdd},     {"atan", kAtan},   {"ceiling", kCeiling},   {"cos", kCos},
    {"cvi", kCvi},       {"cvr", kCvr},     {"div", kDiv},     {"exp", kExp},           {"floor", kFloor},
    {"idiv", kIdiv},     {"ln", kLn},       {"log", kLog},     {"mod", kMod},           {"mul", kMul},
    {"neg", kNeg},       {"round", kRound}, {"sin", kSin},     {"sqrt", kSqrt},         {"sub", kSub},
    {"truncate", kTruncate}, {"and", kAnd}, {"bitshift", kBitshift}, {"eq", kEq},       {"false", kFalse},
    {"ge", kGe},         {"gt", kGt},       {"le", kLe},       {"lt", kLt},             {"ne", kNe},
    {"not", kNot},       {"or", kOr},       {"true", kTrue},   {"xor", kXor},           {"copy", kCopy},
    {"dup", kDup},       {"exch", kExch},   {"index", kIndex}, {"pop", kPop},           {"roll", kRoll},
    {"if", kIf},         {"ifelse", kIfelse},
};

// Operators test this tag, not the number: 4.0 tagged kReal is refused by idiv although its value
// is whole. A kInt number is always whole and within 32 bits, which the casts to int32_t in run
// rely on.
enum Kind : uint8_t { kInt, kReal, kBool };

using Code = std::vector<CalculatorProgram::Instruction>;

bool isWhite(uint8_t inByte) {
    return inByte == ' ' || inByte == '\t' || inByte == '\r' || inByte == '\n' || inByte == '\f' || inByte == 0;
}
// strchr also matches the terminating zero of its string, so a zero byte counts as a delimiter
// here. Scanner::next therefore tests isWhite first, which claims that byte as white space.
bool isDelimiter(uint8_t inByte) { return std::strchr("()<>[]{}/%", inByte) != nullptr; }

// A number token: an integer (a real when it does not fit in 32 bits) or a real; false for other text.
bool parseNumber(std::string_view inText, CalculatorProgram::Instruction& outPush) {
    // The form is checked by hand because strtod alone would also accept text such as inf, nan or
    // hexadecimal and would stop quietly at trailing characters. "-.5", "5." and "2e3" pass, all
    // as reals; "." and "1e" do not.
    size_t i = 0;
    if (i < inText.size() && (inText[i] == '+' || inText[i] == '-')) ++i;
    size_t theDigits = 0, theFraction = 0;
    while (i < inText.size() && inText[i] >= '0' && inText[i] <= '9') ++i, ++theDigits;
    bool theReal = false;
    if (i < inText.size() && inText[i] == '.') {
        theReal = true;
        ++i;
        while (i < inText.size() && inText[i] >= '0' && inText[i] <= '9') ++i, ++theFraction;
    }
    // At least one digit is needed on either side of the point, which refuses a lone sign or a
    // lone point.
    if (theDigits + theFraction == 0) return false;
    if (i < inText.size() && (inText[i] == 'e' || inText[i] == 'E')) {
        theReal = true;
        ++i;
        if (i < inText.size() && (inText[i] == '+' || inText[i] == '-')) ++i;
        size_t theExponent = 0;
        while (i < inText.size() && inText[i] >= '0' && inText[i] <= '9') ++i, ++theExponent;
        if (theExponent == 0) return false;
    }
    if (i != inText.size()) return false;
    // strtod needs a terminating zero, which a view into the middle of the program text does not
    // have.
    const std::string theCopy(inText);
    const double theValue = std::strtod(theCopy.c_str(), nullptr);
    // An overflowing number such as 1e999 becomes infinite and is refused; compileBody then looks
    // it up as an operator name and reports undefined.
    if (!std::isfinite(theValue)) return false;
    // 2147483647 stays an integer, while 2147483648 is pushed as a real with the same value.
    theReal = theReal || theValue < -2147483648.0 || theValue > 2147483647.0;
    outPush = {kPush, static_cast<uint8_t>(theReal ? kReal : kInt), 0, theValue};
    return true;
}

// Reads the caller's bytes in place and only moves forward. The tokens are views into those bytes,
// so the text must outlive both the scanner and its tokens.
class Scanner {
public:
    Scanner(const uint8_t* inText, size_t inLength) : mText(inText), mEnd(inText + inLength) {}

    // The next token: "{", "}", a regular token, or empty at the end; syntaxerror for a delimiter that
    // has no place in a calculator program.
    PSError next(std::string_view& outToken) {
        // A comment may be followed by more white space or another comment, so skipping repeats
        // until neither is found. The line end that closes a comment is left for the white space
        // loop of the next pass.
        for (;;) {
            while (mText < mEnd && isWhite(*mText)) ++mText;
            if (mText < mEnd && *mText == '%') {
                while (mText < mEnd && *mText != '\n' && *mText != '\r') ++mText;
                continue;
            }
            break;
        }
        const uint8_t* theStart = mText;
        if (mText == mEnd) {
            outToken = {};
            return PSError::noerror;
        }
        // A brace is a token of its own even without white space around it: "{dup}" gives "{",
        // "dup" and "}".
        if (*mText == '{' || *mText == '}') {
            ++mText;
        } else if (isDelimiter(*mText)) {
            return PSError::syntaxerror;
        } else {
            while (mText < mEnd && !isWhite(*mText) && !isDelimiter(*mText)) ++mText;
        }
        outToken = {reinterpret_cast<const char*>(theStart), static_cast<size_t>(mText - theStart)};
        return PSError::noerror;
    }

private:
    const uint8_t* mText;
    const uint8_t* mEnd;
};

// The body of a procedure after its "{" up to its "}", into outCode; jumps are relative to the
// instruction that makes them.
PSError compileBody(Scanner& ioScanner, int inDepth, Code& outCode) {
    // The outermost procedure counts as depth 1. The limit also bounds the native stack, since
    // each nested brace is one more recursive call.
    if (inDepth > CalculatorProgram::kMaxNesting) return PSError::limitcheck;
    std::vector<Code> thePending;  // procedures waiting for their if or ifelse
    for (;;) {
        std::string_view theToken;
        MV_TRY(ioScanner.next(theToken));
        if (theToken.empty()) return PSError::syntaxerror;  // the text ended inside the procedure
        if (theToken == "}") return thePending.empty() ? PSError::noerror : PSError::syntaxerror;
        if (theToken == "{") {
            // ifelse takes two procedures at most, so a third one in a row cannot be consumed by
            // anything.
            if (thePending.size() == 2) return PSError::syntaxerror;
            Code theBranch;
            // The branch is compiled into its own list because its length must be known before the
            // jump over it can be written. Its inner jumps are relative and stay right when the
            // list is copied into outCode.
            MV_TRY(compileBody(ioScanner, inDepth + 1, theBranch));
            thePending.push_back(std::move(theBranch));
            continue;
        }
        CalculatorProgram::Instruction theInstruction{};
        if (parseNumber(theToken, theInstruction)) {
            // A procedure may be followed only by another procedure or by its if or ifelse, so
            // "{1} 2 if" fails at the 2.
            if (!thePending.empty()) return PSError::syntaxerror;
            outCode.push_back(theInstruction);
            continue;
        }
        const auto theFound = std::find_if(std::begin(kOperators), std::end(kOperators),
                                           [&](const auto& inEntry) { return inEntry.name == theToken; });
        if (theFound == std::end(kOperators)) return PSError::undefined;
        const Op theOp = theFound->op;
        if (theOp == kIf || theOp == kIfelse) {
            if (thePending.size() != (theOp == kIf ? 1u : 2u)) return PSError::syntaxerror;
            const Code& theTrue = thePending[0];
            if (theOp == kIf) {
                // The jump skips itself and the body: with a body of 3 instructions it is 4,
                // landing on the instruction after the body.
                outCode.push_back({kJumpUnless, 0, static_cast<int32_t>(theTrue.size() + 1), 0});
                outCode.insert(outCode.end(), theTrue.begin(), theTrue.end());
            } else {
                const Code& theFalse = thePending[1];
                // The extra 2 covers this instruction and the kJump that ends the true branch.
                // With branches of 3 and 2 instructions, the test sits at 0 and jumps 5 to the
                // false branch at 5; the kJump sits at 4 and jumps 3 to 7, just past the end.
                outCode.push_back({kJumpUnless, 0, static_cast<int32_t>(theTrue.size() + 2), 0});
                outCode.insert(outCode.end(), theTrue.begin(), theTrue.end());
                outCode.push_back({kJump, 0, static_cast<int32_t>(theFalse.size() + 1), 0});
                outCode.insert(outCode.end(), theFalse.begin(), theFalse.end());
            }
            thePending.clear();
            continue;
        }
        if (!thePending.empty()) return PSError::syntaxerror;
        outCode.push_back({theOp, 0, 0, 0});
    }
}

// One double serves all three kinds: it holds every 32-bit integer exactly, and a boolean is
// stored as 1 or 0.
struct Value {
    double number;
    Kind kind;
};

// An integer result when both operands are integers and the exact result fits, else a real.
Value arithmetic(const Value& inLeft, const Value& inRight, double inResult) {
    // Integer overflow turns into a real instead of wrapping: 2147483647 plus 1 gives the real
    // 2147483648. For one operand the caller passes it twice, so negating -2147483648 also gives a
    // real.
    const bool theInt = inLeft.kind == kInt && inRight.kind == kInt && inResult >= -2147483648.0 &&
                        inResult <= 2147483647.0;
    return {inResult, theInt ? kInt : kReal};
}

// Brings the -180 to 180 of atan2 into the 0 to 360 of the atan operator; -90 becomes 270.
double degrees(double inRadians) {
    const double theDegrees = inRadians * 180 / std::numbers::pi;
    return theDegrees < 0 ? theDegrees + 360 : theDegrees;
}

}  // namespace

PSError CalculatorProgram::compile(const uint8_t* inText, size_t inLength) {
    // Clearing first means that a failed compile leaves an empty program, never the previous one.
    // The new code is built in a local list and moved in only after the last check.
    mCode.clear();
    if (inLength > kMaxText) return PSError::limitcheck;
    Scanner theScanner(inText, inLength);
    std::string_view theToken;
    MV_TRY(theScanner.next(theToken));
    if (theToken != "{") return PSError::syntaxerror;
    Code theCode;
    MV_TRY(compileBody(theScanner, 1, theCode));
    MV_TRY(theScanner.next(theToken));
    if (!theToken.empty()) return PSError::syntaxerror;  // one procedure and nothing after it
    mCode = std::move(theCode);
    return PSError::noerror;
}

// Every jump goes forward by at least 1, so no instruction runs twice and the loop ends for any
// compiled program. On failure outOutputs may be untouched or partly written.
bool CalculatorProgram::run(const double* inInputs, int inInputCount, double* outOutputs, int inOutputCount) const {
    Value theStack[kMaxStack];
    int theDepth = 0;
    if (inInputCount > kMaxStack || inOutputCount > kMaxStack) return false;
    // Inputs enter as reals even when whole, so a program has to apply cvi before using one with
    // idiv, mod, bitshift or as a count.
    for (int i = 0; i < inInputCount; ++i) theStack[theDepth++] = {inInputs[i], kReal};
    const auto isNumber = [](const Value& inValue) { return inValue.kind != kBool; };
    const size_t theEnd = mCode.size();
    for (size_t pc = 0; pc < theEnd;) {
        const Instruction& theIns = mCode[pc];
        // Operand counts: the stack must hold them before the operator looks.
        Value* const theTop = theStack + theDepth;
        switch (theIns.op) {
        case kPush:
            if (theDepth == kMaxStack) return false;
            theStack[theDepth++] = {theIns.value, static_cast<Kind>(theIns.kind)};
            break;
        case kTrue:
        case kFalse:
            if (theDepth == kMaxStack) return false;
            theStack[theDepth++] = {theIns.op == kTrue ? 1.0 : 0.0, kBool};
            break;
        case kJumpUnless:
            if (theDepth < 1 || theTop[-1].kind != kBool) return false;
            --theDepth;
            // theTop was taken before the pop, so theTop[-1] is still the popped boolean. True
            // steps into the branch; false takes the jump.
            pc += theTop[-1].number != 0 ? 1 : theIns.jump;
            continue;
        case kJump: pc += theIns.jump; continue;
        // One number in, one out.
        case kAbs:
        case kNeg:
        case kCeiling:
        case kFloor:
        case kRound:
        case kTruncate:
        case kCvi:
        case kCvr:
        case kSqrt:
        case kLn:
        case kLog:
        case kSin:
        case kCos: {
            if (theDepth < 1 || !isNumber(theTop[-1])) return false;
            Value& theValue = theTop[-1];
            const double x = theValue.number;
            switch (theIns.op) {
            case kAbs: theValue = arithmetic(theValue, theValue, std::fabs(x)); break;
            case kNeg: theValue = arithmetic(theValue, theValue, -x); break;
            // Ceiling, floor, round and truncate change only the number and keep the tag, so a
            // real stays a real: 3.2 ceiling is the real 4.
            case kCeiling: theValue.number = std::ceil(x); break;
            case kFloor: theValue.number = std::floor(x); break;
            // Halves go up, not away from zero: 6.5 gives 7 and -6.5 gives -6.
            case kRound: theValue.number = std::floor(x + 0.5); break;
            case kTruncate: theValue.number = std::trunc(x); break;
            case kCvi:
                // The fraction is dropped before the range test, so 2147483647.9 still converts.
                // The negated form also refuses NaN, for which both comparisons are false; sqrt,
                // ln and log use the same trick.
                if (!(std::trunc(x) >= -2147483648.0 && std::trunc(x) <= 2147483647.0)) return false;
                theValue = {std::trunc(x), kInt};
                break;
            case kCvr: theValue.kind = kReal; break;
            case kSqrt:
                if (!(x >= 0)) return false;
                theValue = {std::sqrt(x), kReal};
                break;
            case kLn:
            case kLog:
                if (!(x > 0)) return false;
                theValue = {theIns.op == kLn ? std::log(x) : std::log10(x), kReal};
                break;
            case kSin: theValue = {std::sin(x * std::numbers::pi / 180), kReal}; break;
            default: theValue = {std::cos(x * std::numbers::pi / 180), kReal}; break;
            }
            break;
        }
        // Two numbers in, one out.
        case kAdd:
        case kSub:
        case kMul:
        case kDiv:
        case kIdiv:
        case kMod:
        case kAtan:
        case kExp:
        case kGe:
        case kGt:
        case kLe:
        case kLt:
        case kBitshift: {
            if (theDepth < 2 || !isNumber(theTop[-1]) || !isNumber(theTop[-2])) return false;
            // Copies, because the result later overwrites the slot of the first operand.
            const Value a = theTop[-2], b = theTop[-1];
            Value theResult{};
            switch (theIns.op) {
            case kAdd: theResult = arithmetic(a, b, a.number + b.number); break;
            case kSub: theResult = arithmetic(a, b, a.number - b.number); break;
            case kMul: theResult = arithmetic(a, b, a.number * b.number); break;
            case kDiv:
                if (b.number == 0) return false;
                theResult = {a.number / b.number, kReal};
                break;
            case kIdiv:
            case kMod: {
                if (a.kind != kInt || b.kind != kInt || b.number == 0) return false;
                // 64-bit division avoids the overflow of -2147483648 idiv -1; the quotient
                // 2147483648 then becomes a real in arithmetic. The remainder takes the sign of
                // the dividend: -5 mod 3 is -2.
                const int64_t x = static_cast<int64_t>(a.number), y = static_cast<int64_t>(b.number);
                theResult = arithmetic(a, b, static_cast<double>(theIns.op == kIdiv ? x / y : x % y));
                break;
            }
            case kAtan:
                if (a.number == 0 && b.number == 0) return false;
                // The operands are numerator and denominator, so the quadrant follows from both
                // signs: -1 0 atan is 270.
                theResult = {degrees(std::atan2(a.number, b.number)), kReal};
                break;
            case kExp: {
                const double theValue = std::pow(a.number, b.number);
                // Catches results with no real value, such as -8 to the power 0.5, and infinite
                // ones, such as 0 to the power -1.
                if (!std::isfinite(theValue)) return false;
                theResult = {theValue, kReal};
                break;
            }
            case kGe: theResult = {a.number >= b.number ? 1.0 : 0.0, kBool}; break;
            case kGt: theResult = {a.number > b.number ? 1.0 : 0.0, kBool}; break;
            case kLe: theResult = {a.number <= b.number ? 1.0 : 0.0, kBool}; break;
            case kLt: theResult = {a.number < b.number ? 1.0 : 0.0, kBool}; break;
            default: {  // bitshift
                if (a.kind != kInt || b.kind != kInt) return false;
                // Shifting unsigned bits makes the right shift fill with zeros: -8 bitshift -1
                // gives 2147483644. Counts of 32 or more either way are answered with 0 because
                // C++ does not define such shifts on a 32-bit value.
                const uint32_t x = static_cast<uint32_t>(static_cast<int32_t>(a.number));
                const int theShift = static_cast<int>(b.number);
                const uint32_t theBits = theShift >= 32 || theShift <= -32 ? 0
                                         : theShift >= 0                  ? x << theShift
                                                                          : x >> -theShift;
                theResult = {static_cast<double>(static_cast<int32_t>(theBits)), kInt};
                break;
            }
            }
            --theDepth;
            theStack[theDepth - 1] = theResult;
            break;
        }
        case kEq:
        case kNe: {
            if (theDepth < 2) return false;
            const Value a = theTop[-2], b = theTop[-1];
            // Integers and reals compare by value, so 1 equals 1.0, but a boolean against a number
            // fails the run.
            if ((a.kind == kBool) != (b.kind == kBool)) return false;
            const bool theEqual = a.number == b.number;
            --theDepth;
            theStack[theDepth - 1] = {(theIns.op == kEq) == theEqual ? 1.0 : 0.0, kBool};
            break;
        }
        case kAnd:
        case kOr:
        case kXor: {
            if (theDepth < 2) return false;
            const Value a = theTop[-2], b = theTop[-1];
            // Both must be integers or both booleans. As booleans are 1 or 0, the bitwise
            // operators give the logical result too, and the tag of the operands carries over.
            if (a.kind != b.kind || a.kind == kReal) return false;
            const int32_t x = static_cast<int32_t>(a.number), y = static_cast<int32_t>(b.number);
            const int32_t theBits = theIns.op == kAnd ? (x & y) : theIns.op == kOr ? (x | y) : (x ^ y);
            --theDepth;
            theStack[theDepth - 1] = {static_cast<double>(theBits), a.kind};
            break;
        }
        case kNot: {
            if (theDepth < 1 || theTop[-1].kind == kReal) return false;
            Value& theValue = theTop[-1];
            // Booleans need their own branch, since the complement of 1 would be -2; for an
            // integer, 5 gives -6.
            theValue.number = theValue.kind == kBool ? (theValue.number != 0 ? 0 : 1)
                                                     : static_cast<double>(~static_cast<int32_t>(theValue.number));
            break;
        }
        case kPop:
            if (theDepth < 1) return false;
            --theDepth;
            break;
        case kDup:
            if (theDepth < 1 || theDepth == kMaxStack) return false;
            theStack[theDepth] = theStack[theDepth - 1];
            ++theDepth;
            break;
        case kExch:
            if (theDepth < 2) return false;
            std::swap(theTop[-1], theTop[-2]);
            break;
        case kCopy: {
            if (theDepth < 1 || theTop[-1].kind != kInt) return false;
            const double n = theTop[-1].number;
            --theDepth;
            // The count is already popped, so n is measured against what lies below it. The last
            // test keeps the copies inside theStack: 1 2 3 with a count of 2 becomes 1 2 3 2 3.
            if (n < 0 || n > theDepth || theDepth + n > kMaxStack) return false;
            const int theCount = static_cast<int>(n);
            std::copy(theStack + theDepth - theCount, theStack + theDepth, theStack + theDepth);
            theDepth += theCount;
            break;
        }
        case kIndex: {
            if (theDepth < 1 || theTop[-1].kind != kInt) return false;
            const double n = theTop[-1].number;
            // The limit leaves out the index itself: with a b c 1 on the stack, theDepth is 4, n
            // may be 0 to 2, and slot 1, the b, replaces the 1.
            if (n < 0 || n > theDepth - 2) return false;
            theTop[-1] = theStack[theDepth - 2 - static_cast<int>(n)];
            break;
        }
        case kRoll: {
            if (theDepth < 2 || theTop[-1].kind != kInt || theTop[-2].kind != kInt) return false;
            const double n = theTop[-2].number, j = theTop[-1].number;
            theDepth -= 2;
            if (n < 0 || n > theDepth) return false;
            const int theCount = static_cast<int>(n);
            // With a count of 0 there is nothing to move, and fmod by 0 would give NaN.
            if (theCount > 0) {
                // Positive j moves the top elements down: a right rotation by j.
                const int theShift = static_cast<int>(std::fmod(std::fmod(j, theCount) + theCount, theCount));
                std::rotate(theStack + theDepth - theCount, theStack + theDepth - theShift, theStack + theDepth);
            }
            break;
        }
        default: return false;
        }
        ++pc;
    }
    // Surplus values are allowed and ignored: with 9 1 2 left and two outputs, the outputs are 1
    // and 2.
    if (theDepth < inOutputCount) return false;
    for (int i = 0; i < inOutputCount; ++i) {
        const Value& theValue = theStack[theDepth - inOutputCount + i];
        if (theValue.kind == kBool) return false;
        outOutputs[i] = theValue.number;
    }
    return true;
}
