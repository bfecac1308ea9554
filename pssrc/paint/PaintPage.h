// Pages on a device: ending, copying, erasing and flushing them, and what the page procedures
// (BeginPage, EndPage) read and answer.
#pragma once

#include <cstdint>

class DeviceOutput;

// Ends the page: shown, no longer marked, one more page shown.
void showPage(DeviceOutput& ioDevice);
void copyPage(DeviceOutput& ioDevice);
// A fresh page, neither marked nor shown.
void erasePage(DeviceOutput& ioDevice);
// Shows a marked page that was not shown yet.
void flushPage(DeviceOutput& ioDevice);

// The pages shown so far and why the page ends (EndPage's operands).
int pagesShown(const DeviceOutput& inDevice);
int endPageReason(const DeviceOutput& inDevice);
// EndPage's answer (a boolean as 0 or 1, a real truncated): 0 keeps the page from delivery.
void answerEndPage(DeviceOutput& ioDevice, int32_t inAnswer);
// Whether something was painted since the last erase; forgetting it (what BeginPage paints makes no
// page of its own).
bool pageMarked(const DeviceOutput& inDevice);
void unmarkPage(DeviceOutput& ioDevice);
