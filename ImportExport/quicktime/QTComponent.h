// QTComponent: the first base of every QuickTime module. It keeps the engine error (osErr) and the
// Windows error (winErr) of the step that failed; once either is set, every later step of the object
// answers it at once and does nothing. Modules are made only while QuickTime is available; each holds the
// engine's table for its life. One thread.
#pragma once

#include "ImportExport/DecodeStatus.h"
#include "ImportExport/quicktime/QTWorkLimits.h"
#include "Utilities/Geometry/AffineMatrix.h"
#include "Utilities/Geometry/IntRect.h"
#include "platform/quicktime/QTEngine.h"

#include <cstdint>

// Added to a graphics mode when "dither" is off.
constexpr int32_t kQTModeNoDither = 0x40;

// The library's rectangles and matrices in the engine's forms, and back.
qt::QDRect ToQDRect(const IntRect& inRect);
IntRect FromQDRect(const qt::QDRect& inRect);
qt::Matrix ToQTMatrix(const AffineMatrix& inMatrix);

class Deadline;
class ErrorList;

// What a decoder whose module failed with the engine code answers: Refused, with the code in the list (may
// be null), when the module's work ran past the call's time-out, so that no other module starts on the
// call; Failed otherwise.
DecodeStatus FailedDecoderStatus(int32_t inQTError, ErrorList* ioErrors);

class QTComponent {
public:
    QTComponent();
    // Ends the module's bounds on this thread (QTWorkLimits.h): the deadline LimitWork set, and the pixel
    // limit the opens set once no other module lives on the thread.
    virtual ~QTComponent();
    QTComponent(const QTComponent&) = delete;
    QTComponent& operator=(const QTComponent&) = delete;

    int32_t GetQTErrorCode() const { return osErr; }
    int32_t GetWinErrorCode() const { return winErr; }
    bool HasError() const { return osErr != 0 || winErr != 0; }
    bool HasEngine() const { return mQT != nullptr; }
    // After an error: why a bound of the engine (a size, the tracks, an index, a header) refused the
    // picture or movie, a sentence; null when none did.
    const char* EngineRefusal() const {
        return HasError() && mQT != nullptr && mQT->refusal != nullptr ? mQT->refusal() : nullptr;
    }

    // Ends the engine's decoding on this thread at the call's deadline (none: no time-out) until the
    // module is destroyed; pictures and frames are bounded by MaxSize whenever the module opens them.
    void LimitWork(const Deadline& inDeadline);

protected:
    // The engine; its absence is recorded as the error kEngineNotInstalled at construction.
    const qt::Engine& QT() const { return *mQT; }

    int32_t osErr = 0;
    int32_t winErr = 0;

private:
    const qt::Engine* mQT;
    QTWorkLimits mLimits;
};
