// Whether QuickTime (our media engine, platform/quicktime) can be used, and the references that
// objects take on it while they live.
//
// The first reference, when the setting UseQuickTime is on, loads the engine, starts it and checks that
// its version is at least 4.1; the answer holds for every later reference until the count returns to 0
// and an unload (setting UnloadQuickTime, or ShutDownQuickTime) undoes the start. The count, the flags
// and the release counter change only under the cross-process mutex "QTInitMutex". A failed start is
// written to the event log once per process. Any thread.
#pragma once

#include "Utilities/Errors/QuickTimeErrors.h"
#include "platform/quicktime/QTEngine.h"

#include <cstdint>

// Takes a reference; outError receives the start's error and outAvailable its availability (either may
// be null).
void AcquireQuickTime(int16_t* outError, int32_t* outAvailable);
// Gives a reference back; with UnloadQuickTime on it may unload QuickTime.
void ReleaseQuickTime();
// Unloads QuickTime when it is started and no reference is held.
void ShutDownQuickTime();
bool IsQuickTimeAvailable();
// The references taken and not yet released.
int32_t QuickTimeReferenceCount();

// The engine's calls while QuickTime is available (null otherwise). Valid while the caller holds a
// reference.
const qt::Engine* QuickTimeEngine();

// The version: zeros and 0 when QuickTime is not available, else the version query's answer and error.
int16_t GetQuickTimeVersion(int32_t* outMajor, int32_t* outMinor, int32_t* outFix);
// The version query without the availability test (the engine must be started by the caller).
int16_t QueryQuickTimeVersion(int32_t* outMajor, int32_t* outMinor, int32_t* outFix);
// A start of the client and the movie services outside the reference count, for the settings function;
// StopQuickTimeMovies undoes it and does nothing when given the start's non-zero error.
int16_t StartQuickTimeMovies();
void StopQuickTimeMovies(int16_t inStartError);
// Version predicates, on the version read once per process (0.0.0 when QuickTime was not available
// then): major above 4, and 6.0.
bool IsQuickTime5OrLater();
bool IsQuickTime60();
