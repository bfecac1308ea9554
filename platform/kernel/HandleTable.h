// The process-wide handle table: objects reachable through nonzero 32-bit ids.
//
// Where the system keeps a pointer in a 32-bit field or hands one to a script (HDC, HBITMAP, an I4
// that names an object), it keeps an id from this table instead. A number from outside is looked up,
// never cast to a pointer: an id that was never issued, whose object was removed, or whose object is
// of another type is refused (Lookup answers null). Ids are issued in rising order and not reused
// until the 32-bit range wraps, so a stale id stays refused.
//
// The table shares ownership of each object (std::shared_ptr): Lookup hands back a reference that
// keeps the object alive while the caller uses it, even if another thread removes it meanwhile; the
// object is destroyed when its last reference goes, never while the table's lock is held.
// Every member is safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace platform::kernel {

class HandleTable {
public:
    // The one table of the process. It is never destroyed, so objects may be released from other
    // static destructors at exit.
    static HandleTable& Process();

    // At most this many objects at once; Insert refuses more.
    static constexpr size_t kMaxEntries = size_t{1} << 24;

    HandleTable() = default;
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;

    // A new id for the object, remembered as being of type T; 0 for a null object, a full table or
    // no memory.
    template <class T>
    uint32_t Insert(std::shared_ptr<T> inObject) noexcept {
        return InsertErased(std::move(inObject), typeid(T));
    }

    // The object of the id when it is in the table and was inserted as a T; else null.
    template <class T>
    std::shared_ptr<T> Lookup(uint32_t inId) const noexcept {
        return std::static_pointer_cast<T>(LookupErased(inId, typeid(T)));
    }

    // Takes the object of the id out of the table when it was inserted as a T and answers it (the
    // caller's reference may be the last one); null, leaving the table as it was, otherwise.
    template <class T>
    std::shared_ptr<T> Remove(uint32_t inId) noexcept {
        return std::static_pointer_cast<T>(RemoveErased(inId, typeid(T)));
    }

    size_t Count() const noexcept;

private:
    struct Entry {
        std::shared_ptr<void> object;
        std::type_index type;
    };

    uint32_t InsertErased(std::shared_ptr<void> inObject, std::type_index inType) noexcept;
    std::shared_ptr<void> LookupErased(uint32_t inId, std::type_index inType) const noexcept;
    std::shared_ptr<void> RemoveErased(uint32_t inId, std::type_index inType) noexcept;

    mutable std::mutex mLock;
    std::unordered_map<uint32_t, Entry> mEntries;  // guarded by mLock
    uint32_t mLastId = 0;                          // guarded by mLock
};

}  // namespace platform::kernel
