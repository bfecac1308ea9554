// The importer road of bytes copied into a handle: byte 0 chooses the importer, the rest is its data.
#include "fuzz/quicktime/ImportRoad.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
    if (inSize < 1) return 0;
    qtfuzz::Bound();
    const qt::Engine& QT = qtfuzz::QT();
    qt::Handle theData = QT.newHandle(int64_t(inSize - 1));
    if (theData == nullptr) return 0;
    if (inSize > 1) std::memcpy(QT.lockHandle(theData), inData + 1, inSize - 1);
    QT.unlockHandle(theData);
    qt::Instance theImporter = qtfuzz::ImporterByChoice(inData[0]);
    if (QT.importerSetDataHandle(theImporter, theData) == 0) qtfuzz::Exercise(theImporter);
    QT.closeComponent(theImporter);
    QT.disposeHandle(theData);
    return 0;
}
