/*
 * Reads and writes the library's settings as values under one registry key of the local machine.
 * Numbers go from ReadSetting through the table row of the setting to ReadPrefLong, which falls
 * back to the row's default. Texts go through ReadPrefString, then environment expansion, and
 * folders finally get a closing slash. A value of an unsuitable type counts as unset and is
 * reported to the event log. Settings are not cached here, so a changed registry value is seen at
 * the next read; the only state kept is the set of reports already made.
 */
#include "Utilities/Settings/Settings.h"

#include "Utilities/Errors/EventLog.h"
#include "platform/kernel/Win32Error.h"
#include "platform/registry/Registry.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <strings.h>
#include <unistd.h>

namespace reg = platform::registry;

const char kPrefKeyPath[] = "SOFTWARE\\Kestrelwynd\\MorvellanCOM\\6";

namespace {

constexpr size_t kPathCapacity = 260;  // the folder settings' buffer, NUL included
constexpr char kDefaultLogDirectory[] = "/tmp/";
// Unlike the log folder's default, this one has no closing slash; GetColorProfileDirectory adds
// it.
constexpr char kDefaultColorProfileDirectory[] = "/usr/share/color/icc";
constexpr char kDefaultEpsMinLineWidth[] = "0.001";

// The text settings are kept as binary bytes; a text value holds a text as well.
bool IsSettingTextType(uint32_t inType) {
    return inType == reg::REG_BINARY || inType == reg::REG_SZ || inType == reg::REG_EXPAND_SZ;
}

// Serves the wording of the event log only; a type not listed here, such as a 64-bit number, is
// reported as "unknown".
const char* RegistryTypeName(uint32_t inType) {
    switch (inType) {
        case reg::REG_NONE: return "REG_NONE";
        case reg::REG_SZ: return "REG_SZ";
        case reg::REG_EXPAND_SZ: return "REG_EXPAND_SZ";
        case reg::REG_BINARY: return "REG_BINARY";
        case reg::REG_DWORD: return "REG_DWORD";
        default: return "unknown";
    }
}

// The limit is the greatest length the result may have. With 259, a folder of 258 characters still
// gets its slash, while one of 259 is left as it is. An empty folder stays empty, since a lone
// slash would turn it into the root folder.
void AppendSlashUnder(std::string& ioFolder, size_t inLimit) {
    if (!ioFolder.empty() && ioFolder.size() < inLimit && ioFolder.back() != '/') ioFolder += '/';
}

// A value of another type than its setting's is said once in the event log, for each setting and type,
// however often it is read.
void ReportSettingOfWrongType(const char* inName, const reg::Value& inValue, const std::string& inDefault) {
    static std::mutex theLock;
    static std::set<std::pair<std::string, uint32_t>> theReported;
    std::string theKey(inName);
    // Registry value names ignore case, so the key is lowered to count "MaxSize" and "maxsize" as
    // one setting. The unsigned char parameter matters: std::tolower is undefined for negative
    // values other than EOF.
    std::transform(theKey.begin(), theKey.end(), theKey.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    {
        std::lock_guard<std::mutex> theGuard(theLock);
        // The type is part of the key, so a setting whose wrong type changes to another wrong type
        // is reported once more. The guard ends with this block, before the event is logged: a
        // logging call that came back here would otherwise wait on its own lock.
        if (!theReported.emplace(std::move(theKey), inValue.type).second) return;
    }
    LogEventFormat("The setting %s holds a value of type %s (%zu bytes), which it does not read; its default %s is used.",
                   EventType::Warning, inName, RegistryTypeName(inValue.type), inValue.data.size(), inDefault.c_str());
}

void ReportSettingOfWrongType(const char* inName, const reg::Value& inValue, int32_t inDefault) {
    ReportSettingOfWrongType(inName, inValue, std::to_string(inDefault));
}

}  // namespace

// The rows must follow the order of the Setting enumeration, because SettingInfo uses the
// enumerator as the index. The text is the value's name in the registry and the number is the
// default used while the value is missing or is no proper number.
constexpr NumberSetting kNumberSettings[] = {
    {Setting::APSImport, "APSImport", 1},
    {Setting::AutoRecover, "AutoRecover", 1},
    {Setting::DNGImport, "DNGImport", 1},
    {Setting::DNGInfo, "DNGInfo", 1},
    {Setting::EPSFImport, "EPSFImport", 1},
    {Setting::EPSFInfo, "EPSFInfo", 1},
    {Setting::EnableImpersonation, "EnableImpersonation", 0},
    {Setting::ExifAllTags, "ExifAllTags", 1},
    {Setting::GDIPlusImport, "GDIPlusImport", 1},
    {Setting::GDIPlusInfo, "GDIPlusInfo", 1},
    {Setting::GenImportTiff, "GenImportTiff", 1},
    {Setting::IJLImport, "IJLImport", 1},
    {Setting::IJLExport, "IJLExport", 1},
    {Setting::IMImport, "IMImport", 1},
    {Setting::IMExport, "IMExport", 1},
    {Setting::IMInfo, "IMInfo", 1},
    {Setting::InvertCMYKJPEG, "InvertCMYKJPEG", 1},
    {Setting::IPLTransform, "IPLTransform", 1},
    {Setting::JB2Info, "JB2Info", 1},
    {Setting::JPEGInfo, "JPEGInfo", 1},
    {Setting::TIFFInfo, "TIFFInfo", 1},
    {Setting::LittleCMS, "LittleCMS", 1},
    {Setting::LogAsserts, "LogAsserts", 1},
    {Setting::LogErrors, "LogErrors", 0},
    {Setting::LogOperations, "LogOperations", 0},
    {Setting::LogMaxFileSize, "LogMaxFileSize", 65535},
    {Setting::MappedBitmap, "MappedBitmap", 0},
    {Setting::MaxOperationTime, "MaxOperationTime", 1000},
    {Setting::MaxSize, "MaxSize", 2000},
    {Setting::MaxTxtFile, "MaxTxtFile", 5000},
    {Setting::PSImport, "PSImport", 1},
    {Setting::PSInfo, "PSInfo", 1},
    {Setting::PSDImport, "PSDImport", 1},
    {Setting::PSDInfo, "PSDInfo", 1},
    {Setting::QTImport, "QTImport", 1},
    {Setting::QTExport, "QTExport", 1},
    {Setting::QTInfo, "QTInfo", 1},
    {Setting::QTImportMovies, "QTImportMovies", 0},
    {Setting::QTInfoMovies, "QTInfoMovies", 0},
    {Setting::QTImportMPEG, "QTImportMPEG", 1},
    {Setting::QTMemoryIP, "QTMemoryIP", 1},
    {Setting::QTMemoryOP, "QTMemoryOP", 1},
    {Setting::QTPointSampleDepth, "QTPointSampleDepth", 8},
    {Setting::ReduceDepth, "ReduceDepth", 1},
    {Setting::ReduceDepthSize, "ReduceDepthSize", 1000},
    {Setting::TXTImport, "TXTImport", 1},
    {Setting::UnloadQuickTime, "UnloadQuickTime", 0},
    {Setting::UnloadQuickTimePeriod, "UnloadQuickTimePeriod", 10000},
    {Setting::UseLZW, "UseLZW", 1},
    {Setting::UseMutexDispatch, "UseMutexDispatch", 1},
    {Setting::UseQuickTime, "UseQuickTime", 1},
    {Setting::VetJPEGs, "VetJPEGs", 1},
};

// Each row sits at its setting's position, so a setting is found by indexing.
static_assert([] {
    for (size_t i = 0; i < std::size(kNumberSettings); ++i)
        if (static_cast<size_t>(kNumberSettings[i].setting) != i) return false;
    // The count catches rows missing at the end, which the loop cannot see. It takes VetJPEGs as
    // the last enumerator, so a setting added behind it needs its name here too.
    return std::size(kNumberSettings) == static_cast<size_t>(Setting::VetJPEGs) + 1;
}());

// There is no range check: the argument must be a real enumerator, not a number cast to Setting.
const NumberSetting& SettingInfo(Setting inSetting) { return kNumberSettings[static_cast<size_t>(inSetting)]; }

int32_t ReadSetting(Setting inSetting) {
    const NumberSetting& theInfo = SettingInfo(inSetting);
    return ReadPrefLong(theInfo.name, theInfo.defaultValue);
}

std::string TooBigText() {
    // The limit is read anew for each message, so the text quotes the value in force: with the
    // default, "2000 x 2000".
    const int32_t theSide = ReadSetting(Setting::MaxSize);
    return "Image is bigger than the maximum we allow. This maximum can only be changed by a System Administrator. "
           "The largest picture allowed is " + std::to_string(theSide) + " x " + std::to_string(theSide) +
           " pixels (the setting MaxSize).";
}

// The copy includes the closing NUL, so the caller's buffer must hold at least sizeof kPrefKeyPath
// bytes, which is 36.
void CopyPrefKeyPath(char* outBuffer) { std::memcpy(outBuffer, kPrefKeyPath, sizeof kPrefKeyPath); }

int32_t ReadPrefLong(const char* inName, int32_t inDefault) {
    reg::Value theValue;
    if (reg::GetValue(reg::Root::LocalMachine, kPrefKeyPath, inName, theValue) != ERROR_SUCCESS) return inDefault;
    // Only a number is read as one: the bytes of a text or of a binary value laid over the default would
    // make another number of it (a text "10" as MaxSize lifts the picture limit), so they count as unset.
    if (theValue.type != reg::REG_DWORD || theValue.data.size() != sizeof(uint32_t)) {
        ReportSettingOfWrongType(inName, theValue, inDefault);
        return inDefault;
    }
    // The bytes are put together lowest first, whatever the host's byte order: D0 07 00 00 gives
    // 208 + 1792 = 2000. Widening to uint32_t before the shift keeps a top byte of 80 or more from
    // overflowing a signed int.
    uint32_t theSlot = 0;
    for (size_t i = 0; i < sizeof(uint32_t); ++i) theSlot |= uint32_t(theValue.data[i]) << (8 * i);
    return static_cast<int32_t>(theSlot);
}

int32_t WritePrefLong(const char* inName, int32_t inValue) {
    uint8_t theBytes[4];
    // This mirrors ReadPrefLong, lowest byte first. The value is made unsigned before shifting, so
    // -1 is stored as FF FF FF FF and reads back as -1.
    for (int i = 0; i < 4; ++i) theBytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(inValue) >> (8 * i));
    return reg::SetValue(reg::Root::LocalMachine, kPrefKeyPath, inName, reg::REG_DWORD, theBytes, sizeof theBytes);
}

// Exactly inLength bytes are stored, with no NUL added; ReadPrefString copes with a text that has
// none.
int32_t WritePrefString(const char* inName, const char* inText, size_t inLength) {
    return reg::SetValue(reg::Root::LocalMachine, kPrefKeyPath, inName, reg::REG_BINARY, inText, inLength);
}

// The type is not looked at, and a missing value gives the same empty result as a stored value of
// no bytes.
std::vector<uint8_t> ReadPrefBinary(const char* inName) {
    reg::Value theValue;
    if (reg::GetValue(reg::Root::LocalMachine, kPrefKeyPath, inName, theValue) != ERROR_SUCCESS) return {};
    // A member of a local object is not moved by a plain return, so std::move is what spares
    // copying the bytes.
    return std::move(theValue.data);
}

std::string ReadPrefString(const char* inName, const char* inDefault, size_t inCapacity) {
    std::string theText = inDefault ? inDefault : "";
    reg::Value theValue;
    if (reg::GetValue(reg::Root::LocalMachine, kPrefKeyPath, inName, theValue) != ERROR_SUCCESS) return theText;
    if (!IsSettingTextType(theValue.type)) {
        ReportSettingOfWrongType(inName, theValue, theText);
        return theText;
    }
    // The capacity counts a closing NUL, so with 260 at most 259 stored bytes are taken. A longer
    // value is not cut: the default is returned instead, as half a path would name another folder.
    if (theValue.data.size() < inCapacity) {
        // The stored bytes are a text: it ends at its first NUL, if any.
        auto theEnd = std::find(theValue.data.begin(), theValue.data.end(), uint8_t(0));
        theText.assign(theValue.data.begin(), theEnd);
    }
    return theText;
}

std::string ExpandEnvironmentStrings(const std::string& inText) {
    std::string theResult;
    size_t i = 0;
    while (i < inText.size()) {
        // A '%' with no partner further on is copied as an ordinary character, as is anything
        // outside a pair.
        size_t theClose = inText[i] == '%' ? inText.find('%', i + 1) : std::string::npos;
        if (theClose == std::string::npos) {
            theResult += inText[i++];
            continue;
        }
        std::string theName = inText.substr(i + 1, theClose - i - 1);
        // An empty name, as in "%%", is treated as unknown. A variable that is set but empty
        // counts as known, and its reference vanishes from the result.
        const char* theValue = theName.empty() ? nullptr : std::getenv(theName.c_str());
        if (theValue) {
            theResult += theValue;
            i = theClose + 1;
        } else {
            // Unknown names stay as written; the closing '%' may open the next name.
            theResult += inText.substr(i, theClose - i);
            // With A unset and HOME set to "/root", "%A%HOME%" first yields "%A"; the second '%'
            // then opens "%HOME%", giving "%A/root". The closing position lies beyond i, so the
            // loop moves forward each time.
            i = theClose;
        }
    }
    return theResult;
}

std::string ReadPrefStringExpanded(const char* inName, const char* inDefault, size_t inCapacity) {
    std::string theText = ReadPrefString(inName, inDefault, kPathCapacity);
    std::string theExpanded = ExpandEnvironmentStrings(theText);
    // If the expanded text does not fit, the unexpanded one is returned, cut to the capacity less
    // one for the NUL. The inner test keeps a capacity of 0 from wrapping round to a huge length.
    return theExpanded.size() < inCapacity ? theExpanded : theText.substr(0, inCapacity ? inCapacity - 1 : 0);
}

std::string ReadPrefFolder(const char* inName, const char* inDefault) {
    std::string theFolder = ReadPrefStringExpanded(inName, inDefault, kPathCapacity);
    // One less than the capacity leaves room for the NUL once the slash is added.
    AppendSlashUnder(theFolder, kPathCapacity - 1);
    return theFolder;
}

int32_t GetOSClass() { return 7; }

std::string ReadLogDirectorySetting() { return ReadPrefFolder("LogDirectory", kDefaultLogDirectory); }

std::string GetLogDirectory() {
    std::string theSetting = ReadLogDirectorySetting();
    // The setting has been expanded once already; this second pass resolves references that came
    // in through a variable's own value.
    std::string theFolder = ExpandEnvironmentStrings(theSetting);
    // A folder that grows beyond 255 characters in the second pass gives way to the first 255
    // characters of the setting. The slash is added afterwards, so the result may have 256.
    if (theFolder.size() > 255) theFolder = theSetting.substr(0, 255);
    if (!theFolder.empty() && theFolder.back() != '/') theFolder += '/';
    return theFolder;
}

// The text must not be null, as std::strlen reads it at once. An empty text is stored as a value
// of no bytes, which reads back as an empty folder and not as the default.
int32_t SetLogDirectory(const char* inText) { return WritePrefString("LogDirectory", inText, std::strlen(inText)); }

std::string GetColorProfileDirectory() {
    std::string theFolder = ReadPrefStringExpanded("ColorProfileDirectory", kDefaultColorProfileDirectory, kPathCapacity);
    AppendSlashUnder(theFolder, kPathCapacity - 1);
    return theFolder;
}

int32_t SetColorProfileDirectory(const char* inText) {
    return WritePrefString("ColorProfileDirectory", inText, std::strlen(inText));
}

std::string GetEpsMinLineWidth() { return ReadPrefString("EpsMinLineWidth", kDefaultEpsMinLineWidth, kPathCapacity); }

int32_t WriteModulePath(const char* inModuleFile) {
    if (!inModuleFile || !*inModuleFile) return ERROR_FILE_NOT_FOUND;
    std::string thePath(inModuleFile);
    // A path of 259 characters is the longest accepted, and a longer one is refused rather than
    // cut.
    if (thePath.size() >= kPathCapacity) return ERROR_INVALID_PARAMETER;
    // The path is stored as a registry text with its NUL, hence the size plus 1, unlike the folder
    // settings, which are binary without one.
    return reg::SetValue(reg::Root::LocalMachine, kPrefKeyPath, "ModulePath", reg::REG_SZ, thePath.c_str(), thePath.size() + 1);
}

int32_t ReadModulePath(const char* inMachineName, std::string& outPath) {
    // Only this machine's registry is read. A null or empty name and "localhost" mean this
    // machine; another name must equal the host name, ignoring case, or the call fails with
    // ERROR_BAD_NETPATH.
    if (inMachineName && *inMachineName && std::strcmp(inMachineName, "localhost") != 0) {
        char theHost[256] = {};
        // The last byte of the zeroed buffer is held back because gethostname need not terminate a
        // name it had to cut.
        if (gethostname(theHost, sizeof theHost - 1) != 0 || strcasecmp(theHost, inMachineName) != 0) return ERROR_BAD_NETPATH;
    }
    reg::Value theValue;
    int32_t theResult = reg::GetValue(reg::Root::LocalMachine, kPrefKeyPath, "ModulePath", theValue);
    // On this and the earlier failure outPath keeps what the caller had in it.
    if (theResult != ERROR_SUCCESS) return theResult;
    auto theEnd = std::find(theValue.data.begin(), theValue.data.end(), uint8_t(0));
    outPath.assign(theValue.data.begin(), theEnd);
    return ERROR_SUCCESS;
}
