// OpenCounter: counts the opens of one file, by this process or any other, as the kernel reports them
// (inotify), so a test sees how often a draw or a search opened its picture. One thread.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>

namespace mvtest {

class OpenCounter {
public:
    explicit OpenCounter(const std::filesystem::path& inFile) : mNotify(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (mNotify >= 0) mWatch = inotify_add_watch(mNotify, inFile.c_str(), IN_OPEN);
    }
    ~OpenCounter() {
        if (mNotify >= 0) close(mNotify);
    }
    OpenCounter(const OpenCounter&) = delete;
    OpenCounter& operator=(const OpenCounter&) = delete;

    bool IsWatching() const { return mWatch >= 0; }
    // The opens reported since the last call.
    int TakeOpens() {
        int theOpens = 0;
        alignas(inotify_event) char theBuffer[4096];
        for (ssize_t theRead; (theRead = read(mNotify, theBuffer, sizeof theBuffer)) > 0;)
            for (ssize_t theAt = 0; theAt < theRead;) {
                const auto* theEvent = reinterpret_cast<const inotify_event*>(theBuffer + theAt);
                theOpens += (theEvent->mask & IN_OPEN) != 0;
                theAt += ssize_t(sizeof(inotify_event) + theEvent->len);
            }
        return theOpens;
    }

private:
    int mNotify;
    int mWatch = -1;
};

}  // namespace mvtest
