// A byte source over a block of memory: caller memory it borrows, or a block it owns and frees.
// One thread.
#pragma once

#include "Utilities/Files/ByteSource.h"

#include <cstdint>

class MemSource : public ByteSource {
public:
    MemSource() = default;
    // Over caller memory, not owned, which must outlive the source (or its next SetData).
    MemSource(const uint8_t* inData, uint64_t inSize) { SetData(inData, inSize); }
    ~MemSource() override;
    MemSource(const MemSource&) = delete;
    MemSource& operator=(const MemSource&) = delete;

    void Seek(uint64_t inOffset) override;
    uint64_t Skip(uint64_t inCount) override;
    uint64_t Tell() override { return static_cast<uint64_t>(mCurrent - mBase); }
    int32_t ReadByte() override;
    uint64_t GetSize() override { return mSize; }
    void SetData(const uint8_t* inData, uint64_t inSize) override;
    void SetSize(uint64_t inSize) override;
    const uint8_t* GetCurrent() override { return mCurrent; }
    void SetOwnsData(bool inOwns) override { mOwns = inOwns; }
    const uint8_t* GetData() override { return mBase; }

private:
    void FreeOwned();

    const uint8_t* mBase = nullptr;
    const uint8_t* mCurrent = nullptr;
    uint64_t mSize = 0;
    uint64_t mCapacity = 0;  // the bytes SetData handed over: SetSize never reaches beyond them
    bool mOwns = false;
};
