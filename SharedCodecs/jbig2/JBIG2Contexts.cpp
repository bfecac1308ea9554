/*
 * Allocates the context tables once and hands out references to them, so what a decoding call
 * learns stays until a caller asks for clearing.
 */
#include "SharedCodecs/jbig2/JBIG2Contexts.h"

#include <algorithm>

namespace {
// One context for each combination of template pixels: template 0 has 16 pixels, hence 2^16
// entries.
constexpr size_t kGenericSizes[4] = {1u << 16, 1u << 13, 1u << 10, 1u << 10};
constexpr size_t kRefinementSizes[2] = {1u << 13, 1u << 10};
}  // namespace

JBIG2Contexts::JBIG2Contexts() {
    for (int i = 0; i < 4; ++i) generic[i].assign(kGenericSizes[i], 0);
    for (int i = 0; i < 2; ++i) refinement[i].assign(kRefinementSizes[i], 0);
}

std::vector<MQContext>& JBIG2Contexts::Generic(int inTemplate, bool inClear) {
    auto& table = generic[inTemplate & 3];
    if (inClear) std::fill(table.begin(), table.end(), 0);
    return table;
}

std::vector<MQContext>& JBIG2Contexts::Refinement(int inTemplate, bool inClear) {
    auto& table = refinement[inTemplate & 1];
    if (inClear) std::fill(table.begin(), table.end(), 0);
    return table;
}

void JBIG2Contexts::ResetIntegers(int inCodeLength) {
    for (MQIntegerContexts* table : {&iaai, &iadh, &iads, &iadt, &iadw, &iaex, &iafs, &iait, &iardh, &iardw,
                                     &iardx, &iardy, &iari})
        table->Clear();
    // IAID needs its own size: a code length of 3 passes 8.
    iaid.Reset(size_t{1} << inCodeLength);
}
