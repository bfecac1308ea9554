// A logon-service configuration of a test's own: the folder holds the service file that lets every
// password through (pam_permit) or refuses them all (pam_deny), and the setting LogonConfigFolder points
// at it. Use inside a private registry (MORVELLAN_REGISTRY).
#pragma once

#include "Utilities/Settings/Settings.h"
#include "tests/support/TestSupport.h"

#include <cstring>
#include <filesystem>
#include <string>

namespace mvtest {

enum class LogonAnswer { kPermit, kDeny };

inline void UseLogonConfig(const std::filesystem::path& inFolder, LogonAnswer inAnswer) {
    std::filesystem::create_directories(inFolder);
    const std::string theModule = inAnswer == LogonAnswer::kPermit ? "pam_permit.so" : "pam_deny.so";
    WriteFileBytes(inFolder / "morvellan", "auth required " + theModule + "\naccount required " + theModule + "\n");
    const std::string theText = inFolder.string();
    WritePrefString("LogonConfigFolder", theText.c_str(), theText.size());
}

}  // namespace mvtest
