// mvscript: runs a JavaScript file that creates automation objects by ProgID.
//
//   mvscript SCRIPT [ARGUMENT...]
//
// The arguments after the script's path are WScript.Arguments. MORVELLAN_REGISTRY names the registry in
// which the objects' classes are registered.
#include "platform/host/ScriptHost.h"

#include <cstdio>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// Scripts that draw text start fontconfig, which keeps a little of its configuration past exit; OpenGL
// shapes start OSMesa, which keeps one buffer record per picture size.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libOSMesa.so\n"; }
#endif

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mvscript SCRIPT [ARGUMENT...]\n");
        return 2;
    }
    return mvscript::RunScript(argv[1], std::vector<std::string>(argv + 2, argv + argc));
}
