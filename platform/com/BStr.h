// BSTR: a UTF-16 text with a 4-byte length prefix (its length in bytes) in front of the first unit and a
// NUL unit after the last. It may hold embedded NULs, so its length, not the first NUL, ends it. A null
// BSTR is the empty text everywhere. The Sys* functions allocate and free; a BSTR belongs to whoever the
// contract names (the callee for [in], the caller for [out]).
#pragma once

#include "platform/com/ComTypes.h"

#include <string>
#include <string_view>

// The longest BSTR in bytes; longer requests fail like an allocation failure (null).
constexpr uint32_t kMaxBStrBytes = 0x7FFFFFF0;

// A copy of a NUL-terminated text; null for null or when memory runs out.
BSTR SysAllocString(const OLECHAR* inText);
// inLength units copied from inText, or zero units when inText is null; null when memory runs out.
BSTR SysAllocStringLen(const OLECHAR* inText, uint32_t inLength);
// inLength bytes (possibly odd) copied from inBytes, or zero bytes when inBytes is null.
BSTR SysAllocStringByteLen(const char* inBytes, uint32_t inLength);
// Replace *ioText with a new copy (the source may lie inside the old text); 1 on success, 0 on failure
// (then *ioText is unchanged).
int SysReAllocString(BSTR* ioText, const OLECHAR* inText);
int SysReAllocStringLen(BSTR* ioText, const OLECHAR* inText, uint32_t inLength);
void SysFreeString(BSTR inText);
uint32_t SysStringLen(BSTR inText);
uint32_t SysStringByteLen(BSTR inText);

namespace platform::com {

// The units of a BSTR, embedded NULs included (empty for null).
inline std::u16string_view BStrView(BSTR inText) { return {inText ? inText : u"", SysStringLen(inText)}; }
std::string BStrToUtf8(BSTR inText);
// New BSTRs; null when memory runs out.
BSTR AllocBStr(std::u16string_view inText);
BSTR AllocBStrUtf8(std::string_view inText);

// Owns one BSTR and frees it on destruction.
class UniqueBStr {
public:
    UniqueBStr() = default;
    explicit UniqueBStr(BSTR inText) : mText(inText) {}
    ~UniqueBStr() { SysFreeString(mText); }
    UniqueBStr(UniqueBStr&& ioOther) noexcept : mText(ioOther.release()) {}
    UniqueBStr& operator=(UniqueBStr&& ioOther) noexcept {
        reset(ioOther.release());
        return *this;
    }
    UniqueBStr(const UniqueBStr&) = delete;
    UniqueBStr& operator=(const UniqueBStr&) = delete;

    BSTR get() const { return mText; }
    // For an [out] BSTR* argument: frees the current text first.
    BSTR* out() {
        reset();
        return &mText;
    }
    BSTR release() {
        BSTR theText = mText;
        mText = nullptr;
        return theText;
    }
    void reset(BSTR inText = nullptr) {
        if (inText != mText) SysFreeString(mText);
        mText = inText;
    }
    std::u16string_view view() const { return BStrView(mText); }
    std::string utf8() const { return BStrToUtf8(mText); }

private:
    BSTR mText = nullptr;
};

}  // namespace platform::com
