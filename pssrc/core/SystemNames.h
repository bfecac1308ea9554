// The predefined names of every interpreter context, by system name index.
#pragma once

#include <cstdint>

// Indices are fixed: binary tokens, operator tables and the interpreter's own code refer to names by
// them. Indices 226-255 have no name (null text). The table is constant data shared by every context
// and thread; each context interns the texts into its own name dictionary (NameTable).
inline constexpr int kSystemNameCount = 1880;
extern const char* const kSystemNameTexts[kSystemNameCount];

// Indices the core itself uses.
enum SystemName : int16_t {
    kName_leftbracket = 260,
    kName_rightbracket = 261,
    kName_dictbegin = 429,  // <<
    kName_dictend = 430,    // >>
    kName_null = 113,
    kName_false = 301,
    kName_true = 360,
    kName_W = 398,
    kName_Wstar = 1820,  // W*
    kName_fstar = 1837,  // f*
    kName_arraytype = 493,
    kName_booleantype = 494,
    kName_dicttype = 495,
    kName_filetype = 496,
    kName_fonttype = 497,
    kName_extobjtype = 498,
    kName_gstatetype = 499,
    kName_integertype = 500,
    kName_marktype = 501,
    kName_nametype = 502,
    kName_nulltype = 503,
    kName_operatortype = 504,
    kName_packedarraytype = 505,
    kName_realtype = 506,
    kName_savetype = 507,
    kName_stringtype = 508,
    kName_indirecttype = 510,
    kName__nullproc = 740,
    kName_AccurateScreens = 741,
    kName_IdiomRecognition = 743,
    kName_MaxFontItem = 745,
    kName_MinFontCompress = 746,
    kName_MaxUPathItem = 747,
    kName_MaxFormItem = 748,
    kName_MaxPatternItem = 749,
    kName_MaxScreenItem = 750,
    kName_MaxOpStack = 751,
    kName_MaxDictStack = 752,
    kName_MaxExecStack = 753,
    kName_MaxLocalVM = 754,
    kName_VMReclaim = 755,
    kName_VMThreshold = 756,
    kName_currentobjectformat = 283,
    kName_FromCText = 1880,     // index of a name first made from C text
    kName_FromString = -1,      // index of a name first made from a string's bytes
};
