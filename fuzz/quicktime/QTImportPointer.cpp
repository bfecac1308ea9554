// The importer road of a 'ptr ' record over bytes the caller keeps: byte 0 chooses the importer, the
// rest is its data, read in place (AddressSanitizer sees any read past it).
#include "fuzz/quicktime/ImportRoad.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
    if (inSize < 1) return 0;
    qtfuzz::Bound();
    const qt::Engine& QT = qtfuzz::QT();
    const std::vector<uint8_t> theBytes(inData + 1, inData + inSize);  // exactly sized
    qt::Handle theRecord = QT.newHandle(sizeof(qt::PointerRecord));
    const qt::PointerRecord theValue{theBytes.data(), theBytes.size()};
    std::memcpy(QT.lockHandle(theRecord), &theValue, sizeof theValue);
    QT.unlockHandle(theRecord);
    qt::Instance theImporter = qtfuzz::ImporterByChoice(inData[0]);
    if (QT.importerSetDataReference(theImporter, theRecord, qt::kPointerDataRef) == 0) qtfuzz::Exercise(theImporter);
    QT.closeComponent(theImporter);
    QT.disposeHandle(theRecord);
    return 0;
}
