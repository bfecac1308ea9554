// The timing record of one canvas object: "Canvas.log", with the peak memory the canvas used.
// Written when the canvas ends, only when the setting LogOperations is on and the canvas lived at least
// MaxOperationTime milliseconds.
#pragma once

#include "Utilities/Errors/TimingLog.h"

class CanvasTimingLog : public TimingLog {
public:
    void Finish() override;
    std::string GetHeader() const override;
    std::string FormatLine() override;  // ... + "\t%ld": peak memory in KB
    std::string GetFileName() const override;

    // Keeps the largest figure given, in bytes.
    virtual void NoteMemory(uint32_t inBytes);

private:
    uint32_t mPeakMemory = 0;
};
