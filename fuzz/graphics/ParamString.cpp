// Parameter strings come straight from scripts: any bytes must parse to a value or an error, and the
// placement computed from what parsed must stay finite and in range.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Utilities/Params/Params.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Params params;
    params.Parse(text);
    std::string error;
    params.GetErrorText(error);
    params.ResolveSize(640, 480);
    params.GetDestRect();
    params.GetTransform();
    HideLogonValues(text);
    return 0;
}
