// The PostScript resource files built into the library (prologs, resource map, encodings, CMaps,
// profiles, a symbol font), packed with zlib, which a host hands to every interpreter context.
#pragma once

#include "Utilities/MVExport.h"

struct QPS_EmbeddedFileMap;

inline constexpr int kEmbeddedPSResourceCount = 250;

// The table, in its fixed order; constant, lives as long as the program.
extern const QPS_EmbeddedFileMap kEmbeddedPSResources[kEmbeddedPSResourceCount];

using EmbeddedPSResourcesProc = int (*)(void* inUser, const QPS_EmbeddedFileMap* inTable, int inCount);

// Calls inProc(inUser, table, 250) and answers what it answers.
extern "C" MV_EXPORT int GetEmbeddedPSResources(EmbeddedPSResourcesProc inProc, void* inUser);
