// StdioChannel: a Channel over a buffered file stream the writer opened. The channel does not close the
// stream when destroyed; Close does. One writer on one thread.
#pragma once

#include "Utilities/Channels/Channel.h"

#include <cstdio>

class StdioChannel final : public Channel {
public:
    explicit StdioChannel(std::FILE* inFile) : mFile(inFile) {}

    int64_t Tell() override;
    bool IsOpen() override { return mFile != nullptr; }
    size_t Read(void* outBuffer, size_t inCount) override;
    bool Seek(int64_t inOffset, SeekOrigin inOrigin) override;
    size_t Write(const void* inData, size_t inCount) override;
    int32_t VPrintf(const char* inFormat, va_list inArguments) override;
    int32_t PutString(const char* inText) override;
    int32_t Close() override;  // 0 when the stream closed cleanly
    bool Flush() override;
    bool AtEnd() override;

private:
    std::FILE* mFile;
};
