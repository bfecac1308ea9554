// mvreg: look at and change the machine registry from the command line.
//
//   mvreg dump [KEY]                  the key (default: every root) with its values and subkeys
//   mvreg get KEY NAME                one value
//   mvreg set KEY NAME TYPE VALUE     TYPE: dword (decimal or 0x hex), sz, text (the text as binary
//                                     bytes, as the settings strings are kept), binary (hex bytes)
//   mvreg delete KEY [NAME]           one value, or the key with everything below it
//   mvreg register LIBRARY            loads an automation server library and calls its DllRegisterServer
//   mvreg unregister LIBRARY          the same with DllUnregisterServer
//
// KEY starts with its root, HKLM or HKCR (or HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT), and separates its
// names with backslashes: 'HKLM\SOFTWARE\Kestrelwynd\MorvellanCOM\6'. The value name "" (or @) is the
// key's default value. MORVELLAN_REGISTRY names the registry folder.
#include "platform/com/ServerLibrary.h"
#include "platform/kernel/Win32Error.h"
#include "platform/registry/Registry.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <strings.h>
#include <vector>

namespace reg = platform::registry;

namespace {

struct KeyName {
    reg::Root root;
    std::string path;  // below the root
};

// Cuts the text at its first backslash, compares the part before it with the root names regardless
// of case, and keeps the rest as the path. 'hklm\SOFTWARE\X' gives LocalMachine and 'SOFTWARE\X';
// a bare 'HKLM' gives an empty path, which stands for the root itself. On failure it prints its
// own message and leaves outKey as it was.
bool ParseKey(const std::string& inText, KeyName& outKey) {
    static const struct {
        const char* name;
        reg::Root root;
    } kRoots[] = {{"HKLM", reg::Root::LocalMachine}, {"HKEY_LOCAL_MACHINE", reg::Root::LocalMachine},
                  {"HKCR", reg::Root::ClassesRoot}, {"HKEY_CLASSES_ROOT", reg::Root::ClassesRoot}};
    std::string theRoot = inText.substr(0, inText.find('\\'));
    for (const auto& r : kRoots) {
        if (strcasecmp(theRoot.c_str(), r.name) == 0) {
            outKey.root = r.root;
            // The size comparison tells whether a backslash was found. Without one theRoot is the
            // whole text, and substr(size + 1) would start past the end and throw.
            outKey.path = theRoot.size() < inText.size() ? inText.substr(theRoot.size() + 1) : "";
            return true;
        }
    }
    std::fprintf(stderr, "mvreg: '%s' does not start with HKLM or HKCR\n", inText.c_str());
    return false;
}

// The registry calls take the empty name for the default value; PrintValue turns it back into @.
std::string ValueName(const std::string& inText) { return inText == "@" ? "" : inText; }

// The form depends on type and size: a REG_DWORD that does not hold exactly four bytes falls
// through to the hex form, so no byte is read past the end of the data.
void PrintValue(const std::string& inName, const reg::Value& inValue) {
    // The quoted temporary lives until the printf call is complete, so its c_str() is still valid
    // there.
    std::printf("%s=", inName.empty() ? "@" : ("\"" + inName + "\"").c_str());
    const auto& d = inValue.data;
    if (inValue.type == reg::REG_DWORD && d.size() == 4) {
        // The bytes are little-endian: 2A 01 00 00 prints as dword:0000012a. The top byte becomes
        // unsigned before its shift, since 0x80 or more shifted by 24 does not fit a signed int.
        std::printf("dword:%08x\n", unsigned(d[0] | d[1] << 8 | d[2] << 16 | unsigned(d[3]) << 24));
        return;
    }
    if (inValue.type == reg::REG_SZ || inValue.type == reg::REG_EXPAND_SZ) {
        std::string theText(d.begin(), d.end());
        // Printing stops at the first zero byte, so the terminator that set stores for sz does not
        // show.
        std::printf("\"%s\"\n", theText.c_str());
        return;
    }
    std::printf("hex(%u):", inValue.type);
    // Stays true while every byte so far is printable, and starts false for an empty value. 'abc'
    // stored with type text prints as 61,62,63 followed by the readable form.
    bool isText = !d.empty();
    for (size_t i = 0; i < d.size(); ++i) {
        std::printf(i ? ",%02x" : "%02x", d[i]);
        isText = isText && std::isprint(d[i]);
    }
    if (isText) std::printf("  ; \"%s\"", std::string(d.begin(), d.end()).c_str());
    std::printf("\n");
}

// Prints one key and then calls itself for each subkey, so a parent comes before its children and
// a whole branch before the next sibling. The path stays relative to the root; an empty one gets
// no backslash before the child's name.
void Dump(reg::Root inRoot, const std::string& inPath) {
    std::printf("[%s%s%s]\n", inRoot == reg::Root::LocalMachine ? "HKLM" : "HKCR", inPath.empty() ? "" : "\\", inPath.c_str());
    for (const std::string& theName : reg::EnumValues(inRoot, inPath)) {
        reg::Value theValue;
        // A value whose read fails is left out and the dump goes on.
        if (reg::GetValue(inRoot, inPath, theName, theValue) == ERROR_SUCCESS) PrintValue(theName, theValue);
    }
    std::printf("\n");
    for (const std::string& theKey : reg::EnumKeys(inRoot, inPath))
        Dump(inRoot, inPath.empty() ? theKey : inPath + "\\" + theKey);
}

// Commas and spaces are dropped before the digits are paired, so '0a,ff' and '0aff' both give 0A
// FF. An odd number of digits is refused; an empty text succeeds with no bytes. After a failure
// outBytes may hold the pairs read before the bad one.
bool ParseHexBytes(const std::string& inText, std::vector<uint8_t>& outBytes) {
    std::string theDigits;
    for (char c : inText)
        if (c != ',' && c != ' ') theDigits += c;
    if (theDigits.size() % 2) return false;
    for (size_t i = 0; i < theDigits.size(); i += 2) {
        char* theEnd = nullptr;
        std::string thePair = theDigits.substr(i, 2);
        long theByte = std::strtol(thePair.c_str(), &theEnd, 16);
        if (*theEnd) return false;
        outBytes.push_back(static_cast<uint8_t>(theByte));
    }
    return true;
}

// Exit status 1 means the command was understood but failed; Usage returns 2 for a command line
// that was not understood.
int Fail(int32_t inError, const char* inWhat) {
    std::fprintf(stderr, "mvreg: %s failed (error %d)\n", inWhat, inError);
    return 1;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: mvreg dump [KEY]\n"
                 "       mvreg get KEY NAME\n"
                 "       mvreg set KEY NAME dword|sz|text|binary VALUE\n"
                 "       mvreg delete KEY [NAME]\n"
                 "       mvreg register|unregister LIBRARY\n");
    return 2;
}

}  // namespace

// The commands that take no KEY are handled first, because everything after ParseKey relies on
// theKey being filled. Each command checks its exact argument count, and a wrong count ends in
// Usage.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return Usage();
    const std::string& theCommand = args[0];
    KeyName theKey{};
    if (theCommand == "dump" && args.size() == 1) {
        Dump(reg::Root::LocalMachine, "");
        Dump(reg::Root::ClassesRoot, "");
        return 0;
    }
    if ((theCommand == "register" || theCommand == "unregister") && args.size() == 2) {
        const auto theAction = theCommand == "register" ? platform::com::ServerRegistration::Register
                                                        : platform::com::ServerRegistration::Unregister;
        const HRESULT theResult = platform::com::CallServerRegistration(args[1], theAction);
        if (SUCCEEDED(theResult)) return 0;
        std::fprintf(stderr, "mvreg: %s of '%s' failed (0x%08X)\n", theCommand.c_str(), args[1].c_str(),
                     static_cast<unsigned>(theResult));
        return 1;
    }
    if (args.size() < 2 || !ParseKey(args[1], theKey)) return Usage();
    if (theCommand == "dump" && args.size() == 2) {
        // Dump reports no errors of its own, so a missing key has to be caught before it starts.
        if (!reg::KeyExists(theKey.root, theKey.path)) return Fail(ERROR_FILE_NOT_FOUND, "dump");
        Dump(theKey.root, theKey.path);
        return 0;
    }
    if (theCommand == "get" && args.size() == 3) {
        reg::Value theValue;
        int32_t r = reg::GetValue(theKey.root, theKey.path, ValueName(args[2]), theValue);
        if (r != ERROR_SUCCESS) return Fail(r, "get");
        PrintValue(ValueName(args[2]), theValue);
        return 0;
    }
    if (theCommand == "set" && args.size() == 5) {
        const std::string &theType = args[3], &theText = args[4];
        std::vector<uint8_t> theBytes;
        // The types text and binary keep this value; dword and sz replace it.
        uint32_t theRegType = reg::REG_BINARY;
        if (theType == "dword") {
            char* theEnd = nullptr;
            // Base 0 lets the 0x prefix select hex. The text is read both unsigned and signed so
            // that INT32_MIN to UINT32_MAX is accepted: 4294967295 and -1 both become FFFFFFFF.
            unsigned long long theNumber = std::strtoull(theText.c_str(), &theEnd, 0);
            bool isNegative = !theText.empty() && theText[0] == '-';
            long long theSigned = std::strtoll(theText.c_str(), nullptr, 0);
            // A character left at theEnd, such as the x in 12x, makes the number invalid. Numbers
            // out of range, like 4294967296 or -2147483649, are refused instead of being cut to 32
            // bits.
            if (theText.empty() || *theEnd || (isNegative ? theSigned < INT32_MIN : theNumber > UINT32_MAX)) return Usage();
            uint32_t theValue = isNegative ? static_cast<uint32_t>(theSigned) : static_cast<uint32_t>(theNumber);
            // Lowest byte first, the order PrintValue reads: 258 is stored as 02 01 00 00.
            for (int i = 0; i < 4; ++i) theBytes.push_back(static_cast<uint8_t>(theValue >> (8 * i)));
            theRegType = reg::REG_DWORD;
        } else if (theType == "sz") {
            theBytes.assign(theText.begin(), theText.end());
            // For sz the terminating zero is part of the stored data; text stores the characters
            // alone.
            theBytes.push_back(0);
            theRegType = reg::REG_SZ;
        } else if (theType == "text") {
            theBytes.assign(theText.begin(), theText.end());
        } else if (theType != "binary" || !ParseHexBytes(theText, theBytes)) {
            // Reached for an unknown type and for bad hex bytes alike, since ParseHexBytes runs
            // only when the type is binary.
            return Usage();
        }
        int32_t r = reg::SetValue(theKey.root, theKey.path, ValueName(args[2]), theRegType, theBytes.data(), theBytes.size());
        return r == ERROR_SUCCESS ? 0 : Fail(r, "set");
    }
    if (theCommand == "delete" && (args.size() == 2 || args.size() == 3)) {
        int32_t r = args.size() == 3 ? reg::DeleteValue(theKey.root, theKey.path, ValueName(args[2]))
                                     : reg::DeleteKeyTree(theKey.root, theKey.path);
        return r == ERROR_SUCCESS ? 0 : Fail(r, "delete");
    }
    return Usage();
}
