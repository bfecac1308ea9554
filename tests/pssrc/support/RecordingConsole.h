// A console that keeps what a job hands to its standard output and error, for tests to read.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "pssrc/core/PSContext.h"
#include "pssrc/core/StdioConsole.h"

class RecordingConsole : public StdioConsole {
public:
    // Installs a new recording console on the context (which owns it) and answers it.
    static RecordingConsole& install(PSContext& ioContext) {
        auto theConsole = std::make_unique<RecordingConsole>();
        RecordingConsole& theResult = *theConsole;
        ioContext.platform().setConsole(std::move(theConsole));
        return theResult;
    }

    void deliver(const char* inText, size_t inLength) override { mOutput.append(inText, inLength); }
    void deliverError(const char* inText, size_t inLength) override {
        mErrors.append(inText, inLength);
        ++mErrorPieces;
    }
    ConsoleMode kind() const override { return ConsoleMode::Process; }

    // What reached the error channel since the last call.
    std::string takeErrors() { return std::exchange(mErrors, std::string()); }
    // How many pieces reached the error channel since the last call.
    int takeErrorPieces() { return std::exchange(mErrorPieces, 0); }
    std::string takeOutput() { return std::exchange(mOutput, std::string()); }

private:
    std::string mOutput, mErrors;
    int mErrorPieces = 0;
};
