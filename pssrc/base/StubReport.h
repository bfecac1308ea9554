// The interpreter's report of a virtual operation that a base class cannot perform: the text
// "STUBBED <operation> <file>:<line>\n" goes to the message output of the job running on the calling
// thread. The context installs that output for its thread while it runs a job; without one the report
// is dropped (a server library writes nothing to its process's standard output on its own).
#pragma once

// Receives one finished message text; inUser is the pointer given with the sink.
using MessageSink = void (*)(void* inUser, const char* inText);

// Installs the calling thread's message output (null removes it); answers the previous one.
struct MessageOutput {
    MessageSink mSink = nullptr;
    void* mUser = nullptr;
};
MessageOutput setThreadMessageOutput(MessageOutput inOutput);

// Formats like printf into at most 500 bytes and writes the text to the thread's message output.
void psMessagef(const char* inFormat, ...) __attribute__((format(printf, 1, 2)));

// "STUBBED %s %s:%d\n" with the operation's text, the source file and the line.
void reportStubbed(const char* inOperation, const char* inFile, int inLine);
