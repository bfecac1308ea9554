// Whether GDI+ runs. It is started on first need (platform/gdiplus) and never shut down; a start that
// fails (the library is missing) is tried again at a later need, and until then the GDI+ modules are not
// made and every module loop moves on past them. The first failure of the process is written to the event
// log as a warning. Any thread.
#pragma once

// Starts GDI+ on first need; true when it runs.
bool StartGDIPlus();
