// EPS files come from anywhere: every split must stay inside the bytes, the DSC header must parse to
// finite numbers, and the preview decoder must load or refuse without reading past the data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "ImportExport/eps/EPSFDecoder.h"
#include "ImportExport/eps/EPSFStream.h"
#include "ImportExport/eps/EPSSections.h"
#include "ImportExport/eps/PSFileInfo.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Params/Params.h"

namespace {

void CheckInside(std::span<const uint8_t> inPart, const uint8_t* inData, size_t inSize) {
    if (inPart.empty()) return;
    if (inPart.data() < inData || inPart.data() + inPart.size() > inData + inSize) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    for (EPSSplitRule rule : {EPSSplitRule::kRenderer, EPSSplitRule::kPreview}) {
        const EPSSections sections = SplitEPSSections(bytes, rule);
        for (auto part : {sections.postScript, sections.metafile, sections.tiff, sections.resourceFork})
            CheckInside(part, data, size);
    }
    const PSFileInfo info(bytes);
    if (info.IsPostScript() && !(info.Header().xRes == info.Header().xRes && info.Header().yRes == info.Header().yRes)) std::abort();
    const EPSFStream stream(bytes);
    (void)stream.GetBoundingBox();
    ErrorList errors;
    Params params;
    EPSFDecoder decoder(&errors, &params, InfoOnly::No);
    decoder.OpenData(reinterpret_cast<const char*>(data), int32_t(size), "eps");
    if (decoder.Load(1) == DecodeStatus::Ok) decoder.drawdownstream();  // no downstream: the preview's decoder reads, draws nowhere
    return 0;
}
