/*
 * Holds one dataset's bytes and decodes them to UTF-8 on request. Set stores raw bytes and SetText
 * stores finished UTF-8; mIsText records which, and Decode relies on it.
 */
#include "ESource/EIPTCItem.h"

#include "Utilities/Text/CodePageText.h"
#include "platform/com/Utf16.h"

#include <cstring>

void EIPTCItem::Set(int32_t inRecord, int32_t inDataSet, std::string_view inName, const uint8_t* inData, size_t inLength) {
    mRecord = inRecord;
    mDataSet = inDataSet;
    mName.assign(inName);
    mIsText = false;
    // Empty input leaves the vector empty, without a NUL; GetLength and GetText both handle that
    // case.
    mData.clear();
    if (inData && inLength) {
        mData.assign(inData, inData + inLength);
        mData.push_back(0);
    }
}

void EIPTCItem::SetText(std::string_view inText) {
    mData.assign(inText.begin(), inText.end());
    mData.push_back(0);
    mIsText = true;
}

std::string EIPTCItem::Decode(std::string_view inBytes) const {
    if (mIsText || mCharset.kind == IPTCCharset::kUtf8) return std::string(inBytes);
    constexpr uint32_t kWindows1252 = 1252;
    uint32_t theCodePage = mCharset.codePage;
    // Valid UTF-8 is tried first because nearly any byte sequence would pass as Windows-1252.
    if (mCharset.kind != IPTCCharset::kSingleByte) {
        if (platform::com::IsValidUtf8(inBytes)) return std::string(inBytes);
        theCodePage = kWindows1252;
    }
    return platform::com::Utf16ToUtf8(CodePageToUtf16(theCodePage, inBytes).value_or(u""));
}

std::string EIPTCItem::GetText() const {
    if (mData.empty()) return {};
    // The pointer converts to a view that ends at the first NUL, so the stored terminator is
    // required here.
    return Decode(reinterpret_cast<const char*>(mData.data()));
}

std::string EIPTCItem::GetUtf8Value() const {
    return Decode({reinterpret_cast<const char*>(mData.data()), GetLength()});
}
