#include "ImportExport/quicktime/QTComponent.h"

#include "Graphics/QuickTimeAvailability.h"
#include "Graphics/QuickTimeValues.h"
#include "ImportExport/quicktime/QTLookup.h"
#include "platform/quicktime/QTEngineLoader.h"

#include <algorithm>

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
    if (!mQT) return;
    if (mLimited) SetQuickTimeLimits(0);
    // The bounds the module's opens gave the engine end with it: the thread's later work (a bitmap's
    // graphics world) is not held to the picture limit of a draw.
    const qt::OperationLimits theNone;
    mQT->setOperationLimits(&theNone);
}

void QTComponent::LimitWork(double inTimeoutSeconds) {
    if (!mQT) return;
    SetQuickTimeLimits(inTimeoutSeconds > 0 ? int32_t(std::min(inTimeoutSeconds * 1000.0, double(INT32_MAX))) : 0);
    mLimited = true;
}
