/*
 * Adds a memory column to the timing log and leaves out canvases that ended too quickly. GetHeader
 * and FormatLine each append one field behind a tab and must stay in step.
 */
#include "Utilities/Errors/CanvasTimingLog.h"

#include "Utilities/Settings/Settings.h"

#include <cinttypes>
#include <cstdio>

void CanvasTimingLog::Finish() {
    ReadStopCount();
    if (ReadSetting(Setting::LogOperations) == 0) return;
    if (GetDuration() >= ReadSetting(Setting::MaxOperationTime)) TimingLog::Finish();
}

std::string CanvasTimingLog::GetHeader() const { return TimingLog::GetHeader() + "\tMemory(KB)"; }

std::string CanvasTimingLog::FormatLine() {
    char theMemory[16];
    // The shift divides by 1024 and drops the rest: 2047 bytes show as 1.
    snprintf(theMemory, sizeof theMemory, "\t%" PRId32, static_cast<int32_t>(mPeakMemory >> 10));
    return TimingLog::FormatLine() + theMemory;
}

std::string CanvasTimingLog::GetFileName() const { return "Canvas.log"; }

void CanvasTimingLog::NoteMemory(uint32_t inBytes) {
    if (inBytes > mPeakMemory) mPeakMemory = inBytes;
}
