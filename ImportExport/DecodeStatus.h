// DecodeStatus: what the decoders' and import engines' open, load and draw steps answer. The reason
// for a failure goes to the module's ErrorList (when it has one and the step has words for it).
#pragma once

enum class DecodeStatus {
    Ok,
    Failed,
    // The source is the module's own, but what was asked of it is not there (a page the document lacks):
    // no other module may try the source.
    Refused,
};
