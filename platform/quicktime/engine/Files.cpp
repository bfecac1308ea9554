// File references: a resolved directory and a name. The directory numbers that fileRefParts answers
// come from a process-wide table of the directories seen, so a reference made again from its parts
// names the same file.
#include "platform/quicktime/engine/EngineCalls.h"

#include <climits>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

namespace qt::engine {

namespace {

// Guards gDirectories, which every thread shares. DirectoryNumber and DirectoryOfNumber each hold
// it for their whole search, so a number is never handed out twice.
std::mutex gDirectoryLock;
std::vector<std::string> gDirectories;  // number = index + 1

// Searches from the front and appends a directory not yet seen. Nothing here removes an entry, so
// a number stays good for the life of the process. 0 means the table is full and is never a
// directory's number.
int32_t DirectoryNumber(const std::string& inDirectory) {
    std::lock_guard theLock(gDirectoryLock);
    for (size_t i = 0; i < gDirectories.size(); ++i)
        if (gDirectories[i] == inDirectory) return int32_t(i + 1);
    if (gDirectories.size() >= size_t(INT32_MAX)) return 0;
    gDirectories.push_back(inDirectory);
    return int32_t(gDirectories.size());
}

bool DirectoryOfNumber(int32_t inNumber, std::string& outDirectory) {
    std::lock_guard theLock(gDirectoryLock);
    if (inNumber < 1 || size_t(inNumber) > gDirectories.size()) return false;
    outDirectory = gDirectories[size_t(inNumber - 1)];
    return true;
}

// kNoErr, kFileNotFound (the directory exists, the file not), or an error with no reference.
OSErr MakeRef(const std::string& inDirectory, const std::string& inName, FileRef* outRef) {
    // The limit of 255 lets the name fit the length byte of a Str255 in FileRefParts. A slash or a
    // NUL would make the joined path name something else.
    if (inName.empty() || inName.size() > 255 || inName == "." || inName == ".." ||
        inName.find('/') != std::string::npos || inName.find('\0') != std::string::npos)
        return kBadName;
    char theResolved[PATH_MAX];
    // realpath fails when the directory is missing, and then *outRef stays null. When only the
    // file is missing, the same kFileNotFound comes with a reference, so callers tell the two
    // apart by *outRef.
    if (realpath(inDirectory.empty() ? "/" : inDirectory.c_str(), theResolved) == nullptr) return kFileNotFound;
    auto theRef = std::make_unique<FileRefRec>();
    // The root is kept as an empty string, so that directory + "/" + name gives "/a" and not
    // "//a".
    theRef->directory = std::strcmp(theResolved, "/") == 0 ? std::string() : std::string(theResolved);
    theRef->name = inName;
    struct stat theInfo{};
    const bool theExists = stat((theRef->directory + "/" + inName).c_str(), &theInfo) == 0;
    *outRef = theRef.release();
    return theExists ? kNoErr : kFileNotFound;
}

}  // namespace

OSErr FileRefFromPath(const char* inPath, FileRef* outRef) {
    if (outRef == nullptr) return kParamErr;
    *outRef = nullptr;
    if (inPath == nullptr || *inPath == '\0') return kBadName;
    const std::string thePath(inPath);
    // "/a/b.txt" splits into "/a" and "b.txt". "/b.txt" leaves an empty directory, which MakeRef
    // reads as the root, and "a/" leaves an empty name, which it refuses.
    const size_t theSlash = thePath.rfind('/');
    if (theSlash == std::string::npos) {
        char theCurrent[PATH_MAX];
        if (getcwd(theCurrent, sizeof theCurrent) == nullptr) return kIOErr;
        return MakeRef(theCurrent, thePath, outRef);
    }
    return MakeRef(thePath.substr(0, theSlash), thePath.substr(theSlash + 1), outRef);
}

OSErr FileRefToPath(FileRef inRef, char* outPath, size_t inCapacity) {
    if (inRef == nullptr || outPath == nullptr) return kParamErr;
    const std::string thePath = inRef->directory + "/" + inRef->name;
    // The capacity counts the closing NUL: "/a/b" needs 5 bytes. Nothing is written when it does
    // not fit.
    if (thePath.size() + 1 > inCapacity) return kBadName;
    std::memcpy(outPath, thePath.c_str(), thePath.size() + 1);
    return kNoErr;
}

OSErr FileRefParts(FileRef inRef, int16_t* outVolume, int32_t* outDirectory, Str255 outName) {
    if (inRef == nullptr) return kParamErr;
    const int32_t theNumber = DirectoryNumber(inRef->directory);
    if (theNumber == 0) return kMemFull;
    if (outVolume != nullptr) *outVolume = 0;
    if (outDirectory != nullptr) *outDirectory = theNumber;
    if (outName != nullptr) {
        outName[0] = uint8_t(inRef->name.size());
        std::memcpy(outName + 1, inRef->name.data(), inRef->name.size());
    }
    return kNoErr;
}

OSErr MakeFileRef(int16_t inVolume, int32_t inDirectory, const Str255 inName, FileRef* outRef) {
    if (outRef == nullptr || inName == nullptr) return kParamErr;
    *outRef = nullptr;
    std::string theDirectory;
    // Volume 0 is the one FileRefParts answers, so any other is refused, as is a number the table
    // has not given out.
    if (inVolume != 0 || !DirectoryOfNumber(inDirectory, theDirectory)) return kFileNotFound;
    return MakeRef(theDirectory, std::string(reinterpret_cast<const char*>(inName + 1), inName[0]), outRef);
}

void DisposeFileRef(FileRef inRef) { delete inRef; }

std::string PathOf(FileRef inRef) { return inRef->directory + "/" + inRef->name; }

}  // namespace qt::engine
