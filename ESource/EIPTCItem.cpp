#include "ESource/EIPTCItem.h"

#include "Utilities/Text/CodePageText.h"
#include "platform/com/Utf16.h"

#include <cstring>

void EIPTCItem::Set(int32_t inRecord, int32_t inDataSet, std::string_view inName, const uint8_t* inData, size_t inLength) {
    mRecord = inRecord;
    mDataSet = inDataSet;
    mName.assign(inName);
    mIsText = false;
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

std::string EIPTCItem::GetText() const {
    if (mData.empty()) return {};
    std::string theText(reinterpret_cast<const char*>(mData.data()));
    if (mCharsetDeclared || platform::com::IsValidUtf8(theText)) return theText;
    constexpr uint32_t kWindows1252 = 1252;
    return platform::com::Utf16ToUtf8(CodePageToUtf16(kWindows1252, theText).value_or(u""));
}
