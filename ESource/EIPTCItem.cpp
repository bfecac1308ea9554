#include "ESource/EIPTCItem.h"

#include <cstring>

void EIPTCItem::Set(int32_t inRecord, int32_t inDataSet, std::string_view inName, const uint8_t* inData, size_t inLength) {
    mRecord = inRecord;
    mDataSet = inDataSet;
    mName.assign(inName);
    mData.clear();
    if (inData && inLength) {
        mData.assign(inData, inData + inLength);
        mData.push_back(0);
    }
}

void EIPTCItem::SetText(std::string_view inText) {
    mData.assign(inText.begin(), inText.end());
    mData.push_back(0);
}

std::string EIPTCItem::GetText() const {
    if (mData.empty()) return {};
    return std::string(reinterpret_cast<const char*>(mData.data()));
}
