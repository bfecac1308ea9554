/*
 * Runs nm on a library, reduces its output to a set of names and compares that set with the names
 * read from a list file. Both sides are sorted sets, so duplicates vanish and the differences come
 * out in a stable order, extras before missing names. Since an empty answer means agreement, a
 * failed nm is answered with text as well and cannot pass for a match.
 */
#include "tests/support/ExportList.h"

#include "tests/support/TestSupport.h"

#include <set>
#include <sstream>

namespace mvtest {

namespace {

const std::set<std::string> kLinkerSymbols = {"_init", "_fini", "_edata", "_end", "__bss_start"};

// Symbols that are not the library's interface: the linker's own, AddressSanitizer's ODR indicators, and
// the weak or unique copies of standard-library templates (the standard library's namespace keeps
// default visibility; every library carries identical copies).
bool IsForeign(char inType, const std::string& inName) {
    if (kLinkerSymbols.count(inName) || inName.rfind("__odr_asan", 0) == 0) return true;
    const bool theWeak = inType == 'W' || inType == 'V' || inType == 'u' || inType == 'w' || inType == 'v';
    // Being weak is not enough: a weak symbol without std:: in its name still counts as an export
    // and must be listed.
    return theWeak && inName.find("std::") != std::string::npos;
}

// A list that cannot be opened reads as empty, so every export then shows up as extra.
std::set<std::string> ListedNames(const std::filesystem::path& inList) {
    std::set<std::string> theNames;
    std::istringstream theLines(ReadFileBytes(inList));
    for (std::string theLine; std::getline(theLines, theLine);)
        if (!theLine.empty() && theLine[0] != '#') theNames.insert(theLine);
    return theNames;
}

}  // namespace

std::string CompareExports(const std::filesystem::path& inLibrary, const std::filesystem::path& inList) {
    TempDir theDir;
    const ProgramRun theRun = RunProgram("/usr/bin/nm", {"-DC", "--defined-only", inLibrary.string()}, theDir.path());
    if (theRun.exitCode != 0) return "nm failed: " + theRun.err;
    std::set<std::string> theExported;
    std::istringstream theLines(theRun.out);
    for (std::string theLine; std::getline(theLines, theLine);) {
        // "<address> <type> <name>"; the name may hold blanks.
        const size_t theType = theLine.find(' ');
        // In "0000000000001139 T Foo(int)" the blank is at 16, the type at 17 and the name at 19,
        // hence the 3. Lines too short for that are passed over, which keeps the indexes below in
        // range.
        if (theType == std::string::npos || theType + 3 > theLine.size()) continue;
        std::string theName = theLine.substr(theType + 3);
        if (!IsForeign(theLine[theType + 1], theName)) theExported.insert(std::move(theName));
    }
    const std::set<std::string> theListed = ListedNames(inList);
    std::string theDifferences;
    for (const std::string& theName : theExported)
        if (!theListed.count(theName)) theDifferences += "extra: " + theName + "\n";
    for (const std::string& theName : theListed)
        if (!theExported.count(theName)) theDifferences += "missing: " + theName + "\n";
    return theDifferences;
}

std::string ExportListFailure(const std::filesystem::path& inLibrary, const std::filesystem::path& inList) {
    const std::string theDifferences = CompareExports(inLibrary, inList);
    if (theDifferences.empty()) return theDifferences;
    return "exports/" + inList.filename().string() + " differs from what " + inLibrary.filename().string() +
           " exports (add each extra name, remove each missing one):\n" + theDifferences;
}

}  // namespace mvtest
