// Temporary files of decoders, Ghostscript runs and file-backed bitmaps. They live in the library's own
// folder "Morvellan/" in the system's temporary folder ($TMPDIR, else /tmp): created at first use with
// mode 1777 like /tmp, so every user's processes can share it while only a file's owner can remove it.
// Names are "mv5" + a random number + "." + extension; every file is created new (never through an
// existing name or a symbolic link) with mode 0600, trying another name when one is taken. At its first
// use a process removes the leftovers that crashed processes left: only files not modified for 24
// hours, so another running process's files stay. Any thread.
#pragma once

#include "Utilities/Files/FileHandle.h"

#include <cstdint>
#include <functional>
#include <string>

enum class TempFolder {
    System,   // the system's temporary folder
    Private,  // the library's own folder in it; the system's when the own folder cannot be made safe
};

enum class DeleteOnClose { No, Yes };

// The folder, ending in '/'.
std::string GetTempFolder(TempFolder inWhich);

// Numbers for temporary names: random unless a caller (a test) supplies its own.
using NameNumbers = std::function<uint32_t()>;

// Reserves a new temporary name: the file is created empty (mode 0600) for another program or library
// to write into by name. The caller removes it (a TempFile does).
bool MakeTempPath(const char* inExtension, std::string& outPath, const NameNumbers& inNumbers = {});

// Creates a new temporary file open for reading and writing. With DeleteOnClose::Yes its name is removed
// at once, so the file lives exactly as long as its handle and mappings. The first failure in a process
// that has not made a temporary file before is written to the event log.
bool CreateTempFile(DeleteOnClose inDelete, const char* inExtension, FileHandle& outFile, std::string& outPath);

// CreateTempFile, then inLength bytes written from offset 0 under a lock of that range and the file cut
// after them; the file stays open for the caller. On failure no file is left behind.
bool WriteTempFile(DeleteOnClose inDelete, const char* inExtension, const void* inData, uint64_t inLength,
                   FileHandle& outFile, std::string& outPath);

// Creates a folder that every user can write into, with the sticky bit so that only a file's owner may
// remove or rename it (mode 1777). An existing folder counts as created when it is safe to share: a real
// folder (not a link), owned by this user or by root, and sticky whenever others may write into it.
bool CreateOpenDirectory(const char* inPath);

// Holds the path of a temporary file and deletes the file when destroyed. The first four deletions that
// fail in a process are written to the event log. One thread.
class TempFile {
public:
    TempFile() = default;
    explicit TempFile(std::string inPath) : mPath(std::move(inPath)) {}
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // Takes a new path; the file named before is not deleted.
    void SetPath(std::string inPath) { mPath = std::move(inPath); }
    const std::string& GetPath() const { return mPath; }
    // Forgets the path, so nothing is deleted.
    void Clear() { mPath.clear(); }

private:
    std::string mPath;
};
