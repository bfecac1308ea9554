// The font folders of make_finder_fonts.py, made once per test program run.
#pragma once

#include <filesystem>
#include <string>

namespace findertest {

// The folder holding arial/, japanese/, collection/, type1/ and broken/; empty when the fonts could not
// be made (the caller's MV_REQUIRE_ORACLES names python3 first).
const std::filesystem::path& finderFonts();
// Copies a fixture folder into a fresh folder (tests that touch or delete fonts).
void copyFolder(const std::filesystem::path& inFrom, const std::filesystem::path& inTo);

}  // namespace findertest
