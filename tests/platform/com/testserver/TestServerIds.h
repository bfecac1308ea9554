// The classes of the test automation server (TestServer.cc), shared with the tests that drive it.
#pragma once

#include "platform/com/Guid.h"

namespace testserver {

// "MvTest.Widget": creatable, aggregatable, error information with its ProgID as source.
inline constexpr CLSID kWidgetClass{0xEDC1FD2F, 0x4FC0, 0x4CD0, {0xB8, 0xE1, 0x81, 0xAC, 0x11, 0x72, 0xFA, 0x80}};
inline constexpr IID kWidgetInterface{0xE3CE3BDD, 0x3034, 0x4CF4, {0xAE, 0x6E, 0xEE, 0xAE, 0xF4, 0xEF, 0xE0, 0x9A}};
// "MvTest.Solo": creatable, refuses every outer object.
inline constexpr CLSID kSoloClass{0x56790F2B, 0xA758, 0x4113, {0xA3, 0x3E, 0x99, 0xD6, 0x5E, 0x82, 0x49, 0x78}};
inline constexpr IID kSoloInterface{0xFAE107CE, 0x847E, 0x4DA4, {0x8C, 0xB3, 0x8E, 0x33, 0xA9, 0xD2, 0xAF, 0x07}};
// "MvTest.Items": registered but not creatable (made by a Widget).
inline constexpr CLSID kItemsClass{0x759CA18A, 0xAF94, 0x4746, {0xAA, 0x3F, 0xB7, 0x7B, 0xCC, 0x06, 0x64, 0xBA}};

// When this environment variable names a file, the server appends "attach" and "detach" lines to it.
inline constexpr const char* kLogVariable = "MVTEST_SERVER_LOG";
// When this environment variable is set, the attach hook refuses the load.
inline constexpr const char* kRefuseVariable = "MVTEST_SERVER_REFUSE_ATTACH";

}  // namespace testserver
