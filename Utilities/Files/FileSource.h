// A byte source over a whole file in memory: a picture file read into private memory (another process
// may shorten the file while it is read, which gives a read error here, never a signal later), or a
// temporary file of our own mapped read-write. A failure leaves the source closed, holding no data, with
// its reason in the error text (the decoders copy it into their ErrorList) and its Windows error code.
// One thread.
#pragma once

#include "Utilities/Files/MemSource.h"
#include "Utilities/Files/FileHandle.h"

#include <string>

class FileSource : public MemSource {
public:
    enum class Access { ReadOnly, ReadWrite };

    FileSource() = default;
    ~FileSource() override;

    // The open operations answer 0, or the first character of the error text.
    // A name that is not a regular file (a folder, a pipe, a device) counts as unreadable.
    int32_t Open(const char* inName);
    int32_t OpenW(const char16_t* inName);
    // A temporary file of inSize bytes, deleted when closed, mapped read-write.
    int32_t CreateTemp(uint64_t inSize);
    // Takes the open file: ReadWrite maps all of it shared (only for files of our own that nobody else
    // shortens), ReadOnly reads all of it into private read-only memory.
    int32_t MapHandle(FileHandle&& inFile, Access inAccess);
    void Close();

    uint8_t* GetView() { return mView; }  // writable only with Access::ReadWrite
    const char* GetErrorText() const { return mErrorText.c_str(); }  // empty when fine
    int32_t GetWinError() const { return mWinError; }

private:
    int32_t Fail(const char* inText, int inErrno);

    FileHandle mFile;
    uint8_t* mView = nullptr;
    size_t mViewBytes = 0;
    std::string mErrorText;
    int32_t mWinError = 0;
};
