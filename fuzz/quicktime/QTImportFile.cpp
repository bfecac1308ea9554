// The importer road of a file reference: the bytes written to a file, the importer chosen by the
// engine from them (and the name's extension, picked by byte 0).
#include "fuzz/quicktime/ImportRoad.h"

#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
    if (inSize < 1) return 0;
    qtfuzz::Bound();
    const qt::Engine& QT = qtfuzz::QT();
    static const char* const kExtensions[] = {"bmp", "gif", "jpg", "png", "tif", "tga", "sgi", "jp2", "psd", "bin", "pct"};
    const std::string thePath = "/tmp/mvqt-fuzz-" + std::to_string(getpid()) + "." + kExtensions[inData[0] % 11];
    if (FILE* theFile = std::fopen(thePath.c_str(), "wb")) {
        std::fwrite(inData + 1, 1, inSize - 1, theFile);
        std::fclose(theFile);
    }
    qt::FileRef theRef = nullptr;
    if (QT.fileRefFromPath(thePath.c_str(), &theRef) == 0) {
        qt::Instance theImporter = nullptr;
        if (QT.importerForFile(theRef, &theImporter) == 0) {
            qtfuzz::Exercise(theImporter);
            QT.closeComponent(theImporter);
        }
    }
    QT.disposeFileRef(theRef);
    unlink(thePath.c_str());
    return 0;
}
