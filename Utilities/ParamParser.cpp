/*
 * Parses a parameter string of key, comparison sign and value, hands each pair to SetValue, and
 * turns the first error into a readable sentence. Parse runs ParsePairs and records code, position
 * and context, which GetErrorText later formats. Values of logon keys must not reach that context,
 * so ParsePairs records where they stand and MakeContextWindow masks them. HideLogonValues walks a
 * string with the same token readers, without setting anything, and returns it with those values
 * masked.
 */
#include "Utilities/ParamParser.h"

#include <algorithm>
#include <limits>

#include "Utilities/ValueText.h"

namespace {

// Characters shown on each side of the error position.
constexpr size_t kContextSpan = 30;

// Bytes after the first in a UTF-8 sequence have the bits 10xxxxxx: for 0xC3 0xA9, the second byte
// masked with 0xC0 gives 0x80.
bool IsUtf8Continuation(char inChar) {
    return (static_cast<unsigned char>(inChar) & 0xC0) == 0x80;
}

// The position moved forward (or backward) to the start of a UTF-8 sequence, so that a cut never splits
// a character.
size_t ForwardToBoundary(std::string_view inText, size_t inPos) {
    while (inPos < inText.size() && IsUtf8Continuation(inText[inPos])) ++inPos;
    return inPos;
}

// A position at the end of the text is already a boundary and is returned as it is.
size_t BackToBoundary(std::string_view inText, size_t inPos) {
    while (inPos > 0 && inPos < inText.size() && IsUtf8Continuation(inText[inPos])) --inPos;
    return inPos;
}

size_t SkipBlanks(std::string_view inText, size_t inPos) {
    while (inPos < inText.size() && IsBlank(inText[inPos])) ++inPos;
    return inPos;
}

// Comparison signs end a bare token, so "a=1" needs no blanks, while a value that contains '=',
// '<' or '>' has to be quoted.
bool EndsBareToken(char inChar) {
    return IsBlank(inChar) || inChar == '<' || inChar == '=' || inChar == '>';
}

// Reads a quoted or bare token at ioPos; answers 0 or the token error.
int32_t ReadToken(std::string_view inText, size_t& ioPos, size_t inMax, std::string& outToken) {
    // On an error ioPos stays where reading stopped, which becomes the reported position: the end
    // of the text for a missing quote, or the first byte that no longer fits for a token that is
    // too long.
    outToken.clear();
    if (ioPos < inText.size() && (inText[ioPos] == '"' || inText[ioPos] == '\'')) {
        const char theQuote = inText[ioPos++];
        while (true) {
            if (ioPos >= inText.size()) return kParamNoEndQuote;
            const char theChar = inText[ioPos];
            // A doubled quote stands for one quote character inside the token: 'it''s' reads as
            // it's. The other kind of quote needs no doubling.
            const bool theDoubled = theChar == theQuote && ioPos + 1 < inText.size() && inText[ioPos + 1] == theQuote;
            if (theChar == theQuote && !theDoubled) {
                ++ioPos;
                return kParamNoError;
            }
            // Tested after the closing quote, so a quoted token of exactly inMax bytes is
            // accepted.
            if (outToken.size() >= inMax) return kParamTokenTooLong;
            outToken += theChar;
            ioPos += theDoubled ? 2 : 1;
        }
    }
    const size_t theStart = ioPos;
    while (ioPos < inText.size() && !EndsBareToken(inText[ioPos])) {
        if (ioPos - theStart >= inMax) return kParamTokenTooLong;
        ++ioPos;
    }
    // A bare token cannot be empty, but a quoted one can: "" returned above without an error. This
    // is how a parameter is given an empty value.
    if (ioPos == theStart) return kParamEmptyToken;
    outToken.assign(inText.substr(theStart, ioPos - theStart));
    return kParamNoError;
}

// Reads a comparison sign ('=', '<', '<=', '>', '>=', blanks allowed between the two characters) into
// its bits; false when there is none.
bool ReadComparison(std::string_view inText, size_t& ioPos, int32_t& outComparison) {
    // At the end of the text the NUL matches no sign, so the answer is false.
    const char theSign = ioPos < inText.size() ? inText[ioPos] : '\0';
    if (theSign == '=') {
        outComparison = kCompareEqual;
        ++ioPos;
        return true;
    }
    if (theSign != '>' && theSign != '<') return false;
    outComparison = theSign == '>' ? kCompareGreater : kCompareLess;
    // Blanks are skipped even when no '=' follows; that does no harm, as the callers skip blanks
    // before the value anyway. The order of the signs matters: in "a=>1" the '=' stands alone and
    // the '>' then makes the value an empty token.
    ioPos = SkipBlanks(inText, ioPos + 1);
    if (ioPos < inText.size() && inText[ioPos] == '=') {
        outComparison |= kCompareEqual;
        ++ioPos;
    }
    return true;
}

// The text cut to at most inMax bytes without splitting a character.
std::string_view CutText(std::string_view inText, size_t inMax) {
    if (inText.size() <= inMax) return inText;
    return inText.substr(0, BackToBoundary(inText, inMax));
}

// Text that follows the error position has not been parsed, so a logon value in it cannot be told
// apart by parsing: everything after the first logon key word is hidden.
std::string HideLogonTail(std::string_view inText) {
    // Finds the earliest place where one of the words ends, ignoring case and matching inside
    // longer words too, so it hides too much rather than too little. "x=1 Password=abc" keeps "x=1
    // Password" and replaces the rest with kHiddenValue.
    size_t theCut = std::string_view::npos;
    for (std::string_view theWord : {std::string_view("user"), std::string_view("password"), std::string_view("domain")}) {
        for (size_t i = 0; i + theWord.size() <= inText.size(); ++i) {
            if (EqualsNoCase(inText.substr(i, theWord.size()), theWord)) {
                theCut = std::min(theCut, i + theWord.size());
                break;
            }
        }
    }
    // A key word at the very end has nothing after it to hide.
    if (theCut == std::string_view::npos || theCut >= inText.size()) return std::string(inText);
    return std::string(inText.substr(0, theCut)) + std::string(kHiddenValue);
}

// An error sentence is the lead, then the position and tail if withPosition is set, then the
// quoted context. Without withPosition the tail is not written either.
struct Sentence {
    int32_t code;
    std::string_view lead;
    bool withPosition;
    std::string_view tail;
};

// The error sentences; sentences 1 and 4 have two blanks before the quoted context.
constexpr Sentence kSentences[] = {
    {kParamEndOfString, "Parameter string finished unexpectedly at character ", true, "  "},
    {kParamNoComparison, "Could not find equals sign expected at character ", true, " "},
    {kParamEmptyToken, "Could not find a parameter expected at character ", true, " "},
    {kParamTokenTooLong, "Gave up getting value at character ", true, " because token was too long  "},
    {kParamNoEndQuote, "Gave up looking for end quote of quoted string at character ", true, " "},
    {kParamBadValue, "Could not understand value of parameter ", false, ""},
    {kParamUnknownKey, "Do not recognise parameter ", false, ""},
};
// Used for an error code that has no entry in the table above.
constexpr Sentence kUnknownSentence = {0, "Unknown parsing error at character ", true, " "};

}  // namespace

// These three words are also listed in HideLogonTail; a logon key added in one place has to be
// added in the other, or its value shows in error texts.
bool ParamParser::IsLogonKey(std::string_view inKey) {
    return EqualsNoCase(inKey, "user") || EqualsNoCase(inKey, "password") || EqualsNoCase(inKey, "domain");
}

int32_t ParamParser::Parse(std::string_view inText) {
    // A parameter string is a C text: it ends at its first NUL.
    inText = inText.substr(0, inText.find('\0'));
    // An error left from before stands: the new text is then not parsed, and code, position and
    // context stay as they were.
    if (mError == kParamNoError) {
        size_t thePos = 0;
        std::vector<Range> theHidden;
        bool theInLogonValue = false;
        int32_t theCode = ParsePairs(inText, thePos, theHidden, theInLogonValue);
        // ParsePairs answers this when the text runs out where a key would begin, which is the
        // normal end. A text that stops inside a pair gets another code: "a" lacks a comparison
        // and "a=" has an empty token.
        if (theCode == kParamEndOfString) theCode = kParamNoError;
        mError = theCode;
        mErrorPos = static_cast<int32_t>(std::min<size_t>(thePos, std::numeric_limits<int32_t>::max()));
        // A context that is already set, as SetError does, is kept in preference to the window of
        // raw text.
        if (mError != kParamNoError && mContext.empty())
            mContext = MakeContextWindow(inText, thePos, theHidden, theInLogonValue);
    }
    // An invalid module list is reported only when nothing else went wrong first: the first error stands.
    if (ParseModuleOrder() == 0 && mError == kParamNoError) mError = kParamUnknownKey;
    return mError;
}

// Pairs take effect one at a time, so those before a faulty pair have already gone through
// SetValue when the error is returned.
int32_t ParamParser::ParsePairs(std::string_view inText, size_t& ioPos, std::vector<Range>& outHidden,
                                bool& outInLogonValue) {
    std::string theKey;
    std::string theValue;
    while (true) {
        ioPos = SkipBlanks(inText, ioPos);
        if (ioPos >= inText.size()) return kParamEndOfString;
        int32_t theCode = ReadToken(inText, ioPos, kMaxKeyLength, theKey);
        if (theCode != kParamNoError) return theCode;
        // Catches a quoted empty key, which ReadToken accepts.
        if (theKey.empty()) return kParamEmptyToken;
        const bool theLogon = IsLogonKey(theKey);
        // Stays set until the value has been read completely. If the comparison or the value
        // fails, the text after the error position may be part of the secret, and
        // MakeContextWindow hides it.
        outInLogonValue = theLogon;

        ioPos = SkipBlanks(inText, ioPos);
        int32_t theComparison = 0;
        if (!ReadComparison(inText, ioPos, theComparison)) return kParamNoComparison;

        ioPos = SkipBlanks(inText, ioPos);
        const size_t theValueStart = ioPos;
        theCode = ReadToken(inText, ioPos, kMaxValueLength, theValue);
        // Recorded before the error check, so that the part of a value read up to an error is
        // masked as well.
        if (theLogon) outHidden.push_back({theValueStart, ioPos});
        if (theCode != kParamNoError) return theCode;
        outInLogonValue = false;

        theCode = SetValue(theKey, theValue, theComparison);
        if (theCode != kParamNoError) return theCode;
    }
}

// Builds up to 30 bytes before the error position, a '^', and up to 30 bytes after it. For
// "password=abc x", which fails at 14 for want of a comparison, the hidden range is 9 to 12 and
// the window reads "password=", kHiddenValue, " x^".
std::string ParamParser::MakeContextWindow(std::string_view inText, size_t inPos,
                                           const std::vector<Range>& inHidden, bool inInLogonValue) const {
    // Moving forward to a character boundary could run past the error position; the min prevents
    // that, as the lengths computed below would otherwise wrap around.
    const size_t theStart =
        std::min(inPos, ForwardToBoundary(inText, inPos > kContextSpan - 1 ? inPos - kContextSpan : 0));
    std::string theWindow;
    size_t theAt = theStart;
    for (const Range& theRange : inHidden) {
        // Relies on the ranges being in ascending order without overlap, as ParsePairs appends
        // them while it advances. Ranges outside the window and empty ones put no mask in it.
        if (theRange.end <= theStart || theRange.begin >= inPos || theRange.begin == theRange.end) continue;
        // A value that began before the window is masked from the window's start, so its tail does
        // not show.
        const size_t theBegin = std::max(theRange.begin, theStart);
        theWindow.append(inText.substr(theAt, theBegin - theAt));
        theWindow.append(kHiddenValue);
        theAt = std::min(theRange.end, inPos);
    }
    theWindow.append(inText.substr(theAt, inPos - theAt));
    theWindow += '^';

    const size_t theEnd = std::max(inPos, BackToBoundary(inText, std::min(inText.size(), inPos + kContextSpan)));
    const std::string_view theAfter = inText.substr(inPos, theEnd - inPos);
    // Inside a logon value its end is unknown, so all the text after the position is replaced;
    // elsewhere HideLogonTail keeps the text up to the first logon key word.
    if (inInLogonValue) {
        if (!theAfter.empty()) theWindow.append(kHiddenValue);
    } else {
        theWindow.append(HideLogonTail(theAfter));
    }
    return theWindow;
}

// Records an error about a known key and answers the code, so that a caller can return it
// directly. The position is not touched here; Parse sets it. The value is masked before the cut to
// kMaxContextLength.
int32_t ParamParser::SetError(int32_t inCode, std::string_view inKey, std::string_view inSeparator,
                              std::string_view inValue) {
    mError = inCode;
    std::string theContext;
    theContext.append(inKey);
    theContext.append(inSeparator);
    if (!inValue.empty()) theContext.append(IsLogonKey(inKey) ? kHiddenValue : inValue);
    mContext = CutText(theContext, kMaxContextLength);
    return inCode;
}

// Answers 1 with a sentence in outText, or 0 with an empty text when there is no error. A missing
// comparison at 14 reads: Could not find equals sign expected at character 14, followed by the
// context in quotes.
int32_t ParamParser::GetErrorText(std::string& outText) const {
    outText.clear();
    if (mError == kParamNoError) return 0;
    const Sentence* theSentence = &kUnknownSentence;
    for (const Sentence& theCandidate : kSentences)
        if (theCandidate.code == mError) theSentence = &theCandidate;
    outText.append(theSentence->lead);
    if (theSentence->withPosition) {
        outText.append(FormatLong(mErrorPos));
        outText.append(theSentence->tail);
    }
    outText += '"';
    outText.append(mContext);
    outText += '"';
    return 1;
}

// Copies the text verbatim in pieces, with theCopied marking how far it has got. For "user=bob
// a=1" it appends "user=" and kHiddenValue, sets theCopied to 8, and at the end appends " a=1".
std::string HideLogonValues(std::string_view inParamString) {
    inParamString = inParamString.substr(0, inParamString.find('\0'));
    std::string theResult;
    std::string theToken;
    size_t theCopied = 0;
    size_t thePos = 0;
    while (true) {
        thePos = SkipBlanks(inParamString, thePos);
        if (thePos >= inParamString.size()) {
            theResult.append(inParamString.substr(theCopied));
            return theResult;
        }
        if (ReadToken(inParamString, thePos, ParamParser::kMaxKeyLength, theToken) != kParamNoError) break;
        const bool theLogon = ParamParser::IsLogonKey(theToken);
        thePos = SkipBlanks(inParamString, thePos);
        int32_t theComparison = 0;
        if (!ReadComparison(inParamString, thePos, theComparison)) {
            // After a logon key without a comparison sign, whatever follows could be the value, so
            // the rest is dropped behind the mask. Any other key leaves the rest to HideLogonTail.
            if (!theLogon) break;
            theResult.append(inParamString.substr(theCopied, thePos - theCopied));
            theResult.append(kHiddenValue);
            return theResult;
        }
        thePos = SkipBlanks(inParamString, thePos);
        const size_t theValueStart = thePos;
        const int32_t theCode = ReadToken(inParamString, thePos, ParamParser::kMaxValueLength, theToken);
        if (theLogon) {
            theResult.append(inParamString.substr(theCopied, theValueStart - theCopied));
            theResult.append(kHiddenValue);
            // The value has no readable end, for example an unclosed quote, so nothing after it
            // may be copied.
            if (theCode != kParamNoError) return theResult;
            theCopied = thePos;
        } else if (theCode != kParamNoError) {
            break;
        }
    }
    // The rest cannot be parsed, so its logon values cannot be told apart.
    theResult.append(HideLogonTail(inParamString.substr(theCopied)));
    return theResult;
}
