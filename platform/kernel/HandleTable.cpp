#include "platform/kernel/HandleTable.h"

namespace platform::kernel {

HandleTable& HandleTable::Process() {
    // Deliberately never destroyed: a static destructor elsewhere may still release a handle at exit.
    static HandleTable* const gTable = new HandleTable();
    return *gTable;
}

size_t HandleTable::Count() const noexcept {
    std::lock_guard theGuard(mLock);
    return mEntries.size();
}

uint32_t HandleTable::InsertErased(std::shared_ptr<void> inObject, std::type_index inType) noexcept {
    if (!inObject) return 0;
    try {
        std::lock_guard theGuard(mLock);
        if (mEntries.size() >= kMaxEntries) return 0;
        // The next id after the last one issued that is neither 0 nor still in use; the search ends
        // because fewer than 2^32 - 1 ids are in use.
        uint32_t theId = mLastId;
        do {
            ++theId;
        } while (theId == 0 || mEntries.count(theId) != 0);
        mEntries.emplace(theId, Entry{std::move(inObject), inType});
        mLastId = theId;
        return theId;
    } catch (...) {  // no memory for the entry
        return 0;
    }
}

std::shared_ptr<void> HandleTable::LookupErased(uint32_t inId, std::type_index inType) const noexcept {
    std::lock_guard theGuard(mLock);
    auto theIt = mEntries.find(inId);
    if (theIt == mEntries.end() || theIt->second.type != inType) return nullptr;
    return theIt->second.object;
}

std::shared_ptr<void> HandleTable::RemoveErased(uint32_t inId, std::type_index inType) noexcept {
    std::shared_ptr<void> theObject;
    {
        std::lock_guard theGuard(mLock);
        auto theIt = mEntries.find(inId);
        if (theIt == mEntries.end() || theIt->second.type != inType) return nullptr;
        theObject = std::move(theIt->second.object);
        mEntries.erase(theIt);
    }
    return theObject;  // released by the caller, outside the lock
}

}  // namespace platform::kernel
