// Whether GDI+ runs. It is started on first need (platform/gdiplus) and never shut down; a start that
// fails (the library is missing) is tried again at a later need, and until then the GDI+ modules are not
// made and every module loop moves on past them. A caller waits for the start until its deadline (the
// longest a start may take, when it gives none); while one waits, the others are told at once that GDI+
// does not run yet. The first failure of the process is written to the event log as a warning. Any thread.
#pragma once

#include <chrono>

// Starts GDI+ on first need; true when it runs.
bool StartGDIPlus();
bool StartGDIPlus(std::chrono::steady_clock::time_point inDeadline);
