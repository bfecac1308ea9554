// The input of a decoder seen as one range of bytes with a read position: a block of memory handed in
// by a script (MemSource) or a file mapped into memory (FileSource). A source belongs to one thread.
#pragma once

#include <cstddef>
#include <cstdint>

class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Moves to inOffset, or to the end when the offset lies beyond it.
    virtual void Seek(uint64_t inOffset) = 0;
    // Advances by inCount, stopping at the end; answers the offset the unclamped step would reach.
    virtual uint64_t Skip(uint64_t inCount) = 0;
    virtual uint64_t Tell() = 0;
    // The next byte (0..255), or -1 at the end.
    virtual int32_t ReadByte() = 0;
    virtual uint64_t GetSize() = 0;
    // Points the source at inSize bytes at inData, positioned at the start.
    virtual void SetData(const uint8_t* inData, uint64_t inSize) = 0;
    // Narrows the source to its first inSize bytes; a size beyond the data it holds is not taken.
    virtual void SetSize(uint64_t inSize) = 0;
    virtual const uint8_t* GetCurrent() = 0;
    // With ownership, the source frees its data with free() when destroyed or given other data.
    virtual void SetOwnsData(bool inOwns) = 0;

    // The source holds data (a file that failed to open holds none).
    bool IsOpen() { return GetData() != nullptr; }
    virtual const uint8_t* GetData() = 0;  // the first byte
};
