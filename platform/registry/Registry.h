// The machine-wide registry: keys and typed values kept as a file tree, shared by every process.
//
// The tree lives under the folder named by MORVELLAN_REGISTRY (default /var/lib/morvellan/registry, or
// ~/.local/share/morvellan/registry where that cannot be written). Each root is a folder, each key a
// folder below it, each value a file holding its type and bytes. Key and value names are compared without
// regard to case and keep the case they were created with. Every write goes to a temporary file renamed
// into place, and every read opens the file afresh, so another process's write is seen at the next read
// and a reader never sees half a value. All functions are safe on any thread; none keeps state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry {

enum class Root { LocalMachine, ClassesRoot };

// Value types, numbered as the registry numbers them.
enum ValueType : uint32_t {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
};

struct Value {
    uint32_t type = REG_NONE;
    std::vector<uint8_t> data;
};

// Key paths use backslashes between names ("SOFTWARE\\Kestrelwynd\\MorvellanCOM\\6"); the value name ""
// is the key's default value. Results are Win32 error codes: ERROR_SUCCESS, ERROR_FILE_NOT_FOUND for a
// missing key or value, ERROR_INVALID_PARAMETER for a name that cannot be stored, ERROR_ACCESS_DENIED
// or ERROR_CANTWRITE when the tree cannot be written.

// The folder the tree lives in, as the environment names it now.
std::filesystem::path RootFolder();

int32_t CreateKey(Root inRoot, std::string_view inKeyPath);
bool KeyExists(Root inRoot, std::string_view inKeyPath);
// Removes the key with its values and every subkey.
int32_t DeleteKeyTree(Root inRoot, std::string_view inKeyPath);

// Creates the key when missing, then replaces the value whole.
int32_t SetValue(Root inRoot, std::string_view inKeyPath, std::string_view inName, uint32_t inType,
                 const void* inData, size_t inSize);
int32_t SetString(Root inRoot, std::string_view inKeyPath, std::string_view inName, std::string_view inText);
int32_t GetValue(Root inRoot, std::string_view inKeyPath, std::string_view inName, Value& outValue);
int32_t DeleteValue(Root inRoot, std::string_view inKeyPath, std::string_view inName);

// Names of the subkeys and of the values of a key, as created, sorted without regard to case.
std::vector<std::string> EnumKeys(Root inRoot, std::string_view inKeyPath);
std::vector<std::string> EnumValues(Root inRoot, std::string_view inKeyPath);

}  // namespace platform::registry
