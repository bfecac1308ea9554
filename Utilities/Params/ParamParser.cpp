#include "Utilities/Params/ParamParser.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <vector>

#include "Utilities/Params/ValueText.h"

namespace {

// Characters shown on each side of the error position.
constexpr size_t kContextSpan = 30;

bool IsUtf8Continuation(char inChar) {
    return (static_cast<unsigned char>(inChar) & 0xC0) == 0x80;
}

// The position moved forward (or backward) to the start of a UTF-8 sequence, so that a cut never splits
// a character.
size_t ForwardToBoundary(std::string_view inText, size_t inPos) {
    while (inPos < inText.size() && IsUtf8Continuation(inText[inPos])) ++inPos;
    return inPos;
}

size_t BackToBoundary(std::string_view inText, size_t inPos) {
    while (inPos > 0 && inPos < inText.size() && IsUtf8Continuation(inText[inPos])) --inPos;
    return inPos;
}

size_t SkipBlanks(std::string_view inText, size_t inPos) {
    while (inPos < inText.size() && IsBlank(inText[inPos])) ++inPos;
    return inPos;
}

bool EndsBareToken(char inChar) {
    return IsBlank(inChar) || inChar == '<' || inChar == '=' || inChar == '>';
}

// Reads a quoted or bare token at ioPos; answers 0 or the token error.
int32_t ReadToken(std::string_view inText, size_t& ioPos, size_t inMax, std::string& outToken) {
    outToken.clear();
    if (ioPos < inText.size() && (inText[ioPos] == '"' || inText[ioPos] == '\'')) {
        const char theQuote = inText[ioPos++];
        while (true) {
            if (ioPos >= inText.size()) return kParamNoEndQuote;
            const char theChar = inText[ioPos];
            const bool theDoubled = theChar == theQuote && ioPos + 1 < inText.size() && inText[ioPos + 1] == theQuote;
            if (theChar == theQuote && !theDoubled) {
                ++ioPos;
                return kParamNoError;
            }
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
    if (ioPos == theStart) return kParamEmptyToken;
    outToken.assign(inText.substr(theStart, ioPos - theStart));
    return kParamNoError;
}

// Reads a comparison sign ('=', '<', '<=', '>', '>=', blanks allowed between the two characters) into
// its bits; false when there is none.
bool ReadComparison(std::string_view inText, size_t& ioPos, int32_t& outComparison) {
    const char theSign = ioPos < inText.size() ? inText[ioPos] : '\0';
    if (theSign == '=') {
        outComparison = kCompareEqual;
        ++ioPos;
        return true;
    }
    if (theSign != '>' && theSign != '<') return false;
    outComparison = theSign == '>' ? kCompareGreater : kCompareLess;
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

// The logon keys; their values never appear in error texts.
constexpr std::string_view kLogonWords[] = {"user", "password", "domain"};

// A span [begin, end) of the text that is never shown.
struct Span {
    size_t begin;
    size_t end;
};

bool Covers(const std::vector<Span>& inSpans, size_t inBegin, size_t inEnd) {
    for (const Span& theSpan : inSpans)
        if (inBegin < theSpan.end && theSpan.begin < inEnd) return true;
    return false;
}

bool IsWordCharacter(char inCharacter) {
    return std::isalnum(static_cast<unsigned char>(inCharacter)) || inCharacter == '_';
}

// When a logon key word stands at inPos as a whole word (not part of a longer one), the position just
// after it; else 0.
size_t LogonWordAt(std::string_view inText, size_t inPos) {
    if (inPos > 0 && IsWordCharacter(inText[inPos - 1])) return 0;
    for (std::string_view theWord : kLogonWords) {
        const size_t theEnd = inPos + theWord.size();
        if (theEnd > inText.size() || !EqualsNoCase(inText.substr(inPos, theWord.size()), theWord)) continue;
        if (theEnd < inText.size() && IsWordCharacter(inText[theEnd])) continue;
        return theEnd;
    }
    return 0;
}

// When a logon key word starts a pair at inPos (the whole word followed by blanks and a comparison:
// "user=", "Password <"), the position just after the word; else 0.
size_t LogonPairAt(std::string_view inText, size_t inPos) {
    const size_t theEnd = LogonWordAt(inText, inPos);
    if (theEnd == 0) return 0;
    const size_t theNext = SkipBlanks(inText, theEnd);
    const bool theCompared =
        theNext < inText.size() && (inText[theNext] == '=' || inText[theNext] == '<' || inText[theNext] == '>');
    return theCompared ? theEnd : 0;
}

// The spans of a parameter string that hold, or may hold, logon values. The values of logon keys are
// found as the tokenizer reads them. A logon pair may also stand where the tokenizer does not read it as
// one: a stray quote or an empty value swallows the pairs that follow, a broken pair stops the reading,
// a forgotten sign leaves "password secret". So everything after a logon key word standing anywhere else
// as a whole word is hidden as well, except inside the quoted value of a well-formed pair, which is the
// caller's text ("text='user guide'"): there only a logon word followed by a comparison counts. Words
// that merely contain "user" and the like ("Username", "superusers") show as they are.
std::vector<Span> FindLogonSpans(std::string_view inText) {
    std::vector<Span> theSpans;
    std::vector<Span> theLogonKeys;
    std::vector<Span> theQuotedValues;
    std::string theToken;
    size_t thePos = 0;
    while (true) {
        thePos = SkipBlanks(inText, thePos);
        if (thePos >= inText.size()) break;
        const size_t theKeyStart = thePos;
        if (ReadToken(inText, thePos, ParamParser::kMaxKeyLength, theToken) != kParamNoError) break;
        const bool theLogon = ParamParser::IsLogonKey(theToken);
        if (theLogon) theLogonKeys.push_back({theKeyStart, thePos});
        thePos = SkipBlanks(inText, thePos);
        int32_t theComparison = 0;
        if (!ReadComparison(inText, thePos, theComparison)) {
            if (theLogon) theSpans.push_back({thePos, inText.size()});
            break;
        }
        thePos = SkipBlanks(inText, thePos);
        const size_t theValueStart = thePos;
        const bool theRead = ReadToken(inText, thePos, ParamParser::kMaxValueLength, theToken) == kParamNoError;
        if (theLogon) theSpans.push_back({theValueStart, theRead ? thePos : inText.size()});
        if (!theRead) break;
        if (inText[theValueStart] == '"' || inText[theValueStart] == '\'') theQuotedValues.push_back({theValueStart, thePos});
    }
    // The logon keys and quoted values lie in the order of the text, so one pass checks every word.
    size_t theKey = 0;
    size_t theQuoted = 0;
    for (size_t i = 0; i < inText.size(); ++i) {
        while (theKey < theLogonKeys.size() && theLogonKeys[theKey].end <= i) ++theKey;
        while (theQuoted < theQuotedValues.size() && theQuotedValues[theQuoted].end <= i) ++theQuoted;
        const bool theInQuotedValue = theQuoted < theQuotedValues.size() && theQuotedValues[theQuoted].begin <= i;
        const size_t theEnd = theInQuotedValue ? LogonPairAt(inText, i) : LogonWordAt(inText, i);
        if (theEnd == 0) continue;
        if (theKey < theLogonKeys.size() && theLogonKeys[theKey].begin < theEnd) continue;
        theSpans.push_back({theEnd, inText.size()});
        return theSpans;
    }
    return theSpans;
}

// A key or value text with everything after a logon pair in it hidden: a quoted token may have swallowed
// a logon pair that was meant to follow.
std::string HideAfterLogonWord(std::string_view inText) {
    for (size_t i = 0; i < inText.size(); ++i)
        if (const size_t theEnd = LogonPairAt(inText, i); theEnd != 0)
            return std::string(inText.substr(0, theEnd)) + std::string(kHiddenValue);
    return std::string(inText);
}

// The text of [inBegin, inEnd) with each part that lies in a span written as "****".
std::string ShowText(std::string_view inText, size_t inBegin, size_t inEnd, std::vector<Span> inSpans) {
    std::sort(inSpans.begin(), inSpans.end(), [](const Span& inA, const Span& inB) { return inA.begin < inB.begin; });
    std::string theShown;
    size_t theAt = inBegin;
    for (const Span& theSpan : inSpans) {
        if (theSpan.end <= theAt || theSpan.begin >= inEnd || theSpan.begin == theSpan.end) continue;
        const size_t theHideFrom = std::max(theSpan.begin, theAt);
        theShown.append(inText.substr(theAt, theHideFrom - theAt));
        theShown.append(kHiddenValue);
        theAt = std::min(theSpan.end, inEnd);
    }
    theShown.append(inText.substr(theAt, inEnd - theAt));
    return theShown;
}

// Up to 30 characters before the error position, "^", and up to 30 from it on, never cutting a
// character and never showing a logon value.
std::string MakeContextWindow(std::string_view inText, size_t inPos) {
    const size_t theStart =
        std::min(inPos, ForwardToBoundary(inText, inPos > kContextSpan - 1 ? inPos - kContextSpan : 0));
    const size_t theEnd = std::max(inPos, BackToBoundary(inText, std::min(inText.size(), inPos + kContextSpan)));
    const std::vector<Span> theSpans = FindLogonSpans(inText);
    return ShowText(inText, theStart, inPos, theSpans) + '^' + ShowText(inText, inPos, theEnd, theSpans);
}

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
constexpr Sentence kUnknownSentence = {0, "Unknown parsing error at character ", true, " "};

}  // namespace

bool ParamParser::IsLogonKey(std::string_view inKey) {
    for (std::string_view theWord : kLogonWords)
        if (EqualsNoCase(inKey, theWord)) return true;
    return false;
}

int32_t ParamParser::Parse(std::string_view inText) {
    // A parameter string is a C text: it ends at its first NUL.
    inText = inText.substr(0, inText.find('\0'));
    if (mError == kParamNoError) {
        size_t thePos = 0;
        int32_t theCode = ParsePairs(inText, thePos);
        if (theCode == kParamEndOfString) theCode = kParamNoError;
        mError = theCode;
        mErrorPos = static_cast<int32_t>(std::min<size_t>(thePos, std::numeric_limits<int32_t>::max()));
        if (mError != kParamNoError && mContext.empty())
            mContext = MakeContextWindow(inText, thePos);
    }
    // An invalid module list is reported only when nothing else went wrong first: the first error stands.
    if (ParseModuleOrder() == 0 && mError == kParamNoError) mError = kParamUnknownKey;
    return mError;
}

int32_t ParamParser::ParsePairs(std::string_view inText, size_t& ioPos) {
    std::string theKey;
    std::string theValue;
    while (true) {
        ioPos = SkipBlanks(inText, ioPos);
        if (ioPos >= inText.size()) return kParamEndOfString;
        const size_t theKeyStart = ioPos;
        int32_t theCode = ReadToken(inText, ioPos, kMaxKeyLength, theKey);
        if (theCode != kParamNoError) return theCode;
        if (theKey.empty()) return kParamEmptyToken;
        const size_t theKeyEnd = ioPos;

        ioPos = SkipBlanks(inText, ioPos);
        int32_t theComparison = 0;
        if (!ReadComparison(inText, ioPos, theComparison)) return kParamNoComparison;

        ioPos = SkipBlanks(inText, ioPos);
        const size_t theValueStart = ioPos;
        theCode = ReadToken(inText, ioPos, kMaxValueLength, theValue);
        if (theCode != kParamNoError) return theCode;

        theCode = SetValue(theKey, theValue, theComparison);
        if (theCode == kParamBadValue || theCode == kParamUnknownKey) {
            // The pair may itself be what an earlier stray quote or empty value left of a logon pair.
            const std::vector<Span> theSpans = FindLogonSpans(inText);
            const bool theKeyHidden = Covers(theSpans, theKeyStart, theKeyEnd);
            const bool theValueHidden = Covers(theSpans, theValueStart, ioPos);
            if (theKeyHidden || theValueHidden) {
                const std::string_view theShownKey = theKeyHidden ? kHiddenValue : std::string_view(theKey);
                if (theCode == kParamUnknownKey) SetError(theCode, theShownKey);
                else SetError(theCode, theShownKey, "=", theValueHidden ? kHiddenValue : std::string_view(theValue));
            }
        }
        if (theCode != kParamNoError) return theCode;
    }
}

int32_t ParamParser::SetError(int32_t inCode, std::string_view inKey, std::string_view inSeparator,
                              std::string_view inValue) {
    mError = inCode;
    // A logon value never shows, nor what a key or value may have swallowed of one.
    std::string theContext = IsLogonKey(inKey) ? std::string(inKey) : HideAfterLogonWord(inKey);
    theContext.append(inSeparator);
    if (!inValue.empty()) theContext.append(IsLogonKey(inKey) ? std::string(kHiddenValue) : HideAfterLogonWord(inValue));
    mContext = CutText(theContext, kMaxContextLength);
    return inCode;
}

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

std::string HideLogonValues(std::string_view inParamString) {
    inParamString = inParamString.substr(0, inParamString.find('\0'));
    return ShowText(inParamString, 0, inParamString.size(), FindLogonSpans(inParamString));
}
