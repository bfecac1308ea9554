// EGestalt: the engine behind Gestalt. It keeps the object's text charset (which selects the fonts
// listed) and answers the version questions and the machine-wide settings LogErrors and MaxSize, which
// it reads and writes at every call. Holds a QuickTime reference while it lives (none is usable here).
// Lives inside its Gestalt; one call at a time.
#pragma once

#include "ESource/EObject.h"

#include <cstdint>
#include <string>
#include <vector>

class EGestalt : public EObject {
public:
    EGestalt();
    ~EGestalt();

    // The build number, "6116".
    int32_t GetVersion(std::string& outVersion);
    // "%ld.%ld.%ld" of the QuickTime version; "0.0.0" when QuickTime is not loaded.
    int32_t GetQuickTime(std::string& outVersion);
    int32_t GetLogErrors(int32_t& outOn);
    // Stores 1 for any nonzero value; 1 with the error list when the setting cannot be written.
    int32_t SetLogErrors(int32_t inOn);
    int32_t GetMaxSize(int32_t& outSize);
    int32_t SetMaxSize(int32_t inSize);
    int32_t GetTextCharset(std::string& outCharset);
    // A text that names no charset and is no number gives 0 (ANSI); never fails.
    int32_t SetTextCharset(const std::string& inCharset);
    // Writes the message as one warning event, unchanged.
    int32_t Log(const std::string& inMessage);

    // The families installed for the object's charset, in order.
    std::vector<std::string> GetFontNames() const;
    // The graphics exporters: QuickTime's (none when it is not available), the ImageMagick formats as "name - description",
    // then "GIF" and "JPG".
    static std::vector<std::string> GetExporterNames();

private:
    int32_t mTextCharset = 0;
};
