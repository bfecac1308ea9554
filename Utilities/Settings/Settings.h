// Machine-wide settings of the graphics library, kept under one key of the machine registry.
//
// Numbers are read afresh at every use, so a change made by the settings program takes effect at the
// next call; strings are stored as binary text and read with %VARIABLE% environment strings expanded.
// Readers never fail: a missing key, a missing value or a value that does not fit yields the default.
// Writers return the registry's result (a Win32 error code, 0 for success). Safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// "SOFTWARE\Kestrelwynd\MorvellanCOM\6"
extern const char kPrefKeyPath[];

// The numeric settings, each with its value name and default (see kNumberSettings).
enum class Setting {
    APSImport, AutoRecover, DNGImport, DNGInfo, EPSFImport, EPSFInfo, EnableImpersonation, ExifAllTags,
    GDIPlusImport, GDIPlusInfo, GenImportTiff, IJLImport, IJLExport, IMImport, IMExport, IMInfo,
    InvertCMYKJPEG, IPLTransform, JB2Info, JPEGInfo, TIFFInfo, LittleCMS, LogAsserts, LogErrors,
    LogOperations, LogMaxFileSize, MappedBitmap, MaxOperationTime, MaxSize, MaxTxtFile, PSImport, PSInfo,
    PSDImport, PSDInfo, QTImport, QTExport, QTInfo, QTImportMovies, QTInfoMovies, QTImportMPEG,
    QTMemoryIP, QTMemoryOP, QTPointSampleDepth, ReduceDepth, ReduceDepthSize, TXTImport, UnloadQuickTime,
    UnloadQuickTimePeriod, UseLZW, UseMutexDispatch, UseQuickTime, VetJPEGs,
};

struct NumberSetting {
    Setting setting;
    const char* name;
    int32_t defaultValue;
};

// One row per Setting, in the enumeration's order.
extern const NumberSetting kNumberSettings[];
const NumberSetting& SettingInfo(Setting inSetting);

// The setting's current value, or its default.
int32_t ReadSetting(Setting inSetting);

// What a call says of a picture above the pixel limit: "Image is bigger than the maximum we allow. This
// maximum can only be changed by a System Administrator.", then the limit MaxSize sets now and its name.
std::string TooBigText();

void CopyPrefKeyPath(char* outBuffer);  // at least sizeof kPrefKeyPath bytes

// The stored number (REG_DWORD, four bytes), else the default. A value of another type (a text, binary
// bytes) is not read as a number: it gives the default, and the event log says so once for each setting
// and type.
int32_t ReadPrefLong(const char* inName, int32_t inDefault);
int32_t WritePrefLong(const char* inName, int32_t inValue);
// Stores inLength bytes of text as REG_BINARY, without a terminating NUL.
int32_t WritePrefString(const char* inName, const char* inText, size_t inLength);
// The stored bytes, whatever their type; empty on any failure.
std::vector<uint8_t> ReadPrefBinary(const char* inName);

// The stored text (binary bytes as the settings are kept, or a text value) when it exists and is shorter
// than inCapacity, else the default; a value of another type gives the default, said once as above.
std::string ReadPrefString(const char* inName, const char* inDefault, size_t inCapacity);
// ReadPrefString with a capacity of 260, then environment strings expanded (at most inCapacity - 1
// characters; a longer expansion gives the unexpanded text).
std::string ReadPrefStringExpanded(const char* inName, const char* inDefault, size_t inCapacity);
// ReadPrefStringExpanded with capacity 260, then a '/' appended when the text is not empty, shorter
// than 259 characters and does not already end in one.
std::string ReadPrefFolder(const char* inName, const char* inDefault);

// Expands %NAME% environment strings; an unknown name stays as written.
std::string ExpandEnvironmentStrings(const std::string& inText);

// The operating-system class other code chooses defaults by: on this platform always 7 (a current
// system), so the defaults of the newest systems apply.
int32_t GetOSClass();

// The timing-log folder as stored (default "/tmp/"), with a trailing '/'.
std::string ReadLogDirectorySetting();
// ReadLogDirectorySetting expanded once more into at most 255 characters, ending in '/' when not empty.
std::string GetLogDirectory();
int32_t SetLogDirectory(const char* inText);
// The ICC profile folder (default "/usr/share/color/icc"), ending in '/' when not empty.
std::string GetColorProfileDirectory();
int32_t SetColorProfileDirectory(const char* inText);
// EpsMinLineWidth as stored (default "0.001").
std::string GetEpsMinLineWidth();

// ModulePath: the full path of a library file (REG_SZ, NUL included).
int32_t WriteModulePath(const char* inModuleFile);
// Only the local machine can be asked: a machine name other than empty, "localhost" or this host's own
// name gives ERROR_BAD_NETPATH.
int32_t ReadModulePath(const char* inMachineName, std::string& outPath);
