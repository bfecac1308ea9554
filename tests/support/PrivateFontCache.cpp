// Every test program, and every program a test starts, keeps its font information cache file in the
// build tree: no test reads or writes the user's own cache.
#include <sys/stat.h>

#include <cstdlib>

namespace {

const bool kCacheMoved = [] {
    constexpr char kFolder[] = MV_BINARY_DIR "/test-font-cache";
    ::mkdir(kFolder, 0700);
    return ::setenv("XDG_CACHE_HOME", kFolder, 1) == 0;
}();

}  // namespace
