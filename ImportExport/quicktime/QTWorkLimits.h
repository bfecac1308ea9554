// The bounds the media engine holds a thread's work to while QuickTime modules live on it. Each module
// keeps a QTWorkLimits for its life. The engine's deadline on the thread is the earliest of the live
// modules' own; its pixel limit (MaxSize squared, read at the latest open) holds from an open until the
// thread's last module goes. So modules may go in any order without lifting the bounds of one still
// alive, and the thread's work after the last (a bitmap's graphics world) is unbounded.
//
// An object belongs to the thread that made it and goes on that thread.
#pragma once

#include <cstdint>

class Deadline;

class QTWorkLimits {
public:
    QTWorkLimits();
    ~QTWorkLimits();
    QTWorkLimits(const QTWorkLimits&) = delete;
    QTWorkLimits& operator=(const QTWorkLimits&) = delete;

    // The module's decoding ends at the deadline (none: the module sets no deadline).
    void SetDeadline(const Deadline& inDeadline);
};

// Before an open: pictures and frames above MaxSize squared pixels (MaxSize read now) are refused on the
// calling thread, until its last module goes.
void BoundQuickTimePixels();
