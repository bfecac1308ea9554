/*
 * Turns C library errno values into Win32 codes, keeps a last error for each thread, and finds the
 * sentence for a code. Two constant tables drive it: SetLastErrorFromErrno looks an errno up in
 * the first through Win32ErrorFromErrno and stores the result, and SystemMessageText finds a
 * code's wording in the second. A failure thus travels from errno to code to text, with only the
 * code kept between calls.
 */
#include "platform/kernel/Win32Error.h"

#include <cerrno>

namespace {

// Holds the last value stored on this thread until the next SetLastError there; reading it does
// not reset it. A success stored as 0 overwrites an earlier failure.
thread_local int32_t tLastError = ERROR_SUCCESS;

struct ErrnoMapping {
    int errnoValue;
    int32_t code;
};

// Several errno values share one code, so the way back is not unique: EACCES, EPERM and EISDIR all
// give 5. The search takes the first row that matches, so a second row for the same errno would
// have no effect. Names that Linux defines as the same number, such as EAGAIN and EWOULDBLOCK,
// need one row only.
constexpr ErrnoMapping kErrnoMap[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND},       {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},  {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EACCES, ERROR_ACCESS_DENIED},        {EPERM, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},        {EBADF, ERROR_INVALID_HANDLE},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},    {EXDEV, ERROR_NOT_SAME_DEVICE},
    {EROFS, ERROR_WRITE_PROTECT},         {ENXIO, ERROR_NOT_READY},
    {ENODEV, ERROR_NOT_READY},            {ESPIPE, ERROR_SEEK},
    {EBUSY, ERROR_BUSY},                  {ETXTBSY, ERROR_SHARING_VIOLATION},
    {EAGAIN, ERROR_NO_SYSTEM_RESOURCES},  {EDEADLK, ERROR_LOCK_VIOLATION},
    {ENOLCK, ERROR_LOCK_VIOLATION},       {ENOTSUP, ERROR_NOT_SUPPORTED},
    {ENOSYS, ERROR_CALL_NOT_IMPLEMENTED}, {EEXIST, ERROR_FILE_EXISTS},
    {EINVAL, ERROR_INVALID_PARAMETER},    {EPIPE, ERROR_BROKEN_PIPE},
    {ENOSPC, ERROR_DISK_FULL},            {EDQUOT, ERROR_DISK_FULL},
    {EFBIG, ERROR_DISK_FULL},             {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},     {ENOEXEC, ERROR_BAD_EXE_FORMAT},
    {ECHILD, ERROR_WAIT_NO_CHILDREN},     {ERANGE, ERROR_ARITHMETIC_OVERFLOW},
    {EOVERFLOW, ERROR_ARITHMETIC_OVERFLOW}, {EINTR, ERROR_OPERATION_ABORTED},
    {ECANCELED, ERROR_OPERATION_ABORTED}, {EFAULT, ERROR_NOACCESS},
    {EIO, ERROR_IO_DEVICE},               {ETIMEDOUT, ERROR_TIMEOUT},
    {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
};

// The text is a string literal, so a row owns nothing and the table needs no set-up at run time.
struct MessageText {
    int32_t code;
    const char* text;
};

// The rows cover each code the header declares; a code added there without a row here makes
// SystemMessageText answer null. They stand in rising order, but the search goes row by row and
// does not rely on it.
constexpr MessageText kMessages[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, "Incorrect function."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough storage is available to process this command."},
    {ERROR_INVALID_DATA, "The data is invalid."},
    {ERROR_OUTOFMEMORY, "Not enough storage is available to complete this operation."},
    {ERROR_INVALID_DRIVE, "The system cannot find the drive specified."},
    {ERROR_NOT_SAME_DEVICE, "The system cannot move the file to a different disk drive."},
    {ERROR_NO_MORE_FILES, "There are no more files."},
    {ERROR_WRITE_PROTECT, "The media is write protected."},
    {ERROR_NOT_READY, "The device is not ready."},
    {ERROR_SEEK, "The drive cannot locate a specific area or track on the disk."},
    {ERROR_WRITE_FAULT, "The system cannot write to the specified device."},
    {ERROR_READ_FAULT, "The system cannot read from the specified device."},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning."},
    {ERROR_SHARING_VIOLATION, "The process cannot access the file because it is being used by another process."},
    {ERROR_LOCK_VIOLATION,
     "The process cannot access the file because another process has locked a portion of the file."},
    {ERROR_HANDLE_EOF, "Reached the end of the file."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_BAD_NETPATH, "The network path was not found."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_BROKEN_PIPE, "The pipe has been ended."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_CALL_NOT_IMPLEMENTED, "This function is not supported on this system."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_WAIT_NO_CHILDREN, "There are no child processes to wait for."},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty."},
    {ERROR_BUSY, "The requested resource is in use."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_BAD_EXE_FORMAT, "%1 is not a valid Win32 application."},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
    {ERROR_MORE_DATA, "More data is available."},
    {WAIT_TIMEOUT, "The wait operation timed out."},
    {ERROR_NO_MORE_ITEMS, "No more data is available."},
    {ERROR_DIRECTORY, "The directory name is invalid."},
    {ERROR_NOT_OWNER, "Attempt to release mutex not owned by caller."},
    {ERROR_ARITHMETIC_OVERFLOW, "Arithmetic result exceeded 32 bits."},
    {ERROR_OPERATION_ABORTED,
     "The I/O operation has been aborted because of either a thread exit or an application request."},
    {ERROR_NOACCESS, "Invalid access to memory location."},
    {ERROR_CAN_NOT_COMPLETE, "Cannot complete this function."},
    {ERROR_NO_TOKEN, "An attempt was made to reference a token that does not exist."},
    {ERROR_CANTWRITE, "The configuration registry key could not be written."},
    {ERROR_IO_DEVICE, "The request could not be performed because of an I/O device error."},
    {ERROR_PRIVILEGE_NOT_HELD, "A required privilege is not held by the client."},
    {ERROR_LOGON_FAILURE, "The user name or password is incorrect."},
    {ERROR_NO_SYSTEM_RESOURCES, "Insufficient system resources exist to complete the requested service."},
    {ERROR_TIMEOUT, "This operation returned because the timeout period expired."},
    {ERROR_CANT_RESOLVE_FILENAME, "The name of the file cannot be resolved by the system."},
};

}  // namespace

int32_t GetLastError() { return tLastError; }

void SetLastError(int32_t inCode) { tLastError = inCode; }

// Leaves the thread's last error alone. ENOSPC, for example, walks down to its row and gives 112.
int32_t Win32ErrorFromErrno(int inErrno) {
    // Zero has no row in the table, so without this line success would fall through to
    // ERROR_GEN_FAILURE.
    if (inErrno == 0) return ERROR_SUCCESS;
    for (const ErrnoMapping& theMapping : kErrnoMap) {
        if (theMapping.errnoValue == inErrno) return theMapping.code;
    }
    // An errno without a row must still read as a failure, so it gets a nonzero code.
    return ERROR_GEN_FAILURE;
}

// The errno comes as an argument, so the caller has to read it before another library call can
// change it. ENOENT stores 2 and returns 2; an argument of 0 clears an earlier error.
int32_t SetLastErrorFromErrno(int inErrno) {
    int32_t theCode = Win32ErrorFromErrno(inErrno);
    SetLastError(theCode);
    return theCode;
}

// Hands out the pointer held in the row itself, with nothing copied or formatted: code 193 comes
// back with its "%1" still in it.
const char* SystemMessageText(int32_t inCode) {
    for (const MessageText& theMessage : kMessages) {
        if (theMessage.code == inCode) return theMessage.text;
    }
    // A caller has to test for this before using the result as a string.
    return nullptr;
}
