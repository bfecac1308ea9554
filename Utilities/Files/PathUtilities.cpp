/*
 * Takes path texts apart by scanning for separators, and copies or appends text within a fixed
 * capacity. The extension and file name are returned as pointers into the caller's text, so they
 * last only as long as it does. The folder is found through the file name: whatever stands before
 * the name is the folder.
 */
#include "Utilities/Files/PathUtilities.h"

#include "Utilities/Errors/Assertions.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace {

bool IsSeparator(char inCharacter) { return inCharacter == '/' || inCharacter == '\\'; }

bool HasDrive(const char* inPath) {
    // The second character is read only after a letter, so an empty path is not read past its end.
    return std::isalpha(static_cast<unsigned char>(inPath[0])) && inPath[1] == ':';
}

}  // namespace

const char* GetPathExtension(const char* inPath) {
    if (!inPath) {
        ReportAssertion(__FILE_NAME__, __LINE__, "inPath");
        return "";
    }
    const char* theDot = std::strrchr(inPath, '.');
    return theDot ? theDot + 1 : inPath + std::strlen(inPath);
}

const char* GetPathFileName(const char* inPath) {
    if (!inPath) return "";
    const char* theName = inPath;
    for (const char* p = inPath; *p; ++p) {
        if (IsSeparator(*p)) theName = p + 1;
    }
    return theName;
}

bool GetPathFolder(const char* inPath, std::string& outFolder) {
    outFolder.clear();
    if (!inPath) return false;
    const char* theName = GetPathFileName(inPath);
    if (theName != inPath) {
        outFolder.assign(inPath, theName);
        return true;
    }
    // Only a path without separators gets here: "C:name" gives the folder "C:\".
    if (HasDrive(inPath)) {
        outFolder.assign(inPath, 2);
        outFolder += '\\';
        return true;
    }
    return false;
}

bool IsURL(const char* inText) {
    if (!inText) return false;
    for (const char* thePrefix : {"http://", "ftp://", "rtsp://"}) {
        if (strncasecmp(inText, thePrefix, std::strlen(thePrefix)) == 0) return true;
    }
    return false;
}

bool CopyBounded(char* outDestination, const char* inText, size_t inCapacity) {
    if (!outDestination || inCapacity == 0) return false;
    size_t theLength = inText ? std::strlen(inText) : 0;
    // Strictly less, because the terminator needs one byte of the capacity.
    bool theFits = theLength < inCapacity;
    if (!theFits) {
        ReportAssertion(__FILE_NAME__, __LINE__, "len < inArraySize");
        theLength = inCapacity - 1;
    }
    std::memmove(outDestination, inText ? inText : "", theLength);
    outDestination[theLength] = '\0';
    return theFits;
}

bool ConcatBounded(char* ioDestination, const char* inText, size_t inCapacity) {
    if (!ioDestination || inCapacity == 0) return false;
    // The bounded length keeps the room computed below from going negative, even when the buffer
    // has no terminator. With capacity 8, "abcde" plus "xyz" needs 9 bytes, so two characters are
    // added: "abcdexy".
    size_t theLength1 = strnlen(ioDestination, inCapacity - 1);
    size_t theLength2 = inText ? std::strlen(inText) : 0;
    bool theFits = theLength1 + theLength2 < inCapacity;
    if (!theFits) {
        ReportAssertion(__FILE_NAME__, __LINE__, "len1 + len2 < inArraySize");
        theLength2 = inCapacity - 1 - theLength1;
    }
    std::memmove(ioDestination + theLength1, inText ? inText : "", theLength2);
    ioDestination[theLength1 + theLength2] = '\0';
    return theFits;
}
