// GSRenderer: one rendering of a PostScript, EPS or PDF page by the Ghostscript program.
//
// It measures the document (a PDF page's MediaBox and Rotate through the PDF library; PostScript from
// its DSC comments), writes a temporary input file when it must (EPS wrapped in the EPSF inclusion
// procedures), runs Ghostscript once with a time-out and keeps the BMP it wrote until the renderer is
// destroyed. A rotated PDF page is rendered upright at its displayed size, so nobody turns it again.
//
// Life: construct; set page, deadline, resolution, anti-aliasing, pixel limit and ErrorList; Open once
// (the bytes must outlive the renderer); RenderSource once; read the BMP; destroy. One thread.
#pragma once

#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Files/TempFiles.h"
#include "Utilities/Threads/Deadline.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

class PDFDocInfo;
class PSFileInfo;

class GSRenderer {
public:
    GSRenderer();
    ~GSRenderer();
    GSRenderer(const GSRenderer&) = delete;
    GSRenderer& operator=(const GSRenderer&) = delete;

    void SetPage(int32_t inPage) { mPage = inPage; }
    // Ghostscript is ended at the deadline (none: ten minutes after it starts).
    void SetDeadline(const Deadline& inDeadline) { mDeadline = inDeadline; }
    void SetResolution(float inResolution) { mResolution = inResolution; }
    void SetAntialias(bool inAntialias) { mAntialias = inAntialias; }
    // The largest pixel count Ghostscript may be asked for; 0 for no limit.
    void SetMaxPixels(int64_t inPixels) { mMaxPixels = inPixels; }
    void SetErrorList(ErrorList* inErrors) { mErrors = inErrors ? inErrors : &mOwnErrors; }
    ErrorList* GetErrorList() { return mErrors; }

    // Measures the document: a PDF (page clamped to 1 .. page count) or PostScript. inPath is the file the
    // bytes came from, empty for data. False for anything else, and for a second call.
    bool Open(std::span<const uint8_t> inData, const std::string& inPath);
    // Renders into a temporary BMP whose path goes to outPath; false (outPath empty) with the error added.
    bool RenderSource(std::string& outPath);

    // The page in points as displayed (width and height exchanged for a page turned by 90 or 270).
    int32_t GetWidth() const;
    int32_t GetHeight() const;
    int32_t GetRotation() const { return mRotation; }  // 0 .. 359
    bool IsPDF() const { return bool(mPDF); }
    bool IsPostScript() const;
    bool IsEPS() const;

private:
    bool WriteTempInput(std::span<const uint8_t> inSource, std::string& outPath);
    bool Render(const std::string& inInput, std::string& outPath);

    std::unique_ptr<PSFileInfo> mPostScript;
    std::unique_ptr<PDFDocInfo> mPDF;
    ErrorList mOwnErrors;
    ErrorList* mErrors = &mOwnErrors;
    TempFile mOutput;
    std::string mInputPath;
    int32_t mWidth = 0, mHeight = 0;  // points, unrotated
    int32_t mRotation = 0;
    int32_t mPage = 1;
    Deadline mDeadline;
    float mResolution = 72.0f;
    bool mAntialias = false;
    int64_t mMaxPixels = 0;
};

// The text that makes an EPS file a page of its own: the EPSF inclusion procedures and a call of
// BeginEPSF (when inEPS), then a translation of the box's lower-left corner to the origin.
std::string EPSPrologue(bool inEPS, double inLLX, double inLLY);
// "\nEndEPSF\nshowpage\n" for EPS, else nothing.
std::string EPSEpilogue(bool inEPS);
