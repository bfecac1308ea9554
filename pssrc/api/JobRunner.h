// How a context runs jobs: the prolog once, then each job's stream under _execprocstopped, the
// procedure the prolog defines (it runs the stream inside stopped and reports an error that ends it).
#pragma once

#include "pssrc/base/PSCEExport.h"

class CPSStream;
class PSContext;

// Runs a file found on the search path, else among the host's embedded files, to its end. false with
// "Can't find '<name>'" as the error text when there is no such file; false when the run failed.
QPS_EXPORT bool runPrologFile(PSContext& ioContext, const char* inName);

// Starts a job over the stream, which must live until the job ends: the stream's handle goes on the
// operand stack and _execprocstopped on the execution stack, and the job's "%%IncludeResource: procset"
// comments include procedure sets through the resource map; the caller then runs the loop. false when
// no handle is left or the stacks are full.
QPS_EXPORT bool startJob(PSContext& ioContext, CPSStream& ioSource);
