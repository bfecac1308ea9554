// Hostile resource maps: the input is the context's resource map; a fixed job makes every category
// the map lists, enumerates each one's instances and asks for each (the FontSet category's from the
// map's FontSet files too), all inside stopped. Lines of any
// length, quotes, NULs and resource files that load one another must end in PostScript errors or
// normally, within a short deadline and the job's memory cap.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"

namespace {

// The resource files the seed maps name: the category maker, one that finds itself, one that defines.
constexpr char kCatImpl[] =
    "true setglobal /Generic /Category findresource dup length 1 add dict copy dup /InstanceType 4 -1 roll put "
    "/Category defineresource pop false setglobal\n";
constexpr char kLoop[] = "/Loop /Generic findresource pop\n";
constexpr char kDefine[] = "/Defined (here) /Generic defineresource pop\n";
// A FontSet file the seed maps name, listing a small CFF font set (one font "Test" of two empty
// glyphs) and a file that is none.
constexpr char kFontSets[] = "square.cff Squares\nloop.ps Broken\nsquare.cff\n";
constexpr uint8_t kSquare[] = {0x01, 0x00, 0x04, 0x01, 0x00, 0x01, 0x01, 0x01, 0x05, 'T',  'e',  's',  't',
                               0x00, 0x01, 0x01, 0x01, 0x07, 0x1d, 0x00, 0x00, 0x00, 0x1c, 0x11, 0x00, 0x00,
                               0x00, 0x00, 0x00, 0x02, 0x01, 0x01, 0x02, 0x03, 0x0e, 0x0e};

constexpr char kJob[] =
    "/cats [ (*) { dup length string copy } 200 string /Category resourceforall ] def\n"
    "cats { cvn /c exch def\n"
    "  mark { c /Category findresource pop } stopped cleartomark\n"
    "  /names [] def\n"
    "  mark { [ (*) { dup length string copy } 200 string c resourceforall ] /names exch def } stopped cleartomark\n"
    "  names { cvn /n exch def\n"
    "    mark { n c resourcestatus } stopped cleartomark\n"
    "    mark { n c findresource } stopped cleartomark\n"
    "    mark { n 200 string c /Category findresource begin ResourceFileName end } stopped cleartomark\n"
    "  } forall\n"
    "} forall\n";

EmbeddedFile file(const char* inName, const uint8_t* inData, size_t inSize) {
    const auto theSize = static_cast<uint32_t>(inSize);
    return {inName, inData, theSize, theSize, 0, nullptr};
}

EmbeddedFile text(const char* inName, const char* inText) {
    return file(inName, reinterpret_cast<const uint8_t*>(inText), std::strlen(inText));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PSJobLimits theLimits;
    theLimits.memoryCap = 64 << 20;
    theLimits.timeLimit = std::chrono::milliseconds(100);
    PSContext theContext(theLimits);
    const JobEnvironment::Scope theJob(theContext.environment());
    for (const EmbeddedFile& theFile : {file("resource.map", data, size), text("catimpl.ps", kCatImpl), text("loop.ps", kLoop),
                                        text("define.ps", kDefine), text("fontsets.txt", kFontSets),
                                        file("square.cff", kSquare, sizeof kSquare)})
        theContext.embeddedFiles().add(theFile);
    Interpreter& theInterp = theContext.interpreter();
    theInterp.beginJob();
    theInterp.runString(kJob, -1);
    theContext.takeOutput();
    theInterp.beginJob();
    theInterp.runString("clear cleardictstack 1 2 add pop", -1);
    return 0;
}
