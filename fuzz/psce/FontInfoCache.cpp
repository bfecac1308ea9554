// Hostile font information cache files: the input is the cache file a font finder opens. Its table is
// read, every record in it decoded, the faces of two real font files asked for (so cached records are
// trusted or rebuilt), deleted files marked, and the file written back; every run ends with a sound
// file or none, within the job's memory cap.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pssrc/core/PSContext.h"
#include "pssrc/core/StrHashTable.h"
#include "pssrc/font/FontInfoCache.h"

namespace {

// The faces the seed files describe.
constexpr const char* kFonts[] = {"/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1",
                                  "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"};

const std::string& cachePath() {
    static const std::string thePath = [] {
        char theFolder[] = "/tmp/fuzz-fontinfo-XXXXXX";
        return std::string(::mkdtemp(theFolder) ? theFolder : "/tmp") + "/QPS_fontinfo.dat";
    }();
    return thePath;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PSJobLimits theLimits;
    theLimits.memoryCap = 64 << 20;
    PSContext theContext(theLimits);
    StrHashTable theTable(FontInfoRecord::kValueSize);
    if (theTable.loadFromMemory(data, size)) {
        theTable.forEach([](StrHashEntry& ioEntry) {
            FontInfoRecord theRecord;
            theRecord.deserialize(ioEntry.value());
            return false;
        });
    }
    if (FILE* theFile = std::fopen(cachePath().c_str(), "wb")) {
        std::fwrite(data, 1, size, theFile);
        std::fclose(theFile);
    }
    FontInfoFile theCache(theContext, cachePath());
    for (const char* theFont : kFonts) {
        FontInfoRecord theRecord;
        for (int theFace = 0; theFace < 3 && theCache.fileFace(theFont, theFace, theRecord); ++theFace) {
        }
    }
    theCache.markDeletedFiles();
    return 0;
}
