/*
 * Turns PDF or PostScript bytes into a BMP file by running Ghostscript. Open tells the two kinds
 * apart and records page, size and rotation; RenderSource then picks the original file or a
 * temporary copy made by WriteTempInput, and both ways end in Render, which checks the pixel
 * limit, builds the command and runs it. Callers set the page before Open and the error list
 * before RenderSource, which judges success by that list. The BMP belongs to the renderer, so it
 * has to be read while the renderer lives.
 */
#include "ImportExport/ghostscript/GSRenderer.h"

#include "ImportExport/eps/PSFileInfo.h"
#include "ImportExport/ghostscript/GhostscriptCommand.h"
#include "PDFLib/Objects/PDFPage.h"
#include "PDFLib/PDFRect.h"
#include "PDFLib/PDFDocInfo.h"
#include "Utilities/Files/FileHandle.h"
#include "Utilities/Text/CLocaleFormat.h"
#include "Utilities/Settings/Settings.h"
#include "platform/kernel/Win32Error.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <fcntl.h>

namespace {

// Written over the first 8 bytes of a copied PDF. The replacement has the same length as what it
// replaces, so the byte offsets in the cross-reference table still hold.
constexpr char kPDFHeader[] = "%PDF-1.3";
constexpr size_t kPDFHeaderLength = sizeof kPDFHeader - 1;
constexpr size_t kMaxErrorLines = 3;

// The inclusion procedures of the published EPSF recommendations, under names of our own.
constexpr char kEPSProcedures[] =
    "/BeginEPSF { % def\n"
    "  /mv5statesave save def % keep the state\n"
    "  /mv5dictcount countdictstack def % keep the dictionary stack depth\n"
    "  /mv5opcount count 1 sub def % and the operand stack depth\n"
    "  userdict begin % the EPS file's own definitions land here\n"
    "  /showpage { } def % the page is shown after the file\n"
    "  0 setgray 0 setlinecap 1 setlinewidth 0 setlinejoin\n"
    "  10 setmiterlimit [ ] 0 setdash newpath % default graphics state\n"
    "  /languagelevel where % level 2: defaults of its own\n"
    "  { pop languagelevel 1 ne { false setstrokeadjust false setoverprint } if } if\n"
    "} bind def\n"
    "/EndEPSF { % def\n"
    "  count mv5opcount sub { pop } repeat % operands the file left\n"
    "  countdictstack mv5dictcount sub { end } repeat % dictionaries the file left\n"
    "  mv5statesave restore % back to the state before\n"
    "} bind def\n"
    "BeginEPSF\n";

// One write may take only part of the data, so the loop goes on from where it stopped and repeats
// a call that a signal interrupted. A length of 0 succeeds without writing, which the empty
// epilogue of plain PostScript relies on.
bool WriteAll(int inFile, const void* inData, size_t inLength) {
    const auto* theBytes = static_cast<const uint8_t*>(inData);
    while (inLength > 0) {
        const ssize_t theCount = write(inFile, theBytes, inLength);
        if (theCount < 0 && errno == EINTR) continue;
        if (theCount <= 0) return false;
        theBytes += theCount, inLength -= size_t(theCount);
    }
    return true;
}

// The first lines of Ghostscript's error output, as context for the error.
void AddErrorLines(ErrorList& ioErrors, const std::string& inText) {
    // Empty lines are not added but count towards the three: "A", "", "B", "C" yields A and B.
    size_t theStart = 0;
    for (size_t theLines = 0; theLines < kMaxErrorLines && theStart < inText.size(); ++theLines) {
        size_t theEnd = inText.find('\n', theStart);
        if (theEnd == std::string::npos) theEnd = inText.size();
        const std::string theLine = inText.substr(theStart, theEnd - theStart);
        if (!theLine.empty()) ioErrors.AddString(theLine.c_str());
        theStart = theEnd + 1;
    }
}


// |inLength| truncated to whole points, 0 for what is not a number.
int32_t WholePoints(double inLength) {
    // The absolute value lets a box with swapped corners still give a positive length, and the cap
    // keeps the cast in range: -612.9 becomes 612.
    const double theLength = std::fabs(inLength);
    return std::isfinite(theLength) ? int32_t(std::min(theLength, double(INT32_MAX))) : 0;
}

}  // namespace

std::string EPSPrologue(bool inEPS, double inLLX, double inLLY) {
    // Moves the lower left corner of the bounding box to the origin: a corner at 100, 50 gives
    // "-100.000000 -50.000000 translate". The C locale matters because PostScript does not read a
    // decimal comma.
    return (inEPS ? kEPSProcedures : "") + FormatCLocaleText("%f %f translate\n", -inLLX, -inLLY);
}

// BeginEPSF makes the file's own showpage do nothing, so the page is shown here, after EndEPSF has
// restored the real operator. The leading newline separates this from a file that ends without
// one.
std::string EPSEpilogue(bool inEPS) { return inEPS ? "\nEndEPSF\nshowpage\n" : ""; }

GSRenderer::GSRenderer() = default;

GSRenderer::~GSRenderer() = default;

// Rotations of 90 and 270 both leave 90 here and swap the sides: a 612 x 792 page turned by 90 is
// 792 wide and 612 high.
int32_t GSRenderer::GetWidth() const { return mRotation % 180 == 90 ? mHeight : mWidth; }

int32_t GSRenderer::GetHeight() const { return mRotation % 180 == 90 ? mWidth : mHeight; }

bool GSRenderer::IsPostScript() const { return mPostScript && mPostScript->IsPostScript(); }

bool GSRenderer::IsEPS() const { return mPostScript && mPostScript->IsEPS(); }

bool GSRenderer::Open(std::span<const uint8_t> inData, const std::string& inPath) {
    mInputPath = inPath;
    // A renderer takes one document in its life; a second Open fails and leaves the first in
    // place.
    if (mPDF || mPostScript) return false;
    if (PDFDocInfo* theDocument = OpenPDFDocument(inData.data(), inData.size())) {
        mPDF.reset(theDocument);
        // Out-of-range pages are pulled in: of 5 pages, 0 becomes 1 and 9 becomes 5.
        mPage = std::max(1, std::min(mPage, mPDF->GetPageCount()));
        if (PDFPage* thePage = mPDF->GetPage(mPage)) {
            PDFRect theBox;
            if (thePage->GetMediaBox(theBox)) {
                mWidth = WholePoints(theBox.x2 - theBox.x1);
                mHeight = WholePoints(theBox.y2 - theBox.y1);
            }
            // Brings negative angles into 0 to 359, as GetWidth and GetHeight expect: -90 becomes
            // 270.
            mRotation = (thePage->GetRotate() % 360 + 360) % 360;
        }
        return true;
    }
    mPostScript = std::make_unique<PSFileInfo>(inData);
    if (!mPostScript->IsPostScript()) {
        mPostScript.reset();
        return false;
    }
    mPage = 0;
    mWidth = int32_t(std::min<uint32_t>(mPostScript->Header().width, INT32_MAX));
    mHeight = int32_t(std::min<uint32_t>(mPostScript->Header().height, INT32_MAX));
    mRotation = 0;
    return true;
}

bool GSRenderer::RenderSource(std::string& outPath) {
    outPath.clear();
    if (mPDF) {
        // Ghostscript may read the original only when its path is known and the document was
        // opened without junk; otherwise it gets a copy of the source data with a fresh header.
        if (!mInputPath.empty() && !mPDF->HadJunk())
            Render(mInputPath, outPath);
        else
            WriteTempInput({mPDF->GetSourceData(), mPDF->GetSourceLength()}, outPath);
    } else if (mPostScript) {
        WriteTempInput(mPostScript->Sections().postScript, outPath);
    }
    // The path is handed over before it is cleared, so the file of a failed run is removed as
    // well. The results of the calls above are not looked at: an error in the list, even an
    // earlier one, means failure.
    mOutput.SetPath(outPath);  // deleted with the renderer, written or not
    if (mErrors->HasErrors()) outPath.clear();
    return !outPath.empty();
}

bool GSRenderer::WriteTempInput(std::span<const uint8_t> inSource, std::string& outPath) {
    outPath.clear();
    FileHandle theFile;
    std::string theInput;
    // The file has to outlast its handle, since it is closed below before Ghostscript opens it by
    // name; theInputFile holds the path until this method returns, after the run.
    if (!CreateTempFile(DeleteOnClose::No, "ps", theFile, theInput)) {
        mErrors->AddError("Unable to create temporary output file.");
        mErrors->mWinError = GetLastError();
        return false;
    }
    const TempFile theInputFile(theInput);
    bool theWritten = true;
    if (mPDF) {
        // A source of 8 bytes or fewer has nothing after the header, and the subtraction must not
        // wrap below zero.
        const size_t theRest = inSource.size() > kPDFHeaderLength ? inSource.size() - kPDFHeaderLength : 0;
        theWritten = WriteAll(theFile.Get(), kPDFHeader, kPDFHeaderLength) &&
                     WriteAll(theFile.Get(), inSource.data() + kPDFHeaderLength, theRest);
    } else {
        const DSCHeader& theHeader = mPostScript->Header();
        const std::string thePrologue = EPSPrologue(IsEPS(), theHeader.llx, theHeader.lly);
        const std::string theEpilogue = EPSEpilogue(IsEPS());
        theWritten = WriteAll(theFile.Get(), thePrologue.data(), thePrologue.size()) &&
                     WriteAll(theFile.Get(), inSource.data(), inSource.size()) &&
                     WriteAll(theFile.Get(), theEpilogue.data(), theEpilogue.size());
    }
    if (!theWritten) {
        mErrors->AddError("Unable to write data to temporary output file.");
        // A write that returns 0 need not set errno, so an errno of 0 is reported as a full disk
        // rather than as no error.
        mErrors->mWinError = Win32ErrorFromErrno(errno ? errno : ENOSPC);
        return false;
    }
    theFile.Close();
    return Render(theInput, outPath);
}

bool GSRenderer::Render(const std::string& inInput, std::string& outPath) {
    {
        // Opened only to report an unreadable input with its system error before Ghostscript
        // starts; the braces close the handle again at once.
        const FileHandle theInput(open(inInput.c_str(), O_RDONLY | O_CLOEXEC));
        if (!theInput.IsValid()) {
            mErrors->AddError("Unable to open file.");
            mErrors->mWinError = Win32ErrorFromErrno(errno);
            return false;
        }
    }
    // Takes the displayed sides, already swapped for a rotated page, and holds negative values at
    // 0, which would otherwise become huge as unsigned numbers.
    GhostscriptJob theJob{.input = inInput, .output = {}, .width = uint32_t(std::max(GetWidth(), 0)),
                          .height = uint32_t(std::max(GetHeight(), 0)), .page = uint32_t(std::max(mPage, 0)),
                          .resolution = mResolution, .antialias = mAntialias};
    // Multiplied in 64 bits: 50,000 x 50,000 is 2,500,000,000, more than an int32_t holds. The
    // resolution is the one rendered at, doubled when the caller smooths, and a limit of 0 or less
    // turns the check off.
    const int64_t thePixels = int64_t(GhostscriptPixels(theJob.resolution, theJob.width)) *
                              GhostscriptPixels(theJob.resolution, theJob.height);
    if (mMaxPixels > 0 && thePixels > mMaxPixels) {
        mErrors->AddError(TooBigText().c_str());
        return false;
    }
    if (!MakeTempPath("bmp", theJob.output)) {
        mErrors->AddError("Unable to get temporary output file.");
        return false;
    }
    // Set before the run, so that RenderSource can pass the path on for deletion even when
    // Ghostscript fails halfway.
    outPath = theJob.output;
    const std::vector<std::string> theCommand = MakeGhostscriptCommand(theJob);
    if (theCommand.empty()) {
        mErrors->AddError("Unable to find GhostScript.");
        return false;
    }
    std::string theErrorText;
    constexpr std::chrono::milliseconds kNoDeadline{600000};
    const auto theLeft = mDeadline.Left(kNoDeadline).count();
    const int32_t theResult = RunGhostscript(theCommand, int32_t(std::min<int64_t>(theLeft, INT32_MAX)), &theErrorText);
    const FileHandle theOutput(open(theJob.output.c_str(), O_RDONLY | O_CLOEXEC));
    // A result of 0 is not enough: the BMP must also open. When it does not, only the general
    // error is added, without the permissions hint or a system code.
    if (theResult == 0 && theOutput.IsValid()) return true;
    AddErrorLines(*mErrors, theErrorText);
    mErrors->AddError("Could not render PostScript or PDF file.");
    if (theResult == 1)
        mErrors->AddError("Check IUSR and IWAM permissions on WINNT/Temp and sub-directories.");
    else if (theResult != 0)
        mErrors->mWinError = theResult;
    return false;
}
