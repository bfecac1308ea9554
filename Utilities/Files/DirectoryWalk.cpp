/*
 * Walks a folder tree depth first and hands each file's path to a callback. WalkDirectory calls
 * itself for subfolders, and a non-zero callback answer passes up through every level, ending the
 * walk.
 */
#include "Utilities/Files/DirectoryWalk.h"

#include "Utilities/Errors/Assertions.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace {

// Loses no files: a folder path of 258 characters plus a slash and one more character already
// reaches kPathLimit.
constexpr size_t kStartLimit = 258;
constexpr size_t kPathLimit = 260;

struct DirCloser {
    void operator()(DIR* inDir) const { closedir(inDir); }
};

}  // namespace

int32_t WalkDirectory(const char* inStart, WalkCallback inCallback, int32_t inDepth, int32_t inMaxDepth, void* inData) {
    if (!inStart || !inCallback || !*inStart || std::strlen(inStart) >= kStartLimit) return 0;
    struct stat theStat{};
    // Follows links, so a start that links to a folder is walked; entries below are tested with
    // lstat.
    if (stat(inStart, &theStat) != 0) return 0;
    if (!S_ISDIR(theStat.st_mode)) {
        inCallback(inStart, inData);
        return 0;
    }
    std::unique_ptr<DIR, DirCloser> theDir(opendir(inStart));
    if (!theDir) return 0;
    std::string theFolder(inStart);
    if (theFolder.back() != '/') theFolder += '/';

    int32_t theResult = 0;
    errno = 0;
    while (dirent* theEntry = readdir(theDir.get())) {
        if (!std::strcmp(theEntry->d_name, ".") || !std::strcmp(theEntry->d_name, "..")) continue;
        std::string thePath = theFolder + theEntry->d_name;
        if (thePath.size() >= kPathLimit) continue;
        struct stat theEntryStat{};
        bool theIsFolder = lstat(thePath.c_str(), &theEntryStat) == 0 && S_ISDIR(theEntryStat.st_mode);
        // An entry that lstat cannot examine also goes to the callback as a file.
        if (!theIsFolder) {
            theResult = inCallback(thePath.c_str(), inData);
        } else if (inDepth + 1 < inMaxDepth) {
            theResult = WalkDirectory(thePath.c_str(), inCallback, inDepth + 1, inMaxDepth, inData);
        }
        if (theResult != 0) return theResult;
        // readdir returns null both at the end and on failure, so errno is cleared of what the
        // callback or lstat left.
        errno = 0;
    }
    if (errno != 0) ReportAssertion(__FILE_NAME__, __LINE__, "(theDoAbort) || (GetLastError() == ERROR_NO_MORE_FILES)");
    return 0;
}

int32_t FindInDirectory(const char* inStart, WalkCallback inCallback, int32_t inMaxDepth, void* inData) {
    return WalkDirectory(inStart, inCallback, 0, inMaxDepth, inData);
}
