// The consoles behind a context's standard files, chosen by the host's back-channel mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "pssrc/core/CPSStream.h"

// Back-channel modes (the exported QPS_Backchannel values).
enum class ConsoleMode : int32_t { Null = 0, Window = 1, Process = 2, File = 3 };

// A stream over a file descriptor the console owns or borrows: reads are one read(2) of the buffer,
// writes go straight to the descriptor. The descriptor is closed with the stream when owned.
class QPS_EXPORT ConsoleStream : public CPSStream {
public:
    ConsoleStream(PSContext& inContext, int inFd, bool inOwned, StreamMode inMode, const char* inTag);
    ~ConsoleStream() override;
    int putc(int inByte) override;
    size_t write(const void* inData, size_t inCount) override;
    void close() override;

protected:
    bool refill() override;

private:
    int mFd;
    bool mOwned;
    uint8_t mBuffer[512];
};

// What a context's standard files are connected to. The console takes the text the job writes to
// %stdout and %stderr as the context hands it on (in pieces of bounded size, never the job's whole
// output) and gives %stdin. Owned by the context's platform services; one thread at a time.
class QPS_EXPORT StdioConsole {
public:
    virtual ~StdioConsole() = default;
    // The standard input: a new stream owned by the caller (unlinked), never null.
    virtual CPSStream* openStdin(PSContext& inContext);
    // Writes text the job wrote to its standard output.
    virtual void deliver(const char* inText, size_t inLength) = 0;
    // Writes text the job wrote to its standard error: where the output goes, unless the console
    // has an error channel of its own.
    virtual void deliverError(const char* inText, size_t inLength) { deliver(inText, inLength); }
    virtual ConsoleMode kind() const = 0;
};

// Everything vanishes; the input is empty.
class QPS_EXPORT NullConsole : public StdioConsole {
public:
    void deliver(const char*, size_t) override {}
    ConsoleMode kind() const override { return ConsoleMode::Null; }
};

// The controlling terminal (/dev/tty) in place of a console window of its own: input and output both
// go there. Without a terminal it behaves as the null console. No signal handler is installed: a
// library must not take the process's break key.
class QPS_EXPORT WinConsole : public StdioConsole {
public:
    WinConsole();
    ~WinConsole() override;
    CPSStream* openStdin(PSContext& inContext) override;
    void deliver(const char* inText, size_t inLength) override;
    ConsoleMode kind() const override { return ConsoleMode::Window; }

private:
    int mFd;  // -1 without a terminal
};

// The process's standard input, output and error.
class QPS_EXPORT OSConsole : public StdioConsole {
public:
    CPSStream* openStdin(PSContext& inContext) override;
    void deliver(const char* inText, size_t inLength) override;
    void deliverError(const char* inText, size_t inLength) override;
    ConsoleMode kind() const override { return ConsoleMode::Process; }
};

// A file the host named: output and errors are appended to it; the input is empty.
class QPS_EXPORT FileConsole : public StdioConsole {
public:
    // Opened by makeConsole only.
    explicit FileConsole(int inFd) : mFd(inFd) {}
    ~FileConsole() override;
    void deliver(const char* inText, size_t inLength) override;
    ConsoleMode kind() const override { return ConsoleMode::File; }

private:
    int mFd;
};

// The console of a mode; a file console whose file cannot be opened, and any unknown mode, give the
// null console. The file is the host's choice (never a job's).
QPS_EXPORT std::unique_ptr<StdioConsole> makeConsole(ConsoleMode inMode, const char* inFile);
