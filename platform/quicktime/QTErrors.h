// The error codes the media engine answers (16-bit, 0 = success), and the component result of a
// call a component does not serve.
#pragma once

#include "platform/quicktime/QTTypes.h"

namespace qt {

constexpr OSErr kNoErr = 0;
constexpr OSErr kIOErr = -36;          // reading or writing failed
constexpr OSErr kFileNotFound = -43;   // no such file (the reference is still made)
constexpr OSErr kBadName = -37;        // a path or name the engine cannot use
constexpr OSErr kParamErr = -50;       // a null or out-of-range argument
constexpr OSErr kMemFull = -108;       // no memory, or more than the limits allow
constexpr OSErr kNilHandle = -109;     // a null handle
constexpr OSErr kNotStarted = -2093;   // the client was not started
constexpr OSErr kInvalidData = -2001;  // the importer's data is not a picture it reads
constexpr OSErr kCantFindHandler = -2003;
constexpr OSErr kCouldNotGetData = -2000;  // the data reference gives no bytes
constexpr OSErr kNoMovieFound = -2048;
constexpr OSErr kNoVideoTrack = -2054;
constexpr OSErr kNotEnoughData = -2149;
constexpr OSErr kBadImageDescription = -2045;
constexpr OSErr kNoComponentInstance = -2070;
constexpr OSErr kTimedOut = -2058;     // the operation's deadline passed
constexpr OSErr kFeatureUnsupported = -2067;
constexpr OSErr kAtomNotFound = -2020;
constexpr OSErr kCodecErr = -8969;     // the compressed data is inconsistent
constexpr OSErr kNotFinished = -618;   // a start that has not ended

// A component selector the instance does not serve (a 32-bit component result).
constexpr ComponentResult kSelectorNotSupported = static_cast<ComponentResult>(0x80008002u);

}  // namespace qt
