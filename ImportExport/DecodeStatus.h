// DecodeStatus: what the decoders' and import engines' open, load and draw steps answer. The reason
// for a failure goes to the module's ErrorList (when it has one and the step has words for it).
#pragma once

enum class DecodeStatus { Ok, Failed };
