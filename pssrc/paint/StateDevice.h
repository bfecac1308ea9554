// The device a graphics state paints on again when it becomes current once more (a state covered by
// gsave or save, a gstate object). A state that painted on the page comes back to the page device the
// context holds then: a PageSize request may have replaced the device since, and the one it replaced
// is gone, its pages with it. Any other device (the null device, a glyph cache, a pattern cell) is the
// very device the state painted on, kept alive for it.
#pragma once

#include "pssrc/paint/KeptDevice.h"

class DeviceOutput;
class PSContext;

class StateDevice {
public:
    // inDevice: the device current when the state was taken (null: none yet, as the page device).
    StateDevice(PSContext& inContext, DeviceOutput* inDevice);

    DeviceOutput* get() const;

private:
    PSContext* mContext;
    KeptDevice mDevice;  // none: the page device, whichever it is
};
