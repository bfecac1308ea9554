/*
 * Carries Channel calls out on a C stream. Once Close has nulled it, transfers and seeks do
 * nothing and answer zero or false, while Flush, AtEnd and a second Close report success.
 */
#include "ImportExport/png/StdioChannel.h"

#include <clocale>
#include <cstring>
#include <locale.h>

int64_t StdioChannel::Tell() { return mFile ? int64_t(std::ftell(mFile)) : 0; }

size_t StdioChannel::Read(void* outBuffer, size_t inCount) { return mFile ? std::fread(outBuffer, 1, inCount, mFile) : 0; }

bool StdioChannel::Seek(int64_t inOffset, SeekOrigin inOrigin) {
    if (!mFile) return false;
    const int theWhence = inOrigin == SeekOrigin::Start ? SEEK_SET : inOrigin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
    // An offset from the end counts backwards: 10 from End seeks to 10 bytes before it.
    return std::fseek(mFile, long(inOrigin == SeekOrigin::End ? -inOffset : inOffset), theWhence) == 0;
}

size_t StdioChannel::Write(const void* inData, size_t inCount) {
    return mFile ? std::fwrite(inData, 1, inCount, mFile) : 0;
}

int32_t StdioChannel::VPrintf(const char* inFormat, va_list inArguments) {
    if (!mFile) return 0;
    // Numbers must print with a point whatever the program's locale, so the C locale is made once,
    // set for this thread only, and replaced by the previous one after the print.
    static const locale_t kCLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    const locale_t thePrevious = kCLocale ? uselocale(kCLocale) : locale_t(0);
    const int theCount = std::vfprintf(mFile, inFormat, inArguments);
    if (kCLocale) uselocale(thePrevious);
    return theCount > 0 ? theCount : 0;
}

int32_t StdioChannel::PutString(const char* inText) {
    return mFile && std::fputs(inText, mFile) >= 0 ? int32_t(std::strlen(inText)) : 0;
}

int32_t StdioChannel::Close() {
    if (!mFile) return 0;
    const int theResult = std::fclose(mFile);
    mFile = nullptr;
    return theResult == 0 ? 0 : 1;
}

bool StdioChannel::Flush() { return !mFile || std::fflush(mFile) == 0; }

bool StdioChannel::AtEnd() { return !mFile || std::feof(mFile) != 0; }
