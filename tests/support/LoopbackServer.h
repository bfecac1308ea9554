// A web server for tests: it listens on 127.0.0.1 only, on a port of the system's choosing, and answers
// every request with the same bytes, for as long as it lives and 30 s at most.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>

namespace mvtest {

// The constructor binds, listens and learns its port before it starts the thread, so URL() can be
// used as soon as construction ends; early connections wait in the backlog. The thread then takes
// one client at a time. Only mStop changes while both threads run, which is why it alone is
// atomic.
class LoopbackServer {
public:
    explicit LoopbackServer(std::string inBytes) : mBytes(std::move(inBytes)) {
        mSocket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in theAddress{};
        theAddress.sin_family = AF_INET;
        theAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t theLength = sizeof theAddress;
        // The zeroed address asks for port 0, meaning one the system picks, and getsockname reads
        // back which it was. On a failure no thread is started and mPort stays 0.
        if (bind(mSocket, reinterpret_cast<sockaddr*>(&theAddress), sizeof theAddress) != 0 || listen(mSocket, 4) != 0 ||
            getsockname(mSocket, reinterpret_cast<sockaddr*>(&theAddress), &theLength) != 0)
            return;
        mPort = ntohs(theAddress.sin_port);
        mThread = std::thread([this] { Serve(); });
    }
    ~LoopbackServer() {
        mStop = true;
        // Serve uses the socket until it returns, so the descriptor may be closed only after the
        // join. The thread is not joinable when the constructor gave up early.
        if (mThread.joinable()) mThread.join();
        close(mSocket);
    }
    std::string URL(const char* inName) const { return "http://127.0.0.1:" + std::to_string(mPort) + "/" + inName; }

private:
    void Serve() {
        const auto theEnd = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!mStop && std::chrono::steady_clock::now() < theEnd) {
            pollfd theWait{mSocket, POLLIN, 0};
            // Waiting 100 ms at a time, rather than blocking in accept, lets the loop look at
            // mStop and the deadline again when no client comes.
            if (poll(&theWait, 1, 100) <= 0) continue;
            const int theClient = accept(mSocket, nullptr, nullptr);
            if (theClient < 0) continue;
            char theRequest[4096];
            (void)!recv(theClient, theRequest, sizeof theRequest, 0);
            const std::string theAnswer = "HTTP/1.0 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: " +
                                          std::to_string(mBytes.size()) + "\r\nConnection: close\r\n\r\n" + mBytes;
            for (size_t theSent = 0; theSent < theAnswer.size();) {
                // send may take only part of the bytes, so the loop goes on from where it stopped.
                // MSG_NOSIGNAL turns a client that hung up into an error return instead of a
                // SIGPIPE, which would end the test program.
                const ssize_t theCount = send(theClient, theAnswer.data() + theSent, theAnswer.size() - theSent, MSG_NOSIGNAL);
                if (theCount <= 0) break;
                theSent += size_t(theCount);
            }
            close(theClient);
        }
    }

    std::string mBytes;
    int mSocket = -1;
    uint16_t mPort = 0;
    std::atomic<bool> mStop{false};
    std::thread mThread;
};

}  // namespace mvtest
