// One PDF document in memory: its object soup, its security handler and its errors, with the look-ups
// from the trailer to the catalog, the page tree, page n and the outlines, and the writing of the whole
// document. Other libraries open PDF bytes with OpenPDFDocument to learn the page count, a page's boxes
// and its rotation. The bytes are read in place: they must stay valid and unchanged until the document is
// deleted. One thread at a time.
#pragma once

#include "Utilities/Errors/ErrorList.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class PDFCatalog;
class PDFEncoder;
class PDFObj;
class PDFOutlines;
class PDFPage;
class PDFPages;
class PDFSoup;
class PDFStream;

class PDFDocInfo {
public:
    PDFDocInfo();
    virtual ~PDFDocInfo();
    PDFDocInfo(const PDFDocInfo&) = delete;
    PDFDocInfo& operator=(const PDFDocInfo&) = delete;

    PDFSoup* GetSoup() const { return mSoup.get(); }
    PDFObj* GetObject(int32_t inID);
    int32_t GetRootID() const;
    // Page n from 1, or null.
    PDFPage* GetPage(int32_t inN);
    PDFEncoder* GetEncoder() const { return mEncoder.get(); }
    int32_t GetCurrentPageID() const { return mCurrentPage; }
    int32_t GetCurrentPageIndex();
    // The page tree's Count (0 when there are no pages).
    int32_t GetPageCount();
    // True when bytes before "%PDF-" or after the end marker were cut off at opening.
    bool HadJunk() const { return mJunk; }
    // The bytes the document was read from (the trimmed PDF), null for a document built in memory.
    const uint8_t* GetSourceData() const { return mSourceData; }
    size_t GetSourceLength() const { return mSourceLength; }
    // Parses the bytes (read in place); true without error. The error text is kept (GetErrorText).
    // Without a password an encrypted file's strings and streams stay encrypted; with one, the file is
    // decrypted as it is read (and refused when the password does not fit).
    bool Read(const void* inData, size_t inLength, const char* inPassword = nullptr);
    const char* GetErrorText() { return mError.GetText(); }
    void SetSoup(PDFSoup* inSoup);
    void SetEncoder(PDFEncoder* inEncoder);
    PDFObj* GetCatalog();
    PDFOutlines* GetOutlinesByID(int32_t inID, PDFObj* inCatalog);
    PDFOutlines* GetOutlines();
    // The root of the page tree; a document without one gets a new, empty one.
    PDFPages* GetPages();
    PDFPage* GetCurrentPage();
    void SetJunk(bool inJunk) { mJunk = inJunk; }

    // Writes the whole document with a classic cross-reference table; encrypted for the encoder when its
    // type is not 0. True when written.
    bool Write(PDFStream& outStream);
    // A new empty page of the given size inserted before page n (n past the count appends); answers it.
    PDFPage* AddPage(int32_t inN, double inWidth, double inHeight);
    // Deletes page n; true when there was one.
    bool RemovePage(int32_t inN);

private:
    void Reset();

    ErrorList mError;
    std::unique_ptr<PDFSoup> mSoup;
    std::unique_ptr<PDFEncoder> mEncoder;
    int32_t mCurrentPage = 0;
    bool mJunk = false;
    const uint8_t* mSourceData = nullptr;
    size_t mSourceLength = 0;
};

// A document over PDF bytes from "%PDF-" to the last "EOF" marker, or null when the bytes hold no
// readable PDF (outError, when given, then says why).
PDFDocInfo* OpenPDFDocument(const void* inData, size_t inLength, std::string* outError = nullptr);
