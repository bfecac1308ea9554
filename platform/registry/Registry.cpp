/*
 * Maps registry keys and values onto folders and files, with the file system itself as the only
 * store. The public functions turn a root, a backslash path and a value name into a path through
 * KeyFolder and ValueFile, which rely on EncodeName to make names that differ only in ASCII case
 * land on the same entry. Writes run through CreateKey and WriteFileAtomically, reads through
 * ReadWholeFile and ParseValueFile, and both listings through ListEntries. No lock is taken:
 * processes sharing the tree depend on mkdir and rename each taking effect in one step.
 */
#include "platform/registry/Registry.h"

#include "platform/kernel/Win32Error.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform::registry {
namespace {

// On disk: a key is a folder named after the key's lower-cased name, with bytes outside
// [a-z0-9-_{}.] (and a leading '.') written as %XX; its ".name" file keeps the name as created.
// A value is a file named '=' followed by the encoded lower-cased value name, holding a 4-byte type,
// a 4-byte name length, the name as created and the data. Files starting with '.' are never entries.
constexpr char kKeyNameFile[] = ".name";
constexpr size_t kMaxValueBytes = 64u << 20;  // far above any real value; bounds a read
constexpr size_t kMaxEncodedName = 250;       // below NAME_MAX with room for the '=' prefix

// ENOTDIR counts as not found because a path that runs through a plain file names no key. Errors
// without a case of their own become ERROR_CANTWRITE, even when GetValue met them while reading.
int32_t ErrnoToWin32(int inErrno) {
    switch (inErrno) {
    case ENOENT:
    case ENOTDIR: return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case ENAMETOOLONG: return ERROR_INVALID_PARAMETER;
    default: return ERROR_CANTWRITE;
    }
}

// The escape is reversible apart from case, since '%' is itself escaped. '=' becomes "%3D", so a
// key folder can never look like a value file, and '/' becomes "%2F", so one name stays one path
// component. For example, "My Key" gives "my%20key" and ".." gives "%2E.".
bool EncodeName(std::string_view inName, std::string& outEncoded) {
    static const char kHex[] = "0123456789ABCDEF";
    outEncoded.clear();
    for (size_t i = 0; i < inName.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(inName[i]);
        if (c == 0) return false;
        // Only ASCII letters fold; the bytes of a UTF-8 letter are escaped one by one, so its
        // upper and lower case forms remain different names.
        if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
        bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                     c == '{' || c == '}' || (c == '.' && i > 0);
        if (plain) {
            outEncoded += static_cast<char>(c);
        } else {
            outEncoded += '%';
            outEncoded += kHex[c >> 4];
            outEncoded += kHex[c & 15];
        }
    }
    // The limit applies after escaping: 250 plain characters fit, but only 83 escaped bytes (249
    // characters).
    return outEncoded.size() <= kMaxEncodedName;
}

// Case was lost in encoding, so this yields the lower-cased name; ListEntries uses it only when
// the stored name cannot be read.
std::string DecodeName(const std::string& inEncoded) {
    std::string theName;
    for (size_t i = 0; i < inEncoded.size(); ++i) {
        // Two digits must follow the '%': in "%20" at index 0, 0 + 2 < 3 holds, while a cut-off
        // "%2" is copied as it stands.
        if (inEncoded[i] == '%' && i + 2 < inEncoded.size()) {
            theName += static_cast<char>(std::strtol(inEncoded.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            theName += inEncoded[i];
        }
    }
    return theName;
}

const char* RootName(Root inRoot) { return inRoot == Root::LocalMachine ? "HKLM" : "HKCR"; }

// The key's folder, or false when a name in the path cannot be stored.
bool KeyFolder(Root inRoot, std::string_view inKeyPath, fs::path& outFolder, std::vector<std::string>* outNames = nullptr) {
    outFolder = RootFolder() / RootName(inRoot);
    std::string theEncoded;
    size_t theStart = 0;
    // With "A\B" (size 3) the start moves 0, 2, 4 and the loop ends. An empty path passes once,
    // adds nothing and leaves the root's own folder.
    while (theStart <= inKeyPath.size()) {
        size_t theEnd = inKeyPath.find('\\', theStart);
        if (theEnd == std::string_view::npos) theEnd = inKeyPath.size();
        std::string_view theName = inKeyPath.substr(theStart, theEnd - theStart);
        // Skipping empty names makes leading, trailing and doubled backslashes harmless to the
        // lookup: "\A\\B\" is the same key as "A\B".
        if (!theName.empty()) {
            if (!EncodeName(theName, theEncoded)) return false;
            outFolder /= theEncoded;
            if (outNames) outNames->emplace_back(theName);
        }
        theStart = theEnd + 1;
    }
    return true;
}

// The empty name of a default value encodes to nothing, so its file is simply "=".
bool ValueFile(Root inRoot, std::string_view inKeyPath, std::string_view inName, fs::path& outFile) {
    std::string theEncoded;
    if (!KeyFolder(inRoot, inKeyPath, outFile) || !EncodeName(inName, theEncoded)) return false;
    outFile /= "=" + theEncoded;
    return true;
}

// Writes the bytes to a private temporary file in the same folder and renames it over the target, so
// readers see the old or the new contents, never a mixture.
int32_t WriteFileAtomically(const fs::path& inTarget, const std::string& inBytes) {
    thread_local std::mt19937_64 theRandom{std::random_device{}()};
    // The leading '.' keeps ListEntries from showing a temporary file, even one left behind by a
    // process that died.
    fs::path theTemp = inTarget.parent_path() / (".tmp" + std::to_string(getpid()) + "-" + std::to_string(theRandom()));
    // O_EXCL makes a clash of names fail instead of letting two writers share one file.
    int fd = open(theTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return ErrnoToWin32(errno);
    size_t theDone = 0;
    while (theDone < inBytes.size()) {
        ssize_t n = write(fd, inBytes.data() + theDone, inBytes.size() - theDone);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The error is saved before close and unlink, which may overwrite errno. A write of
            // zero bytes counts as EIO, so the loop cannot spin without progress.
            int theErrno = n < 0 ? errno : EIO;
            close(fd);
            unlink(theTemp.c_str());
            return ErrnoToWin32(theErrno);
        }
        theDone += static_cast<size_t>(n);
    }
    // close may report a delayed write error, so the rename happens only after it succeeds and the
    // old contents otherwise stay in place.
    if (close(fd) != 0 || rename(theTemp.c_str(), inTarget.c_str()) != 0) {
        int theErrno = errno;
        unlink(theTemp.c_str());
        return ErrnoToWin32(theErrno);
    }
    return ERROR_SUCCESS;
}

// On failure outErrno holds the system's error, or EINVAL for something that is not a regular file
// or exceeds kMaxValueBytes; GetValue reports EINVAL as damaged data.
bool ReadWholeFile(const fs::path& inFile, std::string& outBytes, int& outErrno) {
    int fd = open(inFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        outErrno = errno;
        return false;
    }
    struct stat theStat{};
    bool ok = fstat(fd, &theStat) == 0 && S_ISREG(theStat.st_mode) &&
              static_cast<uint64_t>(theStat.st_size) <= kMaxValueBytes;
    outErrno = ok ? 0 : EINVAL;
    if (ok) {
        outBytes.resize(static_cast<size_t>(theStat.st_size));
        size_t theDone = 0;
        while (ok && theDone < outBytes.size()) {
            ssize_t n = read(fd, outBytes.data() + theDone, outBytes.size() - theDone);
            if (n < 0 && errno == EINTR) continue;
            // Reaching the end before the size fstat gave means the file shrank meanwhile, which
            // is a failure, not a short result.
            if (n <= 0) {
                outErrno = n < 0 ? errno : EIO;
                ok = false;
            } else {
                theDone += static_cast<size_t>(n);
            }
        }
    }
    close(fd);
    return ok;
}

void PutLE32(std::string& ioBytes, uint32_t inValue) {
    for (int i = 0; i < 4; ++i) ioBytes += static_cast<char>((inValue >> (8 * i)) & 0xFF);
}

uint32_t GetLE32(const std::string& inBytes, size_t inAt) {
    uint32_t theValue = 0;
    // The cast to unsigned char prevents sign extension: a byte of 0xFF would otherwise set all
    // the higher bits too. The caller must ensure that four bytes exist at inAt.
    for (int i = 0; i < 4; ++i) theValue |= uint32_t(static_cast<unsigned char>(inBytes[inAt + i])) << (8 * i);
    return theValue;
}

// Splits a value file into its parts; false for a damaged file.
bool ParseValueFile(const std::string& inBytes, std::string* outName, Value* outValue) {
    if (inBytes.size() < 8) return false;
    uint32_t theNameLength = GetLE32(inBytes, 4);
    // Subtracting from the size, known to be at least 8, avoids the 32-bit wrap that adding 8 to a
    // huge stored length could cause.
    if (theNameLength > inBytes.size() - 8) return false;
    if (outName) outName->assign(inBytes, 8, theNameLength);
    if (outValue) {
        outValue->type = GetLE32(inBytes, 0);
        // No data length is stored; data is whatever follows the name. A 3-byte name with 4 bytes
        // of data makes a 15-byte file whose data starts at offset 11.
        outValue->data.assign(inBytes.begin() + 8 + theNameLength, inBytes.end());
    }
    return true;
}

bool LessIgnoringCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

// A missing key gives an empty list, just like a key without entries. Value files that are
// damaged, or vanish before they are read, are left out.
std::vector<std::string> ListEntries(Root inRoot, std::string_view inKeyPath, bool inValues) {
    std::vector<std::string> theNames;
    fs::path theFolder;
    std::error_code ec;
    if (!KeyFolder(inRoot, inKeyPath, theFolder)) return theNames;
    for (fs::directory_iterator it(theFolder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string theFile = it->path().filename().string();
        if (theFile.empty() || theFile[0] == '.') continue;
        bool isValue = theFile[0] == '=';
        if (isValue != inValues) continue;
        if (isValue) {
            std::string theBytes, theName;
            int theErrno = 0;
            if (ReadWholeFile(it->path(), theBytes, theErrno) && ParseValueFile(theBytes, &theName, nullptr))
                theNames.push_back(theName);
        } else if (it->is_directory(ec)) {
            std::string theName;
            int theErrno = 0;
            // CreateKey makes the folder before its name file, so a listing between the two steps
            // falls back to the decoded, lower-cased name.
            if (!ReadWholeFile(it->path() / kKeyNameFile, theName, theErrno)) theName = DecodeName(theFile);
            theNames.push_back(theName);
        }
    }
    std::sort(theNames.begin(), theNames.end(), LessIgnoringCase);
    return theNames;
}

}  // namespace

fs::path RootFolder() {
    if (const char* theEnv = std::getenv("MORVELLAN_REGISTRY"); theEnv && *theEnv) return theEnv;
    // The default is chosen once per process, on first need, whereas the environment variable
    // above is read on every call.
    static const fs::path theDefault = [] {
        // The system folder when it, or the nearest folder above it that exists, can be written.
        fs::path theSystem = "/var/lib/morvellan/registry";
        fs::path theProbe = theSystem;
        std::error_code ec;
        while (!fs::exists(theProbe, ec) && theProbe.has_relative_path()) theProbe = theProbe.parent_path();
        // If only /var/lib exists, that is the folder tested, since CreateKey would have to create
        // the rest below it.
        if (access(theProbe.c_str(), W_OK) == 0) return theSystem;
        const char* theHome = std::getenv("HOME");
        return fs::path(theHome && *theHome ? theHome : "/tmp") / ".local/share/morvellan/registry";
    }();
    return theDefault;
}

int32_t CreateKey(Root inRoot, std::string_view inKeyPath) {
    fs::path theFolder = RootFolder() / RootName(inRoot);
    std::error_code ec;
    fs::create_directories(theFolder, ec);
    if (ec) return ErrnoToWin32(ec.value());
    fs::path theKey;
    std::vector<std::string> theNames;
    // The whole path is checked before any key folder is made, so an unstorable name deep in it
    // leaves no parent keys behind.
    if (!KeyFolder(inRoot, inKeyPath, theKey, &theNames)) return ERROR_INVALID_PARAMETER;
    std::string theEncoded;
    for (const std::string& theName : theNames) {
        EncodeName(theName, theEncoded);
        theFolder /= theEncoded;
        // Only the caller whose mkdir succeeds writes the name, so creating an existing key again
        // with other capitals keeps its first spelling.
        if (mkdir(theFolder.c_str(), 0755) == 0) {
            if (int32_t r = WriteFileAtomically(theFolder / kKeyNameFile, theName); r != ERROR_SUCCESS) return r;
        } else if (errno != EEXIST) {
            return ErrnoToWin32(errno);
        }
    }
    return ERROR_SUCCESS;
}

bool KeyExists(Root inRoot, std::string_view inKeyPath) {
    fs::path theFolder;
    std::error_code ec;
    return KeyFolder(inRoot, inKeyPath, theFolder) && fs::is_directory(theFolder, ec);
}

int32_t DeleteKeyTree(Root inRoot, std::string_view inKeyPath) {
    fs::path theFolder;
    if (!KeyFolder(inRoot, inKeyPath, theFolder)) return ERROR_INVALID_PARAMETER;
    // Catches an empty path and one made only of backslashes, both of which resolve to the root's
    // folder.
    if (theFolder == RootFolder() / RootName(inRoot)) return ERROR_ACCESS_DENIED;  // never a whole root
    // Renamed aside first, so the key vanishes at once for every reader, then removed.
    fs::path theAside = theFolder.parent_path() / (".deleted" + std::to_string(getpid()) + "-" + theFolder.filename().string());
    if (rename(theFolder.c_str(), theAside.c_str()) != 0) return ErrnoToWin32(errno);
    std::error_code ec;
    // The error is ignored because the key is already gone under its own name, and ListEntries
    // skips the dot-named remains.
    fs::remove_all(theAside, ec);
    return ERROR_SUCCESS;
}

int32_t SetValue(Root inRoot, std::string_view inKeyPath, std::string_view inName, uint32_t inType,
                 const void* inData, size_t inSize) {
    fs::path theFile;
    // Checked before CreateKey, so a rejected name or size does not create the key as a side
    // effect.
    if (!ValueFile(inRoot, inKeyPath, inName, theFile) || inSize > kMaxValueBytes) return ERROR_INVALID_PARAMETER;
    if (int32_t r = CreateKey(inRoot, inKeyPath); r != ERROR_SUCCESS) return r;
    std::string theBytes;
    theBytes.reserve(8 + inName.size() + inSize);
    PutLE32(theBytes, inType);
    PutLE32(theBytes, static_cast<uint32_t>(inName.size()));
    theBytes.append(inName);
    // inData may be null when inSize is 0.
    if (inSize) theBytes.append(static_cast<const char*>(inData), inSize);
    return WriteFileAtomically(theFile, theBytes);
}

int32_t SetString(Root inRoot, std::string_view inKeyPath, std::string_view inName, std::string_view inText) {
    std::string theText(inText);
    // The terminating NUL is part of the stored data: "abc" takes 4 bytes and an empty text 1. The
    // copy is needed because a string_view need not end in one.
    return SetValue(inRoot, inKeyPath, inName, REG_SZ, theText.c_str(), theText.size() + 1);
}

// outValue is changed only on success, since ParseValueFile checks the lengths before it fills
// anything.
int32_t GetValue(Root inRoot, std::string_view inKeyPath, std::string_view inName, Value& outValue) {
    fs::path theFile;
    if (!ValueFile(inRoot, inKeyPath, inName, theFile)) return ERROR_FILE_NOT_FOUND;
    std::string theBytes;
    int theErrno = 0;
    if (!ReadWholeFile(theFile, theBytes, theErrno)) return theErrno == EINVAL ? ERROR_INVALID_DATA : ErrnoToWin32(theErrno);
    return ParseValueFile(theBytes, nullptr, &outValue) ? ERROR_SUCCESS : ERROR_INVALID_DATA;
}

// The key stays, even when its last value goes.
int32_t DeleteValue(Root inRoot, std::string_view inKeyPath, std::string_view inName) {
    fs::path theFile;
    if (!ValueFile(inRoot, inKeyPath, inName, theFile)) return ERROR_FILE_NOT_FOUND;
    return unlink(theFile.c_str()) == 0 ? ERROR_SUCCESS : ErrnoToWin32(errno);
}

std::vector<std::string> EnumKeys(Root inRoot, std::string_view inKeyPath) { return ListEntries(inRoot, inKeyPath, false); }

// Each value file is read whole to get the name stored inside it, so the cost grows with the size
// of the data as well as the number of values.
std::vector<std::string> EnumValues(Root inRoot, std::string_view inKeyPath) { return ListEntries(inRoot, inKeyPath, true); }

}  // namespace platform::registry
