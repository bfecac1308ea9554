// The graphics library's exported settings functions as the settings program sees them: a number or a
// text read or written by its exported name X (the X of _NSettings_get_<X> and _NSettings_put_<X>).
// Every call answers whether it reached the library; a call that did not changes nothing. Texts are UTF-8
// here and UTF-16 on their way to and from the library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class SettingsApi {
public:
    virtual ~SettingsApi() = default;

    virtual std::optional<int32_t> GetNumber(const std::string& inName) = 0;
    virtual bool PutNumber(const std::string& inName, int32_t inValue) = 0;
    virtual std::optional<std::string> GetText(const std::string& inName) = 0;
    virtual bool PutText(const std::string& inName, const std::string& inText) = 0;
};
