// A byte stream with a position: reading, writing, seeking and formatted output. The writers produce
// their files through a Channel (the buffered FilChan over a block store, or a channel over an open
// file stream), so they can go back and patch what they wrote.
//
// Every operation has a default that does nothing and reports nothing done, so a channel implements only
// what it supports. A channel belongs to one writer on one thread.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

enum class SeekOrigin : int32_t {
    Start = 0,    // the offset from the first byte
    Current = 1,  // the offset from the position
    End = 2,      // the offset back from the length: the target is length - offset
};

class Channel {
public:
    virtual ~Channel() = default;

    virtual int64_t Tell();                                    // default 0
    virtual bool IsOpen();                                     // default false
    virtual size_t Read(void* outBuffer, size_t inCount);      // bytes read; default 0
    virtual bool Seek(int64_t inOffset, SeekOrigin inOrigin);  // default false
    bool Rewind() { return Seek(0, SeekOrigin::Start); }
    // The bytes written: fewer than inCount when the channel could not take them all.
    virtual size_t Write(const void* inData, size_t inCount);  // default 0
    // Formats in the C locale whatever the process locale; the bytes written (0 without formatted output).
    int32_t Printf(const char* inFormat, ...) __attribute__((format(printf, 2, 3)));
    virtual int32_t VPrintf(const char* inFormat, va_list inArguments);  // default 0
    virtual int32_t PutString(const char* inText);  // the text without its NUL; default 0
    bool PutChar(int inCharacter);                   // one byte through Write
    // Seeks to the end and answers the position there, which the channel keeps.
    int64_t GetSize();
    virtual int32_t Close();                         // 0 when closed here; default 0
    virtual bool Flush();                            // false when buffered bytes were lost; default true
    virtual void ReleaseBlocks();                    // default: nothing
    virtual bool AtEnd();                            // default false
};
