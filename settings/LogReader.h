// Reading what the graphics library appended to one of its timing logs since the last read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What one read of a log brings.
struct LogRead {
    std::string text;     // the bytes read, carriage returns removed
    bool shrank = false;  // the file is shorter than what was read before: it was emptied or replaced
};

// At most this many bytes of a log are read at once; a longer stretch is read from its tail.
constexpr size_t kMaxLogRead = 1 << 20;

// Reads the file at inPath from ioBytesRead on and sets ioBytesRead to the file's length. The first read
// (ioBytesRead 0, or after the file shrank) gives the whole file; a later one gives the last byte of the
// earlier read (normally the line feed ending its last line) followed by the new bytes without their last
// one (normally the newest line's line feed), so that its first line is the tail of an earlier line.
// A missing or unreadable file, or one that is not a regular file, counts as empty.
// When more than inMaxBytes would be read, only the tail is read, from its first line start on: behind the
// file's first line (the header, at most 4096 bytes) on a first read, behind a line feed otherwise, so the
// text keeps the form above. The file is opened for reading only, shared with its writer.
LogRead ReadNewLogText(const std::string& inPath, uint64_t& ioBytesRead, size_t inMaxBytes = kMaxLogRead);
