// ScanFilter: one stage of the chain along which pictures travel as rows of pixels.
//
// Decoders are sources, the colour, depth and subsampling filters are middle stages, Bitmap and the
// writers are sinks (Bitmap is also a source). A stage knows only its downstream stage, which it does
// not own: the owner builds the stages, links them source to sink with SetDownstream and destroys them.
// Rows are pushed one call per row; every operation answers RowFlow::Continue to go on or
// RowFlow::Stop to stop, and a Stop travels back up the chain unchanged. A stage never takes ownership of a row it is handed. Each
// default passes its call on to the downstream stage, so a stage overrides only the row kinds it
// handles. A chain is built, run and destroyed by one thread; stages carry no locks.
//
// The push protocol of a source: Begin(width, 0, height - 1) on the next stage, then for each row y
// from the top, a row with y, first column 0 and last column width - 1 to PutRowClr8 (or
// PutRowClrBW / PutRowClr16); the first Stop ends the run. A stage that changes the picture's size
// announces the new size in its own Begin.
//
// The pull protocol: a stage that pulls its rows (FillRowClr8) takes them from its source stage, a link
// of its own (SetSource), so it may push what it makes to a downstream stage as well.
#pragma once

class ScanAlClrBW;
class ScanAlClr8;
class ScanAlClr16;

// A stage's answer: take the next row, or end the run.
enum class RowFlow { Continue, Stop };

constexpr RowFlow ContinueIf(bool inGoOn) { return inGoOn ? RowFlow::Continue : RowFlow::Stop; }

class ScanFilter {
public:
    explicit ScanFilter(ScanFilter* inDownstream = nullptr) : mDownstream(inDownstream) {}
    virtual ~ScanFilter() = default;
    ScanFilter(const ScanFilter&) = delete;
    ScanFilter& operator=(const ScanFilter&) = delete;

    void SetDownstream(ScanFilter* inNext) { mDownstream = inNext; }
    ScanFilter* GetDownstream() const { return mDownstream; }
    // The stage rows are pulled from; borrowed, like the downstream stage.
    void SetSource(ScanFilter* inSource) { mSource = inSource; }
    ScanFilter* GetSource() const { return mSource; }

    // Announces rows of inWidth pixels numbered inFirstRow..inLastRow. Answers Continue at the chain's end.
    virtual RowFlow Begin(int inWidth, int inFirstRow, int inLastRow);
    // The pull side: fills the row whose y the caller has set; by default from the source stage (Stop
    // without one).
    virtual RowFlow FillRowClr8(ScanAlClr8& ioRow);
    virtual RowFlow PutRowClrBW(ScanAlClrBW* inRow);
    virtual RowFlow PutRowClr8(ScanAlClr8* inRow);
    virtual RowFlow PutRowClr16(ScanAlClr16* inRow);
    // The push side of a source: pushes the whole picture downstream; Continue after the last row.
    virtual RowFlow drawdownstream();

private:
    ScanFilter* mDownstream;
    ScanFilter* mSource = nullptr;
};
