// The adaptive contexts of one JBIG2 decoder: the generic-region tables (one per template), the
// refinement tables (one per template) and the integer decoders' tables. A symbol dictionary that
// asks for it keeps a copy to hand on to a later dictionary.
#pragma once

#include <vector>

#include "SharedCodecs/jbig2/MQDecoder.h"

struct JBIG2Contexts {
    JBIG2Contexts();

    // Clears the generic table of a template.
    std::vector<MQContext>& Generic(int inTemplate, bool inClear);
    std::vector<MQContext>& Refinement(int inTemplate, bool inClear);
    // Clears every integer table; IAID is sized for inCodeLength bits.
    void ResetIntegers(int inCodeLength);

    std::vector<MQContext> generic[4];
    std::vector<MQContext> refinement[2];
    MQIntegerContexts iaai, iadh, iads, iadt, iadw, iaex, iafs, iaid, iait, iardh, iardw, iardx, iardy, iari;
};
