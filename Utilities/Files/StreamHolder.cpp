/*
 * Each way of opening drops the previous sources before it makes a new one. The resource fork is
 * opened later from the path kept here, so which fork it finds depends on the last open.
 */
#include "Utilities/Files/StreamHolder.h"

#include "Utilities/Files/FileSource.h"

// Defined here because the owning pointers need the complete source types to delete them.
StreamHolder::StreamHolder() = default;
StreamHolder::~StreamHolder() = default;

void StreamHolder::Close() {
    mStream.reset();
    mResourceFork.reset();
    mPath.clear();
    mData = nullptr;
    mLength = 0;
}

int32_t StreamHolder::OpenFile(const char* inPath) {
    Close();
    mPath = inPath ? inPath : "";
    auto theSource = std::make_unique<FileSource>();
    const int32_t theResult = theSource->Open(inPath) == 0 ? 0 : theSource->GetWinError();
    // The source is kept after a failure too.
    mStream = std::move(theSource);
    return theResult;
}

void StreamHolder::OpenData(const uint8_t* inData, uint64_t inLength) {
    Close();
    mData = inData;
    mLength = inLength;
    mStream = std::make_unique<MemSource>(inData, inLength);
}

void StreamHolder::OpenFileBytes(const uint8_t* inData, uint64_t inLength, const char* inPath) {
    OpenData(inData, inLength);
    // Set last, because OpenData closes the holder and so clears the path.
    mPath = inPath ? inPath : "";
}

FileSource* StreamHolder::OpenResourceFork() {
    if (!mResourceFork) {
        mResourceFork = std::make_unique<FileSource>();
        if (!mPath.empty()) mResourceFork->Open((mPath + ":AFP_Resource").c_str());
    }
    return mResourceFork.get();
}
