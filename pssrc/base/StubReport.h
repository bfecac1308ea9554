// The interpreter's report of a virtual operation that a base class cannot perform: the text
// "STUBBED <operation> <file>:<line>\n" goes to the job the calling thread works for
// (JobEnvironment::report: a context writes it to its standard output). Outside any job the report is
// dropped (a server library writes nothing to its process's standard output on its own).
#pragma once

// Formats like printf into at most 500 bytes and reports the text to the current job.
void psMessagef(const char* inFormat, ...) __attribute__((format(printf, 1, 2)));

// "STUBBED %s %s:%d\n" with the operation's text, the source file and the line.
void reportStubbed(const char* inOperation, const char* inFile, int inLine);
