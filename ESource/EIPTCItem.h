// EIPTCItem: one IPTC dataset as an IPTCItem holds it: record and dataset numbers, the dataset's name and
// its value bytes (kept with one NUL behind them that the length does not count). Texts are UTF-8, the
// system's narrow code page; a value read from data that declares no character set (no 1:90 dataset) and
// is not valid UTF-8 reads as Windows-1252, as IPTC written without one mostly is. The value bytes stay as
// they were read until a text replaces them. Lives inside its IPTCItem; one caller at a time.
#pragma once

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
    // Whether the data the value came from declared its character set (a 1:90 dataset): its text is then
    // taken as UTF-8 whatever its bytes. Off at first.
    void SetCharsetDeclared(bool inDeclared) { mCharsetDeclared = inDeclared; }
    // Whether the value is a text given by SetText rather than bytes given by Set.
    bool IsText() const { return mIsText; }

    int32_t GetRecord() const { return mRecord; }
    int32_t GetDataSet() const { return mDataSet; }
    const std::string& GetName() const { return mName; }
    const uint8_t* GetData() const { return mData.data(); }
    size_t GetLength() const { return mData.empty() ? 0 : mData.size() - 1; }

private:
    int32_t mRecord = 0;
    int32_t mDataSet = 0;
    std::string mName;
    std::vector<uint8_t> mData;  // the value and one NUL, or empty
    bool mCharsetDeclared = false;
    bool mIsText = false;
};
