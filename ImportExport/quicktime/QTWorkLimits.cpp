/*
 * Keeps one record per thread, holding each live QTWorkLimits with its deadline and a shared pixel
 * limit, and hands the engine the combined bounds after a deadline, the pixel limit or the set of
 * modules shrinks or changes. The constructor sends nothing, since a new entry has no deadline
 * yet.
 */
#include "ImportExport/quicktime/QTWorkLimits.h"

#include "Utilities/Settings/Settings.h"
#include "Utilities/Threads/Deadline.h"
#include "platform/quicktime/QTEngineLoader.h"

#include <utility>
#include <vector>

namespace {

struct ThreadBoundsState {
    std::vector<std::pair<const QTWorkLimits*, int64_t>> deadlines;  // (module, CLOCK_MONOTONIC ms or 0)
    int64_t maxPixels = 0;
};

ThreadBoundsState& ThreadBounds() {
    static thread_local ThreadBoundsState theLimits;
    return theLimits;
}

// The thread's bounds given to the engine.
void ApplyThreadBounds() {
    const qt::Engine* theEngine = platform::quicktime::LoadedEngine();
    // With no engine loaded the record still keeps the values, and the next call that finds one
    // sends them.
    if (theEngine == nullptr) return;
    const ThreadBoundsState& theLimits = ThreadBounds();
    qt::OperationLimits theBounds{theLimits.maxPixels, 0};
    // Zero means no deadline and is passed over: 0, 900 and 500 give 500.
    for (const auto& [theModule, theDeadline] : theLimits.deadlines)
        if (theDeadline > 0 && (theBounds.deadlineMs == 0 || theDeadline < theBounds.deadlineMs))
            theBounds.deadlineMs = theDeadline;
    theEngine->setOperationLimits(&theBounds);
}

}  // namespace

QTWorkLimits::QTWorkLimits() { ThreadBounds().deadlines.emplace_back(this, 0); }

QTWorkLimits::~QTWorkLimits() {
    ThreadBoundsState& theLimits = ThreadBounds();
    std::erase_if(theLimits.deadlines, [this](const auto& inEntry) { return inEntry.first == this; });
    if (theLimits.deadlines.empty()) theLimits.maxPixels = 0;
    ApplyThreadBounds();
}

void QTWorkLimits::SetDeadline(const Deadline& inDeadline) {
    for (auto& [theModule, theDeadline] : ThreadBounds().deadlines)
        if (theModule == this) theDeadline = inDeadline.MonotonicMs();
    ApplyThreadBounds();
}

void BoundQuickTimePixels() {
    const int64_t theSide = ReadSetting(Setting::MaxSize);
    // A side of 4000 gives 16000000 pixels; zero or less gives 1, because 0 is the value that
    // stands for no limit.
    ThreadBounds().maxPixels = theSide > 0 ? theSide * theSide : 1;
    ApplyThreadBounds();
}
