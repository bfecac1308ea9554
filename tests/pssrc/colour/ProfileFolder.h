// The built-in profiles the build makes, under the names the interpreter looks for ("srgb.icc",
// "jqxgray.icc", "jqxcmyk.icc"), in a folder made once per test program: an ICC folder for contexts and
// psrun (iccfolder=...), and profiles for ICCBased spaces and Ghostscript.
#pragma once

#include <filesystem>

namespace colourtest {

// Empty when the build has not made the profiles.
const std::filesystem::path& profileFolder();

}  // namespace colourtest
