/*
 * Gives the base channel its do-nothing answers and builds the shared helpers on the virtual
 * methods: Printf goes through VPrintf, PutChar through Write, and GetSize through Seek and Tell,
 * so a derived channel gains them by overriding those.
 */
#include "Utilities/Channels/Channel.h"

int64_t Channel::Tell() { return 0; }
bool Channel::IsOpen() { return false; }
size_t Channel::Read(void*, size_t) { return 0; }
bool Channel::Seek(int64_t, SeekOrigin) { return false; }
size_t Channel::Write(const void*, size_t) { return 0; }
int32_t Channel::VPrintf(const char*, va_list) { return 0; }
int32_t Channel::PutString(const char*) { return 0; }
int32_t Channel::Close() { return 0; }
bool Channel::Flush() { return true; }
void Channel::ReleaseBlocks() {}
bool Channel::AtEnd() { return false; }

int32_t Channel::Printf(const char* inFormat, ...) {
    va_list theArguments;
    va_start(theArguments, inFormat);
    int32_t theResult = VPrintf(inFormat, theArguments);
    va_end(theArguments);
    return theResult;
}

bool Channel::PutChar(int inCharacter) {
    // The low eight bits alone are written: 0x141 goes out as 0x41.
    const auto theByte = static_cast<unsigned char>(inCharacter);
    return Write(&theByte, 1) == 1;
}

int64_t Channel::GetSize() {
    Seek(0, SeekOrigin::End);
    return Tell();
}
