// The one way a job reaches operating-system files: every name a job gives (file, run, status,
// filenameforall, deletefile, renamefile, VM images, font and resource folders) goes through these
// checks before any file-system call.
//
// Rules:
// - A job reads only regular files inside a root (FileRights: the host's search list, the font folder,
//   the ICC folder). A name loses a leading "%os%"; its ".." steps are collapsed as text; a name outside
//   every root is invalidfileaccess before anything is looked up.
// - Inside a root every name is opened beneath the root's folder without following a link at any step
//   (OpenBeneath.h): a link on the way is invalidfileaccess, whether it leads out or not, so a folder
//   swapped for a link while a name is opened cannot lead out. A file is looked at first and must then
//   be the very file opened (same device and inode): FIFOs, devices and folders are never opened.
// - Relative names are looked up in the working folder and then the search list; folders outside the
//   roots are skipped; a name found nowhere is undefinedfilename.
// - Writing (w, a or + in the access, deletefile, renamefile) needs the host's "wrfiles", else
//   invalidaccess before any file-system call; written files lie inside the roots too.
// - Names starting with '%' other than "%os%" are devices, the caller's business: here they are
//   undefinedfilename. Names longer than kMaxFileName are limitcheck, never cut.
// - A job holds at most FileRights::kMaxOpenFiles open files (limitcheck).
#pragma once

#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "pssrc/base/PSCEExport.h"
#include "pssrc/core/PSError.h"

class PSContext;

constexpr size_t kMaxFileName = 4096;

// Sets the job's roots and search list: inSearch is the host's list of folders separated by ';' (an
// empty entry names none), then come the font folder and inIccFolder (the system's ICC folder when
// empty). Replaces what was set before.
QPS_EXPORT void setFileRoots(PSContext& ioContext, std::string_view inSearch, std::string_view inIccFolder = {});

enum class FileAccessMode : uint8_t { Read, Write, Append, ReadUpdate, WriteUpdate, AppendUpdate };

// r, w or a, optionally followed by + (a trailing b is accepted and ignored); else invalidfileaccess.
QPS_EXPORT PSError parseFileAccess(std::string_view inAccess, FileAccessMode& outMode);
inline bool writesFile(FileAccessMode inMode) { return inMode != FileAccessMode::Read; }

// The name without a leading "%os%" (any case), runs of '/' after it collapsed to one; false when
// there was no such prefix (the name is then unchanged).
QPS_EXPORT bool stripOSDevice(std::string& ioName);

// An open file of the job: the descriptor (owned by the caller) and its real path.
struct OpenedFile {
    int fd = -1;
    std::string path;
};

// Opens a job's file under the rules above. Errors: limitcheck, undefinedfilename, invalidfileaccess,
// invalidaccess (writing without "wrfiles").
QPS_EXPORT PSError openJobFile(PSContext& ioContext, std::string_view inName, FileAccessMode inMode, OpenedFile& outFile);

// Looks a name up for reading as openJobFile does, without opening it: the real path and its status.
QPS_EXPORT PSError findJobFile(PSContext& ioContext, std::string_view inName, std::string& outPath, struct stat& outInfo);

// A folder inside the roots (for listing or adding to a folder list): its real path.
QPS_EXPORT PSError findJobFolder(PSContext& ioContext, std::string_view inName, std::string& outPath);
// The same for a folder a resource map names: a relative name is looked up along the search list only,
// never in the working folder (which the map's author cannot know); the first folder found is answered.
PSError findSearchListFolder(PSContext& ioContext, std::string_view inName, std::string& outPath);

// Removes a regular file (deletefile) or renames one (renamefile), both names inside the roots; needs
// "wrfiles". A failing rename is ioerror.
QPS_EXPORT PSError deleteJobFile(PSContext& ioContext, std::string_view inName);
QPS_EXPORT PSError renameJobFile(PSContext& ioContext, std::string_view inOld, std::string_view inNew);

// The regular files a pattern names (filenameforall), sorted: '*' matches any run of bytes, '?' one
// byte, '\' makes the next byte plain; wildcards count in the last step only. A relative pattern is
// matched in the working folder and the search list and answers relative names; a pattern whose
// folder is outside the roots is invalidfileaccess; one naming another device matches nothing.
QPS_EXPORT PSError listJobFiles(PSContext& ioContext, std::string_view inPattern, std::vector<std::string>& outNames);

// Whether inName matches the pattern as filenameforall matches.
QPS_EXPORT bool matchesFilePattern(std::string_view inPattern, std::string_view inName);
