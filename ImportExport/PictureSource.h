// PictureSource: the picture one draw or one information search reads: a file named by its path, or a
// block of the caller's bytes. A file is read once, when its bytes are first asked for, and a MacBinary
// file's data fork is found once; every decoder and import module of the call borrows the bytes from
// here, so the file is not opened again. A web address (http, ftp, rtsp) is never read here: only the
// modules that fetch it themselves get it, as a path.
//
// The caller's bytes must outlive the source, and the source must outlive every module that borrowed
// its bytes. One call on one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

class FileSource;

class PictureSource {
public:
    PictureSource();  // holds no picture: reads as empty bytes
    ~PictureSource();
    PictureSource(PictureSource&&) noexcept;
    PictureSource& operator=(PictureSource&&) noexcept;

    static PictureSource FromPath(std::string inPath);
    // Not copied; a null block or a length below 1 holds no bytes.
    static PictureSource FromBytes(const uint8_t* inData, int32_t inLength);

    bool IsPath() const { return mIsPath; }
    const std::string& Path() const { return mPath; }  // empty for bytes
    bool IsWebAddress() const;

    // Reads the file on the first call (the caller's bytes need no reading); false when a file cannot be
    // read, with ReadErrorText and ReadWinError telling why, and for a web address.
    bool Read();
    const char* ReadErrorText() const;
    int32_t ReadWinError() const;

    // All the bytes: the caller's, or the file's once read (empty before that or when it cannot be read).
    std::span<const uint8_t> Whole() const { return mWhole; }
    // The picture's bytes: a MacBinary file's data fork, else all of them. Reads a file.
    std::span<const uint8_t> Picture();
    // The bytes form a MacBinary file. Reads a file.
    bool IsMacBinary();

private:
    std::string mPath;
    bool mIsPath = false;
    bool mTriedRead = false;
    std::unique_ptr<FileSource> mFile;  // the file's bytes, once read
    std::span<const uint8_t> mWhole;
    std::span<const uint8_t> mPicture;  // known once mMacBinaryKnown
    bool mMacBinaryKnown = false;
    bool mMacBinary = false;
};
