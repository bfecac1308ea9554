// EPSFImporter: the base of the import modules that read EPS-family files (the Ghostscript importer and
// the EPS preview importer). It holds the source (a mapped file or the caller's memory, with a file's
// resource fork) and an ErrorList of its own, whose text the drawer takes through GetErrorText.
// One attempt, one thread.
#pragma once

#include "ImportExport/Importer.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Files/StreamHolder.h"

#include <cstdint>
#include <span>

class ByteSource;

class EPSFImporter : public Importer {
public:
    // Ok, or Failed with the Windows code of a file that cannot be mapped kept in the list.
    DecodeStatus OpenFile(const char* inPath) override;
    DecodeStatus OpenData(const void* inData, int32_t inLength) override;
    // Keeps the path, which leads to the file's resource fork.
    DecodeStatus OpenFileBytes(const void* inData, int32_t inLength, const char* inPath) override;
    int32_t GetWinError() override { return mErrors.mWinError; }
    // The list's text when it holds an error, else null.
    const char* GetErrorText() override;

protected:
    ByteSource* GetStream() { return mHolder.GetStream(); }
    // The source's bytes (empty without a source).
    std::span<const uint8_t> GetBytes();

    StreamHolder mHolder;
    ErrorList mErrors;
};
