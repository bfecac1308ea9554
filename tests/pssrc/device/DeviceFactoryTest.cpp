// The device a context's pages get: by the host's callbacks, the raster's bytes against the memory
// limit, supersampling and transparency.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "pssrc/device/DeviceFactory.h"

namespace {

constexpr int64_t kLimit = 25165824;  // the default page-raster limit, 24 MiB

DeviceRequest request(int32_t inWidth, int32_t inHeight, int inComponents, int inBits, int inLevel = 7,
                      bool inTransparency = false) {
    DeviceRequest r;
    r.width = inWidth;
    r.height = inHeight;
    r.components = inComponents;
    r.bitsPerComponent = inBits;
    r.antiAliasLevel = inLevel;
    r.transparency = inTransparency;
    r.memoryLimit = kLimit;
    return r;
}

TEST(DeviceFactory, ChoosesByTheRastersBytesAgainstTheLimit) {
    struct Case {
        const char* name;
        DeviceRequest request;
        const char* device;
        int64_t bytes;
    } theCases[] = {
        {"letter RGB", request(612, 792, 3, 8), "PMDeviceOutput", 1454112},
        {"letter RGB supersampled", request(612, 792, 3, 8, 8), "AAPMDeviceOutput", 23265792},
        {"letter RGB supersampled, transparency", request(612, 792, 3, 8, 8, true), "SSDeviceOutput", 186126336},
        {"letter RGB, transparency", request(612, 792, 3, 8, 7, true), "TRDeviceOutput", 11632896},
        {"small RGB supersampled, transparency", request(100, 100, 3, 8, 8, true), "AATRDeviceOutput", 3840000},
        // One bit: a raster of exactly the limit stays in memory, one byte more goes to bands.
        {"one bit at the limit", request(8192, 3072, 8, 1), "BMDeviceOutput", kLimit},
        {"one bit over the limit", request(8200, 3072, 8, 1), "SSDeviceOutput", 25190400},
        {"one bit, transparency", request(1000, 1000, 1, 1, 7, true), "TPMDeviceOutput", 1000000},
        {"one bit, transparency at the limit", request(8192, 3072, 1, 1, 7, true), "TPMDeviceOutput", kLimit},
        {"one bit, transparency over the limit", request(8200, 3072, 1, 1, 7, true), "SSDeviceOutput", 25190400},
        // Eight bits: a raster of exactly the limit goes to bands.
        {"eight bits at the limit", request(8192, 3072, 1, 8), "SSDeviceOutput", kLimit},
        {"eight bits under the limit", request(8191, 3072, 1, 8), "PMDeviceOutput", kLimit - 3072},
        {"a raster beyond 64 bits", request(INT32_MAX, INT32_MAX, 4, 16, 8, true), "SSDeviceOutput", INT64_MAX},
    };
    for (const Case& c : theCases) {
        SCOPED_TRACE(c.name);
        const DeviceChoice theChoice = chooseDevice(c.request);
        EXPECT_STREQ(deviceName(theChoice.kind), c.device);
        EXPECT_EQ(theChoice.bytes, c.bytes);
    }
}

TEST(DeviceFactory, HostCallbacksTakeEveryPage) {
    for (const DeviceRequest& r : {request(612, 792, 3, 8), request(8192, 3072, 8, 1), request(20000, 20000, 4, 16, 8, true)}) {
        DeviceRequest theRequest = r;
        theRequest.hostCallbacks = true;
        EXPECT_STREQ(deviceName(chooseDevice(theRequest).kind), "CBDev");
    }
}

}  // namespace
