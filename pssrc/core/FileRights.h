// What one job may do with operating-system files: the folders it may read (set by the host) and
// whether it may write. The checks themselves live with the streams (stream/FileAccess.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FileRights {
    // A folder the job may read from, as the host named it (without '.' and '..' steps) and as its real
    // path (empty when it does not exist).
    struct Root {
        std::string named;
        std::string real;
    };
    // The host's search list, the font folder and the ICC folder. Nothing a job runs adds to them.
    std::vector<Root> roots;
    // The folders relative names are looked up in, in order (the host's search list; a job may change
    // the order, never reach outside the roots).
    std::vector<std::string> searchList;
    // The job's own folder (_pwd): the first folder of the host's search list, absolute; empty when the
    // host named none. Never the process's current folder, which every job of a server shares.
    std::string folder;
    // The host's option "wrfiles": files may be created, changed, renamed and deleted (inside the roots).
    bool writeFiles = false;
    // Operating-system files the job holds open now; a job may not hold more than kMaxOpenFiles.
    int32_t openFiles = 0;
    static constexpr int32_t kMaxOpenFiles = 1000;
};
