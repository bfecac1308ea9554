// PSPDFDecoder: the decoder of module "APS" that renders one page of a PostScript, EPS or PDF document
// with the system's own interpreter library and delivers it as 8-bit RGB rows with alpha. It drives the
// interpreter only through the exported context (QuennPSContext): a context over the document bytes,
// the built-in resource files, the document and page information, the raster device, the page, then
// the rows. Information modules use it too: information-only, it reads page size, resolution, rotation
// and colour model without rendering.
//
// Life: built, opened once (the context lives from a successful open until the decoder is destroyed,
// and reads the document bytes in place, so they must outlive the decoder: OpenFile's own source keeps
// them), loaded, optionally sized, rendered at most once per page, destroyed. Rows handed downstream are
// the interpreter's own, valid until the next call on the context. One thread at a time; decoders on
// different threads work at once (each context is its own interpreter).
#pragma once

#include "ImportExport/ImageDecoder.h"
#include "Utilities/Threads/Deadline.h"

#include <cstdint>
#include <memory>
#include <string>

class QuennPSContext;
class RenderDeadline;

class PSPDFDecoder : public ImageDecoder {
public:
    // mPSFlags bits.
    static constexpr int32_t kTypedPostScript = 1;  // the type text named PostScript
    static constexpr int32_t kPageInfoRead = 2;
    static constexpr int32_t kJobPageMeasured = 4;  // MeasureJobPage ran

    PSPDFDecoder(ErrorList* inErrors, Params* inParams, InfoOnly inInfoOnly);
    // Destroys the context under gProcessLock.
    ~PSPDFDecoder() override;

    // Renders (RenderPage); Continue when the page was rendered. Sends nothing downstream.
    RowFlow Begin(int inWidth, int inFirstRow, int inLastRow) override;
    // Copies the rendered row for ioRow's y (top row 0) into ioRow; Stop when the interpreter has none.
    RowFlow FillRowClr8(ScanAlClr8& ioRow) override;
    // Renders, then passes the interpreter's rows downstream top first, without copying them.
    RowFlow drawdownstream() override;

    // The measuring of an information-only decoder ends there too (within its own short budget).
    void SetDeadline(const Deadline& inDeadline) override { mSearchDeadline = inDeadline; }
    // The file's folder becomes the working folder of the job; the bytes are read by an own source.
    DecodeStatus OpenFile(const char* inPath) override;
    DecodeStatus OpenFileBytes(const char* inData, int32_t inLength, const char* inPath) override;
    // Creates the context over the bytes. inType ("pdf", "ps", their MIME types, or a path whose
    // extension is pdf or ps) fixes the kind; anything else is left to the interpreter's detection.
    // Failed, with the interpreter's text, when it cannot read the document; Failed without a text
    // when the setting APSImport is 0 (unless information-only).
    DecodeStatus OpenData(const char* inData, int32_t inLength, const char* inType) override;
    // Renders at inSize (a missing side keeps the aspect); 0 and nothing changed for a 0 x 0 size.
    int SetTargetSize(IntSize inSize) override;
    // ReadPageInfo of the "image" page (page 1 without Params).
    DecodeStatus Load(int32_t inArgument) override;
    int CanDraw() override { return 1; }
    DecoderType GetType() override { return DecoderType::kAPS; }
    // Reads page inPage + 1 again, information-only, into the record.
    int GetInfo(ImageInfo* outInfo, int32_t inPage) override;

    // Document and page information: page count, box, rotation, colour model, resolution and size. Read
    // once; information-only decoders read every time. Refused, with "Image N not available", for a page
    // number below 1 or above the page count the document states.
    DecodeStatus ReadPageInfo(int32_t inPage);
    // mRect and mCropRect from the page box at mResX x mResY.
    void SetPixelSize();
    // The resolution that fits the page to the size the Params ask for.
    void SetScale();
    // Sets the device up and renders the requested page once; true when it was rendered.
    bool RenderPage();

private:
    struct ContextDeleter {
        void operator()(QuennPSContext* inContext) const;
    };

    // The interpreter's message callback: every message goes to the debugger output.
    static int NoteMessage(void* inDecoder, const char* inMessage);
    void EndContext();
    // The page size a PostScript job asks for (QuennPSContext::measureJobPage), found once a document
    // for drawing and for the size alone alike, within the call's time-out.
    void MeasureJobPage();
    // Starts the call's time-out unless it runs already (from the measuring of the page to the last row).
    void StartDeadline();
    // The time-out's error code, and the errors of a row the interpreter could not give.
    void ReportTimeout();
    RowFlow RowFailed();
    // After the last row: a page drawn from encrypted data that did not decrypt whole (the context's
    // status, which bands painted while the rows were read count in) fails with the interpreter's reason.
    RowFlow LastRowRead();
    DecodeStatus OpenPath(const char* inData, int32_t inLength, const char* inPath);

    Deadline mSearchDeadline;  // of the call an information search serves, when it serves one
    std::string mWorkingDir;  // the folder the job's relative file names are found in
    double mPageBox[4] = {0.0, 0.0, 0.0, 0.0};  // x0, y0, x1, y1 in inches
    std::unique_ptr<QuennPSContext, ContextDeleter> mContext;
    // Ends the rendering of the page at the call's time-out, the run that measures the page and the rows
    // included; goes before the context.
    std::unique_ptr<RenderDeadline> mDeadline;
    int32_t mRenderedPage = -1;
    int32_t mRequestedPage = -1;
    int32_t mPSFlags = 0;
    bool mRendered = false;           // the last rendering (of mRenderedPage) succeeded
    bool mResourcesGiven = false;     // the embedded resource files are linked into the context
};

// Whether the decoder may be made: always information-only, else when APSImport is on.
bool APSDecoderEnabled(InfoOnly inInfoOnly);
