// The XML library's allocator with per-thread tracking: every block carries a guarded header and is
// linked into the list of the thread that allocated it, so that a thread's leftovers can be freed at
// once (XmlMemFreeThread).
//
// The guard (kXmlBlockMagic) is the 32-bit word right in front of the caller's bytes.
//
// The functions have the shapes of the XML library's memory hooks. They are not installed into libxml2
// at load: here libxml2 is one shared copy for the whole host process, so its hooks would hand every other
// user of libxml2 in the process (ImageMagick among them) this allocator, and blocks allocated before the
// hooks or freed after the library unloads would break. They serve callers that use them directly.
//
// The lists are the allocator's own (not part of the thread store) and guarded by a lock of their own,
// so a block may be freed on any thread. When a thread ends, the blocks still on its list are unlinked
// and stay valid: their user frees them later, on any thread.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kXmlBlockMagic = 0xDEADBEEF;

// size bytes behind a guarded header, linked at the front of the calling thread's list; null when memory
// is exhausted or the size cannot be met.
void* XmlMemMalloc(size_t inSize);
// Null is ignored. A block whose guard is wrong is reported as the assertion
// "xmem->mMagic == XMLDEADBEEF" and left alone; otherwise it is unlinked and freed.
void XmlMemFree(void* inPointer);
// Moves the block to a new size and to the front of the calling thread's list; on failure the old block
// stays where it was and null is returned. A null pointer allocates; a wrong guard is reported as by
// XmlMemFree and gives null.
void* XmlMemRealloc(void* inPointer, size_t inSize);
// A tracked copy of the text.
char* XmlMemStrdup(const char* inText);
// Frees every block still linked in the calling thread's list, last first.
void XmlMemFreeThread();

// Not installed here (see above): returns false.
bool InstallXmlMemHooks();

// Whether the calling thread's list is empty.
bool XmlThreadListIsEmpty();
