// A stand-in media engine for the availability tests: it starts, stops and answers the version that
// MV_FAKE_QT_VERSION names (hexadecimal, as the version query gives it); it serves nothing else.
#include "platform/quicktime/QTEngine.h"

#include <cstdlib>

namespace {

qt::OSErr Start() { return 0; }
void Stop() {}

qt::OSErr Version(qt::FourCC, int32_t* outAnswer) {
    const char* theText = std::getenv("MV_FAKE_QT_VERSION");
    *outAnswer = theText == nullptr ? 0 : int32_t(std::strtoul(theText, nullptr, 16));
    return 0;
}

qt::Engine MakeTable() {
    qt::Engine theTable{};
    theTable.size = sizeof(qt::Engine);
    theTable.interfaceVersion = qt::kEngineInterfaceVersion;
    theTable.startClient = Start;
    theTable.stopClient = Stop;
    theTable.enterMovies = Start;
    theTable.exitMovies = Stop;
    theTable.systemQuery = Version;
    return theTable;
}

const qt::Engine kTable = MakeTable();

}  // namespace

extern "C" __attribute__((visibility("default"))) const qt::Engine* MVQuickTimeEngine(uint32_t inVersion) {
    return inVersion == qt::kEngineInterfaceVersion ? &kTable : nullptr;
}
