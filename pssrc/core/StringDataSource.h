// A stream over the bytes of a string object or a raw memory block.
#pragma once

#include <string>
#include <string_view>

#include "pssrc/core/CPSStream.h"

// Reads the whole range through the stream's window without copying; writes store into the range up
// to its end. Over a string object the stream keeps the string (data object) and marks it for reclaim;
// over a raw block the caller keeps the block alive as long as the stream.
class QPS_EXPORT StringDataSource : public CPSStream {
public:
    StringDataSource(PSContext& inContext, const uint8_t* inData, size_t inLength, StreamMode inMode, ExtLink inLink);
    StringDataSource(PSContext& inContext, const PSObject& inString, StreamMode inMode, ExtLink inLink);

    int putc(int inByte) override;
    size_t write(const void* inData, size_t inCount) override;
    int64_t length() override { return static_cast<int64_t>(mLimit); }
    int64_t position() override;
    bool isPositionable() override { return true; }
    bool setPosition(int64_t inPosition) override;
    StreamKind kind() override { return StreamKind::StringSource; }
    // Restricts reading to bytes [inStart, inEnd] of the current range; the position becomes 0.
    void setSubfile(int64_t inStart, int64_t inEnd);
    // The unread rest as a string object (over a string only).
    PSObject remainder();

private:
    uint8_t* mData;
    uint8_t* mBase;  // start of the current range
    size_t mLimit;   // length of the current range
    size_t mWritePos = 0;
};

// A copy of a text, charged to the job's memory while it lives (the charge throws PSException{VMerror}
// over the cap).
struct TextHolder {
    TextHolder(MemoryAccount& ioAccount, std::string_view inText) : account(ioAccount) {
        ioAccount.charge(inText.size());
        text.assign(inText);
    }
    ~TextHolder() { account.release(text.size()); }
    TextHolder(const TextHolder&) = delete;
    TextHolder& operator=(const TextHolder&) = delete;

    MemoryAccount& account;
    std::string text;
};

// A text owned by its stream (programs run from C++, lines edited from the console).
class QPS_EXPORT OwnedTextSource : private TextHolder, public StringDataSource {
public:
    OwnedTextSource(PSContext& inContext, std::string_view inText, ExtLink inLink);
};
