// EIPTCItem: one IPTC dataset as an IPTCItem holds it: record and dataset numbers, the dataset's name and
// its value bytes (kept with one NUL behind them that the length does not count). Texts are UTF-8, the
// system's narrow code page. A value read from data is decoded by the character set that data declares
// (its 1:90 dataset): UTF-8, or an ISO 8859 set; without a declaration, or with one not known here, a value
// that is not valid UTF-8 reads as Windows-1252, as IPTC written without one mostly is. The value bytes
// stay as they were read until a text replaces them. Lives inside its IPTCItem; one caller at a time.
#pragma once

#include "Graphics/Metadata/IPTCUtils.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class EIPTCItem {
public:
    void Set(int32_t inRecord, int32_t inDataSet, std::string_view inName, const uint8_t* inData, size_t inLength);
    // Replaces the value by the text's bytes.
    void SetText(std::string_view inText);
    // The value up to its first NUL byte, as UTF-8.
    std::string GetText() const;
    // The whole value as UTF-8: a text a script gave as it is, bytes read from data decoded as GetText
    // decodes them.
    std::string GetUtf8Value() const;
    // The character set the data the value came from declared. Undeclared at first.
    void SetCharset(const IPTCCharset& inCharset) { mCharset = inCharset; }
    const IPTCCharset& GetCharset() const { return mCharset; }
    // Whether the value is a text given by SetText rather than bytes given by Set.
    bool IsText() const { return mIsText; }

    int32_t GetRecord() const { return mRecord; }
    int32_t GetDataSet() const { return mDataSet; }
    const std::string& GetName() const { return mName; }
    const uint8_t* GetData() const { return mData.data(); }
    size_t GetLength() const { return mData.empty() ? 0 : mData.size() - 1; }

private:
    std::string Decode(std::string_view inBytes) const;

    int32_t mRecord = 0;
    int32_t mDataSet = 0;
    std::string mName;
    std::vector<uint8_t> mData;  // the value and one NUL, or empty
    IPTCCharset mCharset;
    bool mIsText = false;
};
