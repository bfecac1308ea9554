// The sample tables of a QuickTime or MPEG-4 movie, checked from its atoms before the demuxer reads
// them. The demuxer makes an index entry for every sample the tables claim while it reads the movie's
// header, reading no more bytes as it does (so no deadline reaches it), however few bytes the file has:
// a table that claims more than its atom holds, samples of a size the file cannot hold, or more index
// entries or tracks than the caps below end the movie before the demuxer sees it. A compressed header
// (`cmov`) is inflated here first, within kMaxInflatedHeader bytes, and its tables checked the same.
#pragma once

#include "platform/quicktime/QTTypes.h"

#include <cstdint>
#include <functional>

namespace qt::codecs {

// The index entries the demuxer may make for all tracks together (each about 24 bytes, and a copy while
// edit lists are applied): 2,097,152 in any file (a day of 25 frames a second, or nine hours of video with
// audio), and one for every kFileBytesPerIndexEntry bytes of a larger file. Real movies hold one sample
// for every 37 bytes and more, two entries with their edits: a file stating more claims samples it has
// not the bytes to hold.
constexpr int64_t kMaxIndexEntries = int64_t(1) << 21;
constexpr int64_t kFileBytesPerIndexEntry = 16;
inline int64_t IndexEntriesAllowed(int64_t inFileSize) {
    return inFileSize / kFileBytesPerIndexEntry > kMaxIndexEntries ? inFileSize / kFileBytesPerIndexEntry : kMaxIndexEntries;
}
// The bytes a compressed movie header may inflate to (the demuxer allocates what the header states), and
// the most a zlib stream can inflate a byte to.
constexpr int64_t kMaxInflatedHeader = int64_t(64) << 20;
constexpr int64_t kMostInflationPerByte = 1032;
// The tracks a movie may have.
constexpr int32_t kMaxMovieTracks = 64;

// Reads up to inSize bytes at inOffset into outData: the count read (0 at the end, negative on an error).
using ReadAt = std::function<int64_t(int64_t inOffset, uint8_t* outData, int64_t inSize)>;

// kNoErr when the tables of the movie of inSize bytes are within bounds; kInvalidData when a table claims
// more than the file holds, or a compressed header is not zlib, states a size it cannot have or does not
// inflate to it; kMemFull past a cap (a compressed header stating more than kMaxInflatedHeader included);
// kTimedOut when the thread's deadline passes while the atoms are walked.
OSErr CheckSampleTables(const ReadAt& inRead, int64_t inSize);

}  // namespace qt::codecs
