// Helpers of the colour tests: a private registry, event log and lock folder with the profile search
// reset, the built-in profiles written out as files, and LittleCMS's transicc as an oracle.
#pragma once

#include "Graphics/Color/ProfileLookup.h"
#include "tests/Utilities/Errors/EventFileFixture.h"
#include "tests/support/Oracles.h"

#include <array>
#include <string>
#include <vector>

namespace colortest {

class ColorFixture : public EventFileFixture {
protected:
    void SetUp() override { ResetProfileSearchForTesting(); }
    void TearDown() override { ResetProfileSearchForTesting(); }
};

// Writes the built-in profile of that name ("SRGB", "CMYK", "GRAY") into the folder; its path.
std::string WriteBuiltinProfile(const mvtest::TempDir& inDir, const char* inName);

// Runs transicc over the values (one pixel per entry, in transicc's units: 0..255 for RGB, 0..100 for
// CMYK and gray percentages, L*a*b*), answering the output values, or an empty list on failure.
// inFlags are transicc's own flags ("-i<profile>", "-o<profile>", "-t<intent>").
std::vector<std::vector<double>> RunTransicc(const mvtest::TempDir& inDir, const std::vector<std::string>& inFlags,
                                             const std::vector<std::vector<double>>& inValues);

inline constexpr char kTransicc[] = "/usr/bin/transicc";

}  // namespace colortest
