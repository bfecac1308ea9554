/*
 * Creates DIB sections on top of temporary files and closes those files when the bitmaps are
 * deleted. CreateMappedDIB sizes the file, writes its header, maps the pixels and enters the
 * descriptor in a locked table under the bitmap's id, where FreeMappedDIB finds it.
 * UseMappedBitmaps falls back to memory when mapping is off or fails.
 */
#include "Graphics/MappedDIB.h"

#include "Utilities/Errors/Assertions.h"
#include "Utilities/Files/FileHandle.h"
#include "Utilities/Settings/Settings.h"
#include "Utilities/Files/TempFiles.h"
#include "platform/gdi/Gdi.h"

#include <cstring>
#include <mutex>
#include <unistd.h>
#include <unordered_map>

namespace gdi = platform::gdi;

namespace {

// The open file of each mapped DIB, by bitmap id: the one place a descriptor is taken from, so a
// header's numbers are checked against it and never trusted alone.
std::mutex gMappedLock;
std::unordered_map<uint32_t, int> gMappedFiles;

// The file's length: the header and |height| rows of width x bits / 8 + 64 bytes, in 64 bits; 0 when
// the pixels would pass what a DIB section may hold.
uint64_t MappingBytes(const gdi::BITMAPINFOHEADER& inHeader) {
    uint64_t theRows = inHeader.biHeight < 0 ? uint64_t(-int64_t(inHeader.biHeight)) : uint64_t(inHeader.biHeight);
    uint64_t theRow = uint64_t(inHeader.biWidth > 0 ? inHeader.biWidth : 0) * inHeader.biBitCount / 8 + 64;
    if (theRows == 0 || theRow > gdi::kMaxDibBytes || theRows > gdi::kMaxDibBytes / theRow + 1) return 0;
    return theRows * theRow + kMappedDIBOffset;
}

}  // namespace

gdi::HBITMAP CreateMappedDIB(const gdi::BITMAPINFO& inInfo, void** outBits) {
    if (outBits != nullptr) *outBits = nullptr;
    uint16_t theBitCount = inInfo.bmiHeader.biBitCount;
    if (theBitCount < 1 || theBitCount > 32) {
        ReportAssertion(__FILE_NAME__, __LINE__, "(theBitCount >= 1) && (theBitCount <= 32)");
        return gdi::HBITMAP();
    }
    uint64_t theBytes = MappingBytes(inInfo.bmiHeader);
    if (theBytes == 0) return gdi::HBITMAP();
    FileHandle theFile;
    std::string thePath;
    if (!CreateTempFile(DeleteOnClose::Yes, "dib", theFile, thePath)) return gdi::HBITMAP();
    MappedDIBHeader theHeader{};
    std::memcpy(theHeader.tag, kMappedDIBTag, sizeof theHeader.tag);
    theHeader.file = theHeader.map = theFile.Get();
    // The file gets its full length before it is mapped, because touching mapped pages beyond a
    // file's end faults.
    if (ftruncate(theFile.Get(), off_t(theBytes)) != 0 ||
        pwrite(theFile.Get(), &theHeader, sizeof theHeader, 0) != ssize_t(sizeof theHeader))
        return gdi::HBITMAP();
    gdi::FileSection theSection{theFile.Get(), kMappedDIBOffset};
    gdi::HBITMAP theBitmap = gdi::CreateDIBSection(inInfo, outBits, &theSection);
    if (!theBitmap) return gdi::HBITMAP();
    std::lock_guard theGuard(gMappedLock);
    // Until here theFile owns the descriptor and closes it on the early returns; now the table
    // does.
    gMappedFiles[theBitmap.value] = theFile.Release();
    return theBitmap;
}

gdi::HBITMAP UseMappedBitmaps(const gdi::BITMAPINFO& inInfo, void** outBits) {
    if (ReadSetting(Setting::MappedBitmap) != 0)
        if (gdi::HBITMAP theBitmap = CreateMappedDIB(inInfo, outBits)) return theBitmap;
    return gdi::CreateDIBSection(inInfo, outBits);
}

bool FreeMappedDIB(gdi::HBITMAP inBitmap) {
    // The lock covers both the deletion and the table, so if the id is given out again, a new
    // entry cannot be entered before the old one is erased.
    std::lock_guard theGuard(gMappedLock);
    if (!gdi::DeleteObject(inBitmap)) return false;
    auto theEntry = gMappedFiles.find(inBitmap.value);
    // No entry means the DIB was made in memory, with no file to close.
    if (theEntry == gMappedFiles.end()) return true;
    int theMap = theEntry->second;
    gMappedFiles.erase(theEntry);
    MappedDIBHeader theHeader{};
    // A header that disagrees is reported, but the descriptor closed is the one from the table.
    if (pread(theMap, &theHeader, sizeof theHeader, 0) == ssize_t(sizeof theHeader) &&
        std::memcmp(theHeader.tag, kMappedDIBTag, sizeof theHeader.tag) == 0 && theHeader.map != theMap)
        ReportAssertion(__FILE_NAME__, __LINE__, "theHead->map == theMap");
    close(theMap);
    return true;
}
