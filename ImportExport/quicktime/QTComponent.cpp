#include "ImportExport/quicktime/QTComponent.h"

#include "Graphics/QuickTimeAvailability.h"
#include "Graphics/QuickTimeValues.h"
#include "platform/quicktime/QTEngineLoader.h"
#include "platform/quicktime/QTErrors.h"
#include "Utilities/Settings/Settings.h"

#include <time.h>

#include <algorithm>

namespace {

constexpr double kQTDefaultTimeout = 45.0;  // seconds, the "timeout" parameter's default

int64_t QTNowMilliseconds() {
    timespec theNow{};
    clock_gettime(CLOCK_MONOTONIC, &theNow);
    return int64_t(theNow.tv_sec) * 1000 + theNow.tv_nsec / 1000000;
}

}  // namespace

qt::QDRect ToQDRect(const IntRect& inRect) { return RectToQDRect({inRect.left, inRect.top, inRect.right, inRect.bottom}); }

IntRect FromQDRect(const qt::QDRect& inRect) {
    platform::gdi::RECT theRect;
    QDRectToRect(&theRect, &inRect);
    return {theRect.left, theRect.top, theRect.right, theRect.bottom};
}

qt::Matrix ToQTMatrix(const AffineMatrix& inMatrix) {
    qt::Matrix theMatrix;
    MatrixToQTMatrix(inMatrix, &theMatrix);
    return theMatrix;
}

QTComponent::QTComponent() : mQT(QuickTimeEngine()) {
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


