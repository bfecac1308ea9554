#include "ImportExport/quicktime/QTComponent.h"

#include "ImportExport/quicktime/QTLookup.h"
#include "platform/quicktime/QTEngineLoader.h"
#include "platform/quicktime/QTErrors.h"
#include "Utilities/Settings/Settings.h"

#include <time.h>

#include <algorithm>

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

constexpr double kQTDefaultTimeout = 45.0;  // seconds, the "timeout" parameter's default

int64_t QTNowMilliseconds() {
    timespec theNow{};
    clock_gettime(CLOCK_MONOTONIC, &theNow);
    return int64_t(theNow.tv_sec) * 1000 + theNow.tv_nsec / 1000000;
}

}  // namespace

QTComponent::QTComponent() : mQT(QTEngine()) {
    if (!mQT) osErr = platform::quicktime::kEngineNotInstalled;
}

QTComponent::~QTComponent() {
    if (!mLimited || !mQT) return;
    const qt::OperationLimits theNone;
    mQT->setOperationLimits(&theNone);
}

void QTComponent::LimitWork(int64_t inMaxPixels, double inTimeoutSeconds) {
    if (!mQT) return;
    qt::OperationLimits theLimits;
    theLimits.maxPixels = std::max<int64_t>(inMaxPixels, 1);
    if (inTimeoutSeconds > 0) theLimits.deadlineMs = QTNowMilliseconds() + int64_t(std::min(inTimeoutSeconds, 1e9) * 1000.0);
    mQT->setOperationLimits(&theLimits);
    mLimited = true;
}

void QTComponent::LimitWorkBySettings() {
    const int64_t theSide = ReadSetting(Setting::MaxSize);
    LimitWork(theSide * theSide, kQTDefaultTimeout);
}

bool QTComponent::IsQuickTime5OrLater() { return QTEngineVersion().major > 4; }

bool QTComponent::IsQuickTime60() { return 10 * QTEngineVersion().major + QTEngineVersion().minor == 60; }
