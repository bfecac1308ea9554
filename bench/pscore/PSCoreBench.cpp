// The interpreter core's speed: scanning a large PostScript file into objects, and save/restore of
// many nested levels. run.sh times Ghostscript doing the same work beside it.
//   pscore_bench --write <file> <megabytes>   writes the generated PostScript file
//   pscore_bench --scan <file>                scans it; prints tokens and seconds
//   pscore_bench --save <rounds>              19 nested saves with changes, then one restore, per round
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <time.h>

#include "pssrc/stream/OSFileStream.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/ops/OperatorGroups.h"

namespace {

// Processor time of this process, as Ghostscript's usertime counts it: a loaded machine changes wall
// time, not this.
double cpuSeconds() {
    timespec theTime{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &theTime);
    return static_cast<double>(theTime.tv_sec) + theTime.tv_nsec * 1e-9;
}

// Procedures, integers, reals, radix numbers, names, strings with escapes, hexadecimal strings and
// comments, with numbers drawn from a fixed generator so every run writes the same file.
int writeFile(const char* inPath, long inMegabytes) {
    std::FILE* theFile = std::fopen(inPath, "wb");
    if (!theFile) return 1;
    uint32_t theSeed = 12345;
    auto next = [&theSeed](uint32_t inRange) {
        theSeed = theSeed * 1103515245u + 12345u;
        return (theSeed >> 8) % inRange;
    };
    const long theTarget = inMegabytes << 20;
    long theWritten = 0;
    for (long theLine = 0; theWritten < theTarget; ++theLine) {
        char theText[512];
        const int theLength = std::snprintf(
            theText, sizeof theText,
            "%%%% line %ld\n/proc%u { %u %u.%02u add (text %u with \\(escapes\\)\\n) exch 16#%X mul dup %u gt "
            "{ pop /name%u } if } def\n[ %u -%u %u.%u <48656C6C6F%02X> (%u) /key%u true ] pop\n",
            theLine, next(5000), next(100000), next(1000), next(100), next(1000), next(65536), next(1000),
            next(2000), next(100000), next(100000), next(100), next(100), next(256), next(1000000), next(3000));
        std::fwrite(theText, 1, static_cast<size_t>(theLength), theFile);
        theWritten += theLength;
    }
    std::fclose(theFile);
    return 0;
}

int scanFile(const char* inPath) {
    PSJobLimits theLimits;
    theLimits.memoryCap = int64_t{8} << 30;
    PSContext theContext(theLimits);
    OSFileStream* theStream = OSFileStream::openHostFile(theContext, inPath, ExtLink::Yes);
    if (!theStream) return 1;
    PSObject theToken = PSObject::makeToken(theStream);
    theContext.operands().push(theToken);  // a root: reclaim keeps the stream
    const double theStart = cpuSeconds();
    long theTokens = 0;
    for (;;) {
        PSObject theObject;
        bool theExecute = false;
        if (theToken.nextToken(theObject, theExecute) != PSError::noerror) return 2;
        if (theObject.isNull()) break;
        // The tokens are dropped as they come, as the Ghostscript side drops them; a reclaim now and then
        // lets the VM reuse their storage, as Ghostscript's collector does.
        if (++theTokens % 100000 == 0) theContext.reclaim();
    }
    std::printf("scan: %ld tokens in %.3f s\n", theTokens, cpuSeconds() - theStart);
    return 0;
}

int saveRestore(long inRounds) {
    PSContext theContext;
    PSObject theArray, theDict, theKey;
    PSObject::newArray(theContext, 100, theArray);
    PSObject::newDict(theContext, 100, theDict);
    theKey.makeName(theContext, "k", TextStorage::Copy);
    VMemory& theVM = theContext.localVM();
    const double theStart = cpuSeconds();
    for (long r = 0; r < inRounds; ++r) {
        for (int theLevel = 0; theLevel < 19; ++theLevel) {
            theVM.save();
            theArray.put(theContext, 0, PSObject::makeInt(3));
            theDict.dictPut(theContext, theKey, PSObject::makeInt(3));
        }
        theVM.restore(0);
    }
    std::printf("save/restore: %ld rounds of 19 levels in %.3f s\n", inRounds, cpuSeconds() - theStart);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    installOperators();
    if (argc == 4 && std::strcmp(argv[1], "--write") == 0) return writeFile(argv[2], std::atol(argv[3]));
    if (argc == 3 && std::strcmp(argv[1], "--scan") == 0) return scanFile(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--save") == 0) return saveRestore(std::atol(argv[2]));
    std::fprintf(stderr, "usage: pscore_bench --write <file> <MB> | --scan <file> | --save <rounds>\n");
    return 1;
}
