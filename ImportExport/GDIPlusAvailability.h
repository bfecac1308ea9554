// Whether GDI+ runs. It is loaded and started on first need (platform/gdiplus) and never shut down; a
// start that fails (the library is missing) is tried again at the next need, and until then the GDI+
// modules are not made and every module loop moves on past them. Any thread.
#pragma once

// Starts GDI+ on first need; true when it runs.
bool StartGDIPlus();
