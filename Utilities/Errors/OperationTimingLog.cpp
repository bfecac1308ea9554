/*
 * Extends the base timing record with a type, a canvas ID and a path, and can write it to two
 * files. Finish sets mSaveLine before each base Finish, which reaches the overrides here through
 * virtual calls, so the flag picks the file name.
 */
#include "Utilities/Errors/OperationTimingLog.h"

#include "Utilities/Settings/Settings.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kMaxField = 255;

}  // namespace

void OperationTimingLog::Finish() {
    // The threshold test needs a current duration; FormatLine reads the counter again, so the
    // logged figure can be slightly larger.
    ReadStopCount();
    if (ReadSetting(Setting::LogOperations) != 0 && GetDuration() >= ReadSetting(Setting::MaxOperationTime)) {
        mSaveLine = false;
        TimingLog::Finish();
    }
    if (!mPath.empty()) {
        mSaveLine = true;
        TimingLog::Finish();
    }
}

std::string OperationTimingLog::GetHeader() const { return TimingLog::GetHeader() + "\tType\tCanvasID\tPath"; }

std::string OperationTimingLog::FormatLine() {
    char theCanvasID[16];
    snprintf(theCanvasID, sizeof theCanvasID, "%" PRIx32, mCanvasID);
    return TimingLog::FormatLine() + "\t" + mType + "\t" + theCanvasID + "\t" + mPath;
}

std::string OperationTimingLog::GetFileName() const { return mSaveLine ? "SaveAs.log" : "Operation.log"; }

void OperationTimingLog::SetType(const char* inType) {
    try {
        mType = LogFieldText(inType, kMaxField);
    } catch (...) {
    }
}

void OperationTimingLog::SetCanvasID(uint32_t inID) { mCanvasID = inID; }

void OperationTimingLog::SetPath(const char* inPath) {
    // Ignored rather than cut, since a shortened path would name another file.
    if (!inPath || strlen(inPath) > kMaxField) return;
    try {
        mPath = LogFieldText(inPath, kMaxField);
    } catch (...) {
    }
}
