// Finding the ICC profiles that colour management needs: the built-in profiles, files a caller names (as
// passed, or inside the ColorProfileDirectory folder) and a search of that folder.
//
// Results are ICCProfileRefs: files and bytes are opened owned; built-in profiles are borrowed from the
// calling thread's cache and stay valid on that thread until its block is freed. Any thread; the remembered search results are
// process-wide and guarded.
#pragma once

#include "Graphics/Color/ICCProfile.h"
#include "pssrc/pixel/ClrDef.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class ByteSource;
class ErrorList;

// The calling thread's cached built-in profile of that name, else the resource opened from memory and
// cached under its name (borrowed); null when the library has no such resource.
ICCProfileRef GetResourceProfile(const char* inName, const char* inType);

// Whether a profile name names a file: every name but "standard", "device" (any case) and the empty one.
bool NamesProfileFile(const char* inName);

// "standard" (any case): the built-in "SRGB". A name of a file: that file (as passed, else inside
// ColorProfileDirectory) when it opens as an RGB profile, else null: a profile a call names is never
// replaced by another. Any other name ("device", empty): the display RGB profile the folder search
// finds, then the built-in "SRGB" (null only when even the built-in fails).
ICCProfileRef GetRGBProfile(const char* inName);
// "device" (any case): null. "standard": the built-in "CMYK". A name of a file: that file when it
// opens as a CMYK profile, else null. An empty name: the folder's first CMYK profile, then the
// built-in "CMYK".
ICCProfileRef GetCMYKProfile(const char* inName);
// Empty when inName names no file (NamesProfileFile) or a file that opens as a profile of the kind
// (CS_DeviceGray, CS_DeviceRGB or CS_DeviceCMYK); otherwise the message that fails a call naming it:
// "The RGB profile NAME cannot be read or is not an RGB ICC profile." (gray, CMYK likewise).
std::string NamedProfileProblem(const char* inName, ClrSpace inKind);
// The same message for a name already known not to stand.
std::string UnusableProfileText(const char* inName, ClrSpace inKind);
// The file a profile name designates as the lookups above read it: the name as passed when it can be
// read, else inside ColorProfileDirectory when there; the name itself otherwise (keywords included).
std::string ResolveProfileName(const char* inName);
// The bytes opened (owned) when they hold a CMYK profile, else GetCMYKProfile (inName).
ICCProfileRef GetCMYKProfileFromData(const uint8_t* inData, size_t inSize, const char* inName);

// The bytes of a profile, for writers that embed one. "standard" (any case) gives the built-in resource
// of the kind (CS_DeviceGray "GRAY", CS_DeviceCMYK "CMYK", any other "SRGB"); another name is read as a
// file, as passed when it can be read, else inside ColorProfileDirectory. Only ICC profiles are handed
// out. Failures add "Cannot load resource profile %s", "Cannot find profile %s", "Profile %s is not an
// ICC profile" or the file's own error text to the list and answer null.
std::unique_ptr<ByteSource> LoadProfile(const char* inName, ClrSpace inKind, ErrorList& ioErrors);

// Forgets the profile files the folder searches remembered and the "reported once" flags of their
// events, so that a test can search afresh.
void ResetProfileSearchForTesting();
