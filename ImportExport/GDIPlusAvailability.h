// Whether GDI+ runs. GDI+ does not exist on this platform: the start-up is tried once per process and
// fails, so the GDI+ modules are never made and every module loop moves on past them. Any thread.
#pragma once

// Starts GDI+ on first need (never done here); true when it runs.
bool StartGDIPlus();
