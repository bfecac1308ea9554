// Text built in a fixed buffer with nothing but plain stores: no allocation, no locale, no lock, so it
// may be used inside a signal handler. A text that would overflow the buffer is cut at its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform::kernel {

template <size_t N>
class SignalSafeText {
public:
    SignalSafeText& Append(std::string_view inText) {
        for (char c : inText) {
            if (mLength + 1 >= N) break;
            mText[mLength++] = c;
        }
        mText[mLength] = '\0';
        return *this;
    }
    // inValue in base 10 or 16 (lower-case digits), with leading zeros up to inMinDigits digits.
    SignalSafeText& AppendUnsigned(uint64_t inValue, unsigned inBase = 10, unsigned inMinDigits = 1) {
        char theDigits[24];
        unsigned theCount = 0;
        do {
            theDigits[theCount++] = "0123456789abcdef"[inValue % inBase];
            inValue /= inBase;
        } while (inValue != 0 && theCount < sizeof theDigits);
        while (theCount < inMinDigits && theCount < sizeof theDigits) theDigits[theCount++] = '0';
        char theText[24];
        for (unsigned i = 0; i < theCount; ++i) theText[i] = theDigits[theCount - 1 - i];
        return Append(std::string_view(theText, theCount));
    }
    SignalSafeText& AppendSigned(int64_t inValue) {
        if (inValue < 0) Append("-");
        return AppendUnsigned(inValue < 0 ? 0 - static_cast<uint64_t>(inValue) : static_cast<uint64_t>(inValue));
    }

    const char* c_str() const { return mText; }
    size_t size() const { return mLength; }
    std::string_view view() const { return {mText, mLength}; }

private:
    char mText[N] = {};
    size_t mLength = 0;
};

}  // namespace platform::kernel
