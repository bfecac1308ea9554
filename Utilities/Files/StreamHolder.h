// Owns the byte source of one import (a mapped file or caller memory) and, for files, the source of the
// file's Macintosh resource fork. One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class ByteSource;
class FileSource;

class StreamHolder {
public:
    StreamHolder();
    ~StreamHolder();
    StreamHolder(const StreamHolder&) = delete;
    StreamHolder& operator=(const StreamHolder&) = delete;

    // Deletes both sources and forgets path and data.
    void Close();
    // Maps the file; 0, or the Windows error code when no data could be mapped (the stream then exists
    // and holds no data).
    int32_t OpenFile(const char* inPath);
    // A source over caller memory, which must outlive the holder's use of it.
    void OpenData(const uint8_t* inData, uint64_t inLength);
    // The same over the bytes of the named file, read by the caller: the path still leads to the
    // file's resource fork.
    void OpenFileBytes(const uint8_t* inData, uint64_t inLength, const char* inPath);
    ByteSource* GetStream() { return mStream.get(); }
    const std::string& GetPath() const { return mPath; }
    // The file's resource fork, kept where Macintosh file services keep it: in the stream named by the
    // path followed by ":AFP_Resource". Opened on the first call; holds no data when there is none (and
    // always for memory input).
    FileSource* OpenResourceFork();

private:
    std::string mPath;
    std::unique_ptr<ByteSource> mStream;
    std::unique_ptr<FileSource> mResourceFork;
    const uint8_t* mData = nullptr;
    uint64_t mLength = 0;
};
