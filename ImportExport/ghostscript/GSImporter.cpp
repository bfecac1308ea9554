/*
 * Opens the target's source once, keeps it in mRenderer and answers its size; drawing renders it
 * to a BMP, reads that into the bitmap and simulates CMYK where the colour space calls for it.
 * Page, resolution and anti-aliasing come from the target's draw parameters, the CMYK profiles
 * from the parameters given to Draw. Draw measures by itself first, so it needs no earlier call.
 */
#include "ImportExport/ghostscript/GSImporter.h"

#include "Graphics/Color/ColorSpace.h"
#include "ImportExport/ghostscript/GhostscriptCommand.h"
#include "ImportExport/ghostscript/GhostscriptPixelLimit.h"
#include "ImportExport/ghostscript/ReadBMPResult.h"
#include "ImportExport/ghostscript/SimulateCMYK.h"
#include "ImportExport/ImportTarget.h"
#include "Utilities/Params/Params.h"

#include <algorithm>
#include <sys/stat.h>

namespace {

// The file the bytes came from, when the bytes are the whole file (not a MacBinary data fork).
std::string WholeFilePath(const std::string& inPath, size_t inLength) {
    // Only the sizes are compared: a 5,000-byte file of which 4,800 bytes are in hand gives an
    // empty path, and the renderer then writes those bytes to a temporary file instead of giving
    // Ghostscript the whole one.
    struct stat theStat{};
    if (inPath.empty() || stat(inPath.c_str(), &theStat) != 0) return {};
    return uint64_t(theStat.st_size) == inLength ? inPath : std::string();
}

int32_t Pixels(int32_t inPoints, float inResolution) {
    // Capped before the cast, so that a large count cannot turn negative: 3,000,000,000 becomes
    // 2,147,483,647.
    return int32_t(std::min<uint32_t>(GhostscriptPixels(inResolution, uint32_t(inPoints)), INT32_MAX));
}

}  // namespace

IntRect GSImporter::GetNaturalRect() {
    if (!mTarget) return {};
    const Params& theParams = mTarget->DrawParams();
    // The renderer refuses a second Open once it holds a document, so later calls skip this block.
    // The flag is set only after success; a source that failed is tried again on the next call.
    if (!mOpened) {
        const std::span<const uint8_t> theBytes = GetBytes();
        mRenderer.SetPage(theParams.mImage);
        if (theBytes.empty() || !mRenderer.Open(theBytes, WholeFilePath(mTarget->SourcePath(), theBytes.size()))) {
            mErrors.Reset(ErrorList::KeepStrings::Yes);
            mErrors.AddError("Not a valid image.");
            return {};
        }
        const bool theDoubled = theParams.mAntialias != 0;
        const int64_t theLimit = mTarget->PixelLimit();
        mRenderer.SetDeadline(theParams.CallDeadline());
        mRenderer.SetResolution(theParams.mRes * (theDoubled ? 2 : 1));
        mRenderer.SetAntialias(false);
        // The target's limit counts finished pixels, and doubling both sides renders four for
        // each: a limit of 1,000,000 lets 4,000,000 through. Zero or less falls back to the
        // general limit.
        mRenderer.SetMaxPixels(theLimit > 0 ? theLimit * (theDoubled ? 4 : 1) : GhostscriptPixelLimit(theDoubled));
        mOpened = true;
    }
    if (mRenderer.IsPDF() || (mRenderer.IsPostScript() && !mRenderer.IsEPS())) recognized = 1;
    return {0, 0, Pixels(mRenderer.GetWidth(), theParams.mRes), Pixels(mRenderer.GetHeight(), theParams.mRes)};
}

void GSImporter::Draw(Bitmap* inTarget, Params* inParams) {
    GetNaturalRect();
    if (mErrors.HasErrors() || !inTarget || !mTarget) return;
    const Params& theParams = mTarget->DrawParams();
    mRenderer.SetErrorList(&mErrors);
    std::string theOutput;
    if (!mRenderer.RenderSource(theOutput)) return;
    ReadBMPResult(mErrors, theParams.mAntialias ? HalveBMP::Yes : HalveBMP::No, theOutput, *inTarget);
    if (mErrors.HasErrors()) return;
    ColorSpaceCode theSpace = theParams.mColorSpace;
    if (theSpace == ColorSpaceCode::kUndefined) theSpace = mRenderer.IsPostScript() ? ColorSpaceCode::kCMYK : ColorSpaceCode::kRGB;
    if (theSpace == ColorSpaceCode::kCMYK) {
        const Params theDefaults;
        const Params& theNamed = inParams ? *inParams : theDefaults;
        // A profile the call names that cannot be used fails the drawing, naming it.
        if (const std::string theProblem = NamedTransformProblem(theNamed.mICCRgb.c_str(), theNamed.mICCCMYK.c_str());
            !theProblem.empty()) {
            mErrors.AddError(theProblem.c_str());
            return;
        }
        SimulateCMYK(*inTarget, theNamed);
    }
}
