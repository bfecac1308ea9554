/*
 * Drives a device's pages through its own methods, but reads the page count, the end reason and
 * the marked flag straight from its fields.
 */
#include "pssrc/paint/PaintPage.h"

#include "pssrc/device/DeviceOutput.h"

void showPage(DeviceOutput& ioDevice) { ioDevice.showpage(); }

void copyPage(DeviceOutput& ioDevice) { ioDevice.copypage(); }

void erasePage(DeviceOutput& ioDevice) { ioDevice.erasepage(); }

void flushPage(DeviceOutput& ioDevice) { ioDevice.flushpage(); }

int pagesShown(const DeviceOutput& inDevice) { return inDevice.pagesShown; }

int endPageReason(const DeviceOutput& inDevice) { return inDevice.endPageReason; }

void answerEndPage(DeviceOutput& ioDevice, int32_t inAnswer) { ioDevice.answerEndPage(inAnswer); }

bool pageMarked(const DeviceOutput& inDevice) { return inDevice.flags & DeviceOutput::kMarked; }

// Clears this one bit and leaves the device's other flags as they are.
void unmarkPage(DeviceOutput& ioDevice) { ioDevice.flags &= ~DeviceOutput::kMarked; }
