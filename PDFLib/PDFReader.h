// Turns the bytes of a PDF (or FDF) file into a filled object soup: the cross-reference data (classic
// tables and cross-reference streams, newest section first through the Prev chain) gives one lazily read
// placeholder per object; nothing else is read until it is looked up. An encrypted file gets a configured
// security handler. With rebuilding allowed, a file whose cross-reference data is unusable is rebuilt by
// scanning it for objects. One reader parses one file; errors come back as texts from Parse.
#pragma once

#include "PDFLib/Atoms/Atom.h"
#include "PDFLib/PDFBase.h"

#include <cstdint>
#include <memory>
#include <string>

class Atom;
class DictAtom;
class PDFEncoder;
class PDFObj;
class PDFSoup;
class PDFStream;

class PDFReader {
public:
    PDFReader();
    virtual ~PDFReader();
    PDFReader(const PDFReader&) = delete;
    PDFReader& operator=(const PDFReader&) = delete;

    // Strings and streams of an encrypted file then stay encrypted (object streams are still decoded
    // when the empty password opens the file).
    void IgnoreEncryption() { mHandleEncryption = false; }
    void AllowRebuild() { mAllowRebuild = true; }
    // The soup takes the stream. Answers the error text, or null.
    const char* Parse(PDFStream* inStream, const char* inPassword);
    PDFSoup* TakeSoup() { return mSoup.release(); }
    PDFEncoder* TakeEncoder() { return mEncoder.release(); }
    int32_t GetVersion() const { return mVersion; }
    bool WasRebuilt() const { return mRebuilt; }

    bool ReadFDFHeader(PDFStream& inStream);
    void ReadHeader(PDFStream& inStream);
    void ReadTrailers(PDFStream& inStream);
    int64_t FindStartXRef(PDFStream& inStream);
    // A classic table at the position; false (nothing consumed) when the position holds no "xref".
    bool ReadXRefTable(PDFStream& inStream);
    // A cross-reference stream at the position; answers its dictionary (the caller owns it) or null.
    std::unique_ptr<DictAtom> ReadXRefStream(PDFStream& inStream);
    std::unique_ptr<DictAtom> ReadTrailerDict(PDFStream& inStream);
    void ReadEncryption(PDFSoup& inSoup, Atom* inRef, Atom* inID, const char* inPassword);
    void ReadAllObjects(PDFStream& inStream);
    PDFObj* ReadObjectAt(PDFStream& inStream);
    // Scans the whole file for "n g obj" and trailers; true when a catalog was found.
    bool Rebuild(PDFStream& inStream);

private:
    void AddPlaceholder(int32_t inID, int32_t inGeneration, int64_t inOffset, int64_t inLength);
    // Encrypt, Prev and the trailer of one section; answers the next section's offset or -1.
    int64_t TakeTrailer(PDFStream& inStream, std::unique_ptr<DictAtom> inDict);
    // Once every section is read: the security handler of the Encrypt entry met, and decryption.
    void HandleEncryption();
    void DecryptAll();
    bool HasCatalog();

    std::unique_ptr<PDFSoup> mSoup;
    std::unique_ptr<PDFEncoder> mEncoder;
    std::string mError;
    std::string mEncryptionError;
    int32_t mEncryptID = 0;
    std::unique_ptr<Atom> mFileID;
    bool mHasError = false;
    int32_t mVersion = 0;
    int32_t mSection = 0;
    std::string mPassword;
    bool mFDF = false;
    bool mHandleEncryption = true;
    bool mAllowRebuild = false;
    bool mRebuilt = false;
};
