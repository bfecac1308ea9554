// The byte streams of the PDF document library: the abstract stream every parser and writer uses, and
// its one implementation, a growable memory stream. A stream belongs to one user at a time.
#pragma once

#include <cstddef>
#include <cstdint>

class PDFStream {
public:
    virtual ~PDFStream() = default;

    // Formats in the C locale and writes the result; a format of 256 characters or more is written as it
    // stands, unformatted.
    void Printf(const char* inFormat, ...) __attribute__((format(printf, 2, 3)));
    void PutText(const char* inText);

    virtual int32_t PeekByte();  // the next byte without consuming it, -1 at the end
    virtual int32_t ReadByte();  // the next byte, -1 at the end
    virtual void WriteByte(int32_t inValue);
    virtual void WriteShort(int32_t inValue);  // low byte first
    virtual uint8_t* GetData();  // the bytes in memory; the base class has none
    virtual void Detach() {}
    virtual int64_t Tell() = 0;
    virtual void Seek(int64_t inOffset) = 0;
    virtual void Skip(int64_t inCount) { Seek(Tell() + inCount); }
    virtual int64_t GetLength() = 0;
    virtual int64_t Read(void* outData, int64_t inCount) = 0;  // the count delivered
    virtual int32_t Write(const void* inData, int64_t inCount) = 0;  // 1, or 0 when memory ran out
    virtual int32_t GetStatus() { return 0; }
};

// A stream over one memory block: its own (a zeroed 256-byte block at first, doubled as writes need) or
// caller bytes read in place after SetData, which must then outlive the stream's use of them.
class PDFMemStream : public PDFStream {
public:
    PDFMemStream();
    ~PDFMemStream() override;
    PDFMemStream(const PDFMemStream&) = delete;
    PDFMemStream& operator=(const PDFMemStream&) = delete;

    int32_t PeekByte() override;
    // Reading at the end answers -1 and still advances the position.
    int32_t ReadByte() override;
    uint8_t* GetData() override { return mPtr; }
    const uint8_t* GetData() const { return mPtr; }
    int64_t GetLength() const { return mLen; }
    // Empties the stream without freeing: the caller that took GetData owns the block now.
    void Detach() override;
    int64_t Tell() override { return mPos; }
    void Seek(int64_t inOffset) override;  // at most the length
    int64_t GetLength() override { return mLen; }
    int64_t Read(void* outData, int64_t inCount) override { return ReadBytes(outData, inCount); }
    int32_t Write(const void* inData, int64_t inCount) override { return WriteBytes(inData, inCount); }

    int32_t Reset();  // an owned, zeroed 256-byte block again
    void SetData(const void* inData, int64_t inLength);
    void Truncate(int64_t inLength);
    int64_t ReadBytes(void* outData, int64_t inCount);
    int32_t WriteBytes(const void* inData, int64_t inCount);
    void Free();

private:
    bool mOwns = false;
    uint8_t* mPtr = nullptr;
    int64_t mPos = 0;
    int64_t mLen = 0;
    int64_t mSize = 0;
};
