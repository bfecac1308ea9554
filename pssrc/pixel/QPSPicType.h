// The picture type in which the interpreter delivers its rows (setDelivery).
#pragma once

#include <cstdint>

enum QPS_PicType : int32_t {
    QPS_PT_Mono = 0,   // 1-bit gray
    QPS_PT_Gray = 1,
    QPS_PT_RGB = 2,
    QPS_PT_BGR = 3,    // RGB delivered in the order blue, green, red
    QPS_PT_RGB4 = 4,   // RGB, as QPS_PT_RGB
    QPS_PT_CMYK = 5,
    QPS_PT_Lab = 6,
    QPS_PT_Unset = 7,  // nothing chosen yet: the delivery stays as it is
};
