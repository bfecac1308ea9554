// A depth-limited walk over the files of a folder tree.
#pragma once

#include <cstdint>

// Receives each file's full path and the walk's data; a non-zero answer stops the walk.
using WalkCallback = int32_t (*)(const char* inPath, void* inData);

// Calls inCallback for every file in the start folder and, while depth + 1 stays below inMaxDepth, in
// its subfolders; answers the first non-zero result, else 0. A start that is a file is handed to the
// callback (its answer unused) and the walk answers 0; a missing start, or one of 258 characters or
// more, answers 0. Entries whose full path would reach 260 characters are skipped. Symbolic links are
// handed over as files and never followed into.
int32_t WalkDirectory(const char* inStart, WalkCallback inCallback, int32_t inDepth, int32_t inMaxDepth, void* inData);
// WalkDirectory from depth 0.
int32_t FindInDirectory(const char* inStart, WalkCallback inCallback, int32_t inMaxDepth, void* inData);
