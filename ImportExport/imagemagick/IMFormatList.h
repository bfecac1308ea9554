// The ImageMagick formats the library may use, and their list as the installed MagickCore describes
// them. Only raster picture formats are allowed: coders that read other files, run programs, fetch URLs
// or interpret page descriptions are never reached, whatever a script names. MagickCore is started on
// first need, once per process. Any thread.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

struct IMFormat {
    std::string name;
    std::string description;
};

// Every format on the allow-list, as MagickCore names them.
std::span<const std::string_view> AllowedIMFormats();
// Whether a format (or coder) name, compared without case, is on the allow-list.
bool IsAllowedIMFormat(std::string_view inName);
// The allowed formats MagickCore can write, in MagickCore's order.
std::vector<IMFormat> IMFormatList();
