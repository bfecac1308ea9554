/*
 * Holds a device by counted reference, with the members defined where DeviceOutput is complete.
 */
#include "pssrc/paint/KeptDevice.h"

#include "pssrc/device/DeviceOutput.h"

KeptDevice::KeptDevice(DeviceOutput* inDevice) : mDevice(inDevice) {}

KeptDevice::KeptDevice(const KeptDevice& inOther) = default;

KeptDevice& KeptDevice::operator=(const KeptDevice& inOther) = default;

KeptDevice::~KeptDevice() = default;
