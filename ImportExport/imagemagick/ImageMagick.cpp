/*
 * Runs the process-wide MagickCore under one lock and one flag. StartImageMagick brings the core
 * up, sets the handlers and the policy text built from AllowedIMFormats, and raises the flag last;
 * ShutDownImageMagick lowers it, after which a new start goes through the whole sequence again.
 * The handlers turn a reason into an event through IMHandlerText.
 */
#include "ImportExport/imagemagick/ImageMagick.h"

#include "ImportExport/imagemagick/IMFormatList.h"
#include "Utilities/Errors/EventLog.h"
#include "Utilities/Params/ValueText.h"

#include <magick/MagickCore.h>

#include <atomic>
#include <mutex>

namespace {

std::mutex gStartLock;
std::atomic<bool> gStarted{false};

constexpr std::string_view kExcludedFormats[] = {"TXT", "TEXT", "WMF", "EMF", "HTM", "HTML", "AVI",
                                                 "PICT", "PS", "PDF", "MPEG", "TIFF", "SGI"};

void IMErrorHandler(const ExceptionType, const char* inReason, const char*) {
    LogEvent(IMHandlerText(false, inReason), EventType::Error);
}

void IMWarningHandler(const ExceptionType, const char* inReason, const char*) {
    LogEvent(IMHandlerText(true, inReason), EventType::Warning);
}

}  // namespace

// Every coder refused but the allowed ones; no delegate, no "@file" indirection.
std::string IMSecurityPolicy() {
    // Joins the names with commas and puts none in front: PNG and GIF would give "PNG,GIF".
    std::string theCoders;
    for (const std::string_view theName : AllowedIMFormats()) (theCoders += theCoders.empty() ? "" : ",") += theName;
    // MagickCore lets the last matching policy decide, so the line refusing every coder has to
    // stand before the one that opens the listed names.
    return "<policymap>"
           "<policy domain=\"delegate\" rights=\"none\" pattern=\"*\"/>"
           "<policy domain=\"path\" rights=\"none\" pattern=\"@*\"/>"
           "<policy domain=\"coder\" rights=\"none\" pattern=\"*\"/>"
           "<policy domain=\"coder\" rights=\"read|write\" pattern=\"{" + theCoders + "}\"/>"
           "</policymap>";
}

void StartImageMagick() {
    if (gStarted.load(std::memory_order_acquire)) return;
    std::lock_guard theLock(gStartLock);
    // Two threads can both pass the check made without the lock; the second one in finds the flag
    // set here and leaves.
    if (gStarted.load(std::memory_order_relaxed)) return;
    // MagickFalse keeps MagickCore from installing its own signal handlers in the host process.
    if (!IsMagickCoreInstantiated()) MagickCoreGenesis(nullptr, MagickFalse);
    SetErrorHandler(&IMErrorHandler);
    SetWarningHandler(&IMWarningHandler);
    ExceptionInfo* theException = AcquireExceptionInfo();
    SetMagickSecurityPolicy(IMSecurityPolicy().c_str(), theException);
    DestroyExceptionInfo(theException);
    // Set last, with release order: a thread that passes the first check finds the handlers and
    // the policy step done.
    gStarted.store(true, std::memory_order_release);
}

void ShutDownImageMagick() {
    std::lock_guard theLock(gStartLock);
    if (!gStarted.load(std::memory_order_relaxed)) return;
    MagickCoreTerminus();
    gStarted.store(false, std::memory_order_release);
}

bool IsImageMagickStarted() { return gStarted.load(std::memory_order_acquire); }

std::string IMHandlerText(bool inWarning, const char* inReason) {
    if (!inReason || std::char_traits<char>::length(inReason) >= 128) return "Morvellan(IM) Undefined Error";
    return std::string(inWarning ? "Morvellan(IM) Exception Warning - " : "Morvellan(IM) Exception Error - ") + inReason;
}

bool IsIMExcludedFormat(std::string_view inName) {
    for (const std::string_view theName : kExcludedFormats)
        if (EqualsNoCase(theName, inName)) return true;
    return false;
}
