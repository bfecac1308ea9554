// The timing record of one canvas operation: an "Operation.log" line when the setting LogOperations is
// on and the operation took at least MaxOperationTime milliseconds, and a "SaveAs.log" line whenever it
// saved to a path, whatever LogOperations says.
#pragma once

#include "Utilities/Errors/TimingLog.h"

class OperationTimingLog : public TimingLog {
public:
    void Finish() override;
    std::string GetHeader() const override;
    std::string FormatLine() override;  // ... + "\t%s\t%lx\t%s": type, canvas ID, path
    // "SaveAs.log" while the save line is written, else "Operation.log".
    std::string GetFileName() const override;

    // The operation's name, at most 255 bytes.
    virtual void SetType(const char* inType);
    virtual void SetCanvasID(uint32_t inID);
    // The saved file's path; a path longer than 255 bytes is ignored.
    virtual void SetPath(const char* inPath);

private:
    std::string mType;
    uint32_t mCanvasID = 0;
    std::string mPath;
    bool mSaveLine = false;
};
