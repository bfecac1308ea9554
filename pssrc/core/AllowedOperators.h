// A set of operators chosen by name, for programs that may call those alone (OperatorLimit).
#pragma once

#include <algorithm>
#include <span>
#include <vector>

#include "pssrc/core/Operator.h"

class AllowedOperators {
public:
    // The installed table's operators that carry one of the names (a name no operator has adds none).
    explicit AllowedOperators(std::span<const char* const> inNames);

    bool contains(const OpEntry& inEntry) const { return std::binary_search(mEntries.begin(), mEntries.end(), &inEntry); }

private:
    std::vector<const OpEntry*> mEntries;  // sorted
};
