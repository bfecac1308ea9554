/*
 * Keeps a device only when it differs from the context's page device. An empty mDevice makes get
 * look up the page device afresh at each call.
 */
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

// A null inDevice leaves mDevice empty in either branch.
StateDevice::StateDevice(PSContext& inContext, DeviceOutput* inDevice)
    : mContext(&inContext), mDevice(inDevice != pageDeviceOfContext(inContext) ? inDevice : nullptr) {}

DeviceOutput* StateDevice::get() const { return mDevice ? mDevice.get() : pageDeviceOfContext(*mContext); }
