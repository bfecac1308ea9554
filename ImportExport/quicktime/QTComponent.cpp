#include "ImportExport/quicktime/QTComponent.h"

#include "ImportExport/quicktime/QTLookup.h"
#include "platform/quicktime/QTEngineLoader.h"
#include "platform/quicktime/QTErrors.h"

namespace {

// The version the engine answers (major, minor), read once a process.
struct QTEngineVersionNumbers {
    int32_t major = 0, minor = 0;
};

QTEngineVersionNumbers QTEngineVersion() {
    static const QTEngineVersionNumbers theVersion = [] {
        QTEngineVersionNumbers theAnswer;
        const qt::Engine* theQT = QTEngine();
        int32_t theValue = 0;
        if (theQT && theQT->systemQuery(qt::kVersionSelector, &theValue) == qt::kNoErr) {
            theAnswer.major = (theValue >> 24) & 0xFF;
            theAnswer.minor = (theValue >> 20) & 0x0F;
        }
        return theAnswer;
    }();
    return theVersion;
}

}  // namespace

QTComponent::QTComponent() : mQT(QTEngine()) {
    if (!mQT) osErr = platform::quicktime::kEngineNotInstalled;
}

bool QTComponent::IsQuickTime5OrLater() { return QTEngineVersion().major > 4; }

bool QTComponent::IsQuickTime60() { return 10 * QTEngineVersion().major + QTEngineVersion().minor == 60; }
