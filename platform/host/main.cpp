// mvscript: runs a JavaScript file that creates automation objects by ProgID.
//
//   mvscript SCRIPT [ARGUMENT...]
//   mvscript --help                  prints the usage
//
// The arguments after the script's path are WScript.Arguments. MORVELLAN_REGISTRY names the registry in
// which the objects' classes are registered.
#include "platform/host/ScriptHost.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// Scripts that draw text start fontconfig, which keeps a little of its configuration past exit; OpenGL
// shapes start OSMesa, which keeps one buffer record per picture size.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libOSMesa.so\n"; }
#endif

namespace {

const char kUsage[] =
    "usage: mvscript SCRIPT [ARGUMENT...]\n"
    "       mvscript --help\n"
    "Runs the JavaScript file SCRIPT. The script creates automation objects by ProgID\n"
    "(new ActiveXObject(\"Morvellan6.Canvas\")), walks collections with Enumerator and reaches\n"
    "WScript.Echo, WScript.Arguments (the ARGUMENTs) and WScript.Quit. A failed call throws an Error whose\n"
    "message is the error's description; an uncaught one ends mvscript with exit code 1.\n"
    "MORVELLAN_REGISTRY names the registry folder the classes are registered in.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    return mvscript::RunScript(argv[1], std::vector<std::string>(argv + 2, argv + argc));
}
