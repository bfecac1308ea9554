// The tokenizer of parameter strings: items of the form key=value (also key<value, key<=value,
// key>value, key>=value) separated by white space, where keys and values may be quoted with double
// quotes or apostrophes (a doubled quote standing for one). Each pair goes to SetValue of the derived
// block; the first error stops the parse and is kept, with its position and a context text, until the
// block is dropped. The operation that owns the block reports the sentence (GetErrorText); the parser
// reports nothing itself. Belongs to one operation on one thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Parse error codes.
enum ParamError : int32_t {
    kParamNoError = 0,
    kParamEndOfString = 1,     // string ended where a key was expected (a clean end, not reported)
    kParamNoComparison = 2,    // no comparison sign after a key
    kParamEmptyToken = 3,      // empty key or value
    kParamTokenTooLong = 4,    // key over 255 or value over 4095 characters
    kParamNoEndQuote = 5,      // quoted token without its closing quote
    kParamBadValue = 6,        // value not understood
    kParamUnknownKey = 7,      // key not recognised, or the module list invalid
};

// Comparison bits of a pair: '=' 2, '<' 1, '<=' 3, '>' 4, '>=' 6.
enum ParamComparison : int32_t {
    kCompareLess = 1,
    kCompareEqual = 2,
    kCompareGreater = 4,
};

// What a logon value is shown as in error texts.
inline constexpr std::string_view kHiddenValue = "****";

// The parameter string with the values of its logon keys (user, password, domain) shown as "****", for
// texts that quote a call's arguments (error contexts, logs).
std::string HideLogonValues(std::string_view inParamString);

class ParamParser {
public:
    static constexpr size_t kMaxKeyLength = 255;
    static constexpr size_t kMaxValueLength = 4095;
    static constexpr size_t kMaxContextLength = 255;

    virtual ~ParamParser() = default;

    // Applies one pair; answers the error code (0 when applied).
    virtual int32_t SetValue(std::string_view inKey, std::string_view inValue, int32_t inComparison) = 0;
    // The closing check after a parse: non-zero when the block is consistent.
    virtual int32_t ParseModuleOrder() = 0;

    // Parses a whole parameter string into the block and answers the error code. May be called again on
    // the same block; once an error is held, later calls only answer it.
    int32_t Parse(std::string_view inText);

    // The error sentence and 1, or the empty text and 0 when there is no error.
    int32_t GetErrorText(std::string& outText) const;

    // Stores the code and the context inKey + inSeparator + inValue (empty parts skipped, at most 255
    // characters); answers the code.
    int32_t SetError(int32_t inCode, std::string_view inKey = {}, std::string_view inSeparator = {},
                     std::string_view inValue = {});

    int32_t GetError() const { return mError; }
    int32_t GetErrorPosition() const { return mErrorPos; }
    const std::string& GetContext() const { return mContext; }

    // True for the logon keys (user, password, domain), whose values never appear in error texts.
    static bool IsLogonKey(std::string_view inKey);

protected:
    ParamParser() = default;
    ParamParser(const ParamParser&) = default;
    ParamParser& operator=(const ParamParser&) = default;

private:
    int32_t ParsePairs(std::string_view inText, size_t& ioPos);

    int32_t mError = kParamNoError;
    int32_t mErrorPos = 0;
    std::string mContext;
    bool mHasContext = false;
};
