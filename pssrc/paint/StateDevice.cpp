#include "pssrc/paint/StateDevice.h"

#include "pssrc/core/PSContext.h"
#include "pssrc/device/DeviceOutput.h"
#include "pssrc/device/PageDevice.h"

namespace {

DeviceOutput* pageDeviceOfContext(PSContext& inContext) {
    const PageDevice* thePage = inContext.pageDevice();
    return thePage ? thePage->device() : nullptr;
}

}  // namespace

StateDevice::StateDevice(PSContext& inContext, DeviceOutput* inDevice) : mContext(&inContext) {
    if (inDevice && inDevice != pageDeviceOfContext(inContext)) mDevice = Ref<DeviceOutput>(inDevice);
}

StateDevice::StateDevice(const StateDevice& inOther) = default;

StateDevice& StateDevice::operator=(const StateDevice& inOther) = default;

StateDevice::~StateDevice() = default;

DeviceOutput* StateDevice::get() const { return mDevice ? mDevice.get() : pageDeviceOfContext(*mContext); }
