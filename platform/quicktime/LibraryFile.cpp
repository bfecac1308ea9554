/*
 * Resolves a library's path and compares its ELF program headers with the file's size, using plain
 * reads and mapping nothing.
 */
#include "platform/quicktime/LibraryFile.h"

#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::quicktime {

namespace {

bool ReadAt(int inFile, uint64_t inOffset, void* outData, size_t inSize) {
    size_t theDone = 0;
    while (theDone < inSize) {
        const ssize_t theCount = pread(inFile, static_cast<char*>(outData) + theDone, inSize - theDone, off_t(inOffset + theDone));
        if (theCount < 0 && errno == EINTR) continue;
        // A count of 0 means the file ended before inSize bytes came, so a truncated header fails
        // here instead of looping forever.
        if (theCount <= 0) return false;
        theDone += size_t(theCount);
    }
    return true;
}

}  // namespace

std::string CanonicalPath(const std::string& inPath) {
    // Given no buffer, realpath allocates its result with malloc, hence free as the deleter.
    std::unique_ptr<char, decltype(&std::free)> theResolved(realpath(inPath.c_str(), nullptr), &std::free);
    return theResolved ? std::string(theResolved.get()) : std::string();
}

bool HoldsItsSegments(const std::string& inPath, std::string& outWhy) {
    const int theFile = open(inPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (theFile < 0) {
        outWhy = inPath + ": " + std::strerror(errno);
        return false;
    }
    struct stat theInfo{};
    Elf64_Ehdr theHeader{};
    // The entry size must match because the loop below steps through the table by
    // sizeof(Elf64_Phdr).
    bool theWhole = fstat(theFile, &theInfo) == 0 && ReadAt(theFile, 0, &theHeader, sizeof theHeader) &&
                    std::memcmp(theHeader.e_ident, ELFMAG, SELFMAG) == 0 && theHeader.e_ident[EI_CLASS] == ELFCLASS64 &&
                    theHeader.e_phentsize == sizeof(Elf64_Phdr);
    const uint64_t theSize = uint64_t(theInfo.st_size);
    for (uint16_t i = 0; theWhole && i < theHeader.e_phnum; ++i) {
        Elf64_Phdr theSegment{};
        // Checking the offset first keeps the subtraction from wrapping: in a 1000-byte file, 200
        // bytes at offset 900 fail, as only 100 remain. p_memsz is not compared, since memory
        // beyond p_filesz is zero-filled.
        theWhole = ReadAt(theFile, theHeader.e_phoff + uint64_t(i) * sizeof theSegment, &theSegment, sizeof theSegment) &&
                   theSegment.p_offset <= theSize && theSegment.p_filesz <= theSize - theSegment.p_offset;
    }
    close(theFile);
    if (!theWhole) outWhy = inPath + " is not a whole library (cut short or damaged)";
    return theWhole;
}

}  // namespace platform::quicktime
