/*
 * Converts rectangles and matrices between the library's and the engine's forms, and gives the
 * modules their shared start: the engine's table, the first error and the work limits.
 */
#include "ImportExport/quicktime/QTComponent.h"

#include "Graphics/QuickTimeAvailability.h"
#include "Graphics/QuickTimeValues.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Errors/QuickTimeErrors.h"
#include "Utilities/Threads/Deadline.h"
#include "platform/quicktime/QTEngineLoader.h"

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

DecodeStatus FailedDecoderStatus(int32_t inQTError, ErrorList* ioErrors) {
    // Only the time-out is written to the list; other engine codes leave it untouched.
    if (inQTError != kQTTimedOutError) return DecodeStatus::Failed;
    if (ioErrors != nullptr) ioErrors->mQTError = inQTError;
    return DecodeStatus::Refused;
}

QTComponent::QTComponent() : mQT(QuickTimeEngine()) {
    // Recorded as an ordinary error, so a HasError test also keeps later steps from using the null
    // table through QT().
    if (!mQT) osErr = platform::quicktime::kEngineNotInstalled;
}

QTComponent::~QTComponent() = default;

void QTComponent::LimitWork(const Deadline& inDeadline) {
    if (!mQT) return;
    mLimits.SetDeadline(inDeadline);
}
