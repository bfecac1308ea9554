// The movie reader over bytes in memory: the containers and decoders of the allow-lists, a frame at
// the start and one later, drawn into a small world.
#include "fuzz/quicktime/ImportRoad.h"
#include "platform/quicktime/engine/MovieReader.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
    qtfuzz::Bound();
    const std::vector<uint8_t> theBytes(inData, inData + inSize);
    std::unique_ptr<qt::engine::MovieReader> theReader;
    if (qt::engine::MovieReader::OpenBytes(theBytes.data(), theBytes.size(), theReader) != 0) return 0;
    qt::engine::MovieFrame theFrame;
    theReader->FrameAt(0.0, theFrame);
    theReader->FrameAt(theReader->Duration() / 2, theFrame);
    return 0;
}
