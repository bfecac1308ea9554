// Reading a memory block line by line, forwards and backwards, as the document scanners do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A view of a block the caller keeps alive. Lines end at CR, LF or CR LF; a line longer than the limit
// given is cut there, and the rest reads as the next line.
class TextLines {
public:
    TextLines(const uint8_t* inData, size_t inSize) : mData(inData), mSize(inSize) {}

    size_t size() const { return mSize; }
    size_t position() const { return mPosition; }
    void seek(size_t inPosition) { mPosition = inPosition < mSize ? inPosition : mSize; }
    // The next line (without its end) of at most inLimit bytes; false at the end of the block.
    bool next(std::string& outLine, size_t inLimit);
    // The line before the position (the position moves to its start); false at the start.
    bool previous(std::string& outLine, size_t inLimit);

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPosition = 0;
};
