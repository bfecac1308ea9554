// Checks a shared library's exports against its allow-list (exports/<library>.txt): every symbol the
// library exports must be listed, and every listed name exported.
#pragma once

#include <filesystem>
#include <string>

namespace mvtest {

// Empty when the library's defined dynamic symbols (as `nm -DC` names them; less the linker's own
// _init, _fini, _edata, _end and __bss_start, AddressSanitizer's __odr_asan indicators and the weak
// copies of standard-library templates) are exactly the names of the list (one per line; blank lines
// and lines starting with '#' are skipped). Otherwise one line per difference, "extra: <name>"
// for an export the list lacks and "missing: <name>" for a listed name that is not exported.
std::string CompareExports(const std::filesystem::path& inLibrary, const std::filesystem::path& inList);

// Empty when CompareExports finds no difference; otherwise the failure message: the list and the
// library, what to do, and every difference.
std::string ExportListFailure(const std::filesystem::path& inLibrary, const std::filesystem::path& inList);

}  // namespace mvtest
