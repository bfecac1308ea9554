// The information modules of PostScript and EPS files, which measure without running anything:
// GSGraphicInfo (the Ghostscript road's DSC header: "PostScript" or "EPSF", the page in points at the
// resolution %ImageData implies) and EPSFGraphicInfo (the preview road: "EPSF" with the bounding box
// at 72 dpi). Each adds one record of depth 32, or leaves the name empty for anything else. One thread.
#pragma once

#include "ImportExport/GraphicInfo.h"

#include <cstdint>
#include <span>

class PostScriptGraphicInfo : public GraphicInfo {
public:
    void SetFile(const char* inPath) override;
    void SetData(const void* inData, int32_t inLength, const char* inType) override;
    const char* GetFormatName() override { return mName; }

protected:
    virtual void Parse(std::span<const uint8_t> inBytes) = 0;
    void Add(const char* inName, double inResolution, const IntRect& inRect);

private:
    const char* mName = "";
};

class GSGraphicInfo : public PostScriptGraphicInfo {
protected:
    void Parse(std::span<const uint8_t> inBytes) override;
};

class EPSFGraphicInfo : public PostScriptGraphicInfo {
protected:
    void Parse(std::span<const uint8_t> inBytes) override;
};
