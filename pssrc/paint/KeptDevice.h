// A device kept alive while a caller paints on it across a run of the interpreter: content run
// meanwhile may install another device and let go of this one.
#pragma once

#include "pssrc/base/RefCounted.h"

class DeviceOutput;

class KeptDevice {
public:
    explicit KeptDevice(DeviceOutput* inDevice = nullptr);
    KeptDevice(const KeptDevice& inOther);
    KeptDevice& operator=(const KeptDevice& inOther);
    ~KeptDevice();

    DeviceOutput* get() const { return mDevice.get(); }
    DeviceOutput& operator*() const { return *mDevice.get(); }
    explicit operator bool() const { return mDevice.get() != nullptr; }

private:
    Ref<DeviceOutput> mDevice;
};
