/*
 * compile cuts a pattern at its unescaped stars into zero-ended segments inside work, and match
 * lays these along a name from left to right. The first must stand at the name's start, the last
 * at its end, and those between wherever they are first found. Flags settle the simple patterns
 * without that walk.
 */
#include "pssrc/base/WildPattern.h"

#include <cstring>

namespace {

// inSegment matches at the start of inText.
bool matchesAt(const char* inText, const char* inSegment) {
    for (const char* s = inSegment; *s; ++s, ++inText) {
        if (*inText == 0) return false;
        // A backslash that ends the segment has nothing to escape and stands for itself.
        if (*s == '\\' && s[1]) {
            ++s;
            if (*inText != *s) return false;
        } else if (*s != '?' && *inText != *s) {
            return false;
        }
    }
    return true;
}

}  // namespace

const char* wildFind(const char* inText, const char* inSegment) {
    for (const char* p = inText;; ++p) {
        if (matchesAt(p, inSegment)) return p;
        // The end of the text is tried before giving up, so an empty segment matches there.
        if (*p == 0) return nullptr;
    }
}

int wildLength(const char* inSegment) {
    int theLength = 0;
    for (const char* s = inSegment; *s; ++s, ++theLength) {
        if (*s == '\\' && s[1]) ++s;
    }
    return theLength;
}

WildPattern::WildPattern(const char* inPattern, int inLen) {
    if (inPattern) compile(inPattern, inLen);
}

int WildPattern::compile(const char* inPattern, int inLen) {
    count = 0;
    flags = 0;
    const int theLen = inLen < 0 ? static_cast<int>(std::strlen(inPattern)) : inLen;
    if (theLen > kMaxLength) {
        flags = kRefused;
        return -1;
    }
    std::memcpy(work, inPattern, theLen);
    work[theLen] = 0;
    std::memcpy(source, work, theLen + 1);
    bool theOnlyStars = true, theOnlyQueries = theLen > 0;
    int theStart = 0;
    for (int i = 0; i < theLen; ++i) {
        const char c = work[i];
        if (c != '*') theOnlyStars = false;
        if (c != '?') theOnlyQueries = false;
        // Skipping the escaped character keeps \* from cutting the pattern.
        if (c == '\\' && i + 1 < theLen) {
            ++i;
            continue;
        }
        if (c == '?') flags |= kHasQuery;
        if (c == '*') {
            if (count == kMaxSegments) {
                flags = kRefused;
                count = 0;
                return -1;
            }
            work[i] = 0;
            mStarts[count] = static_cast<int16_t>(theStart);
            lengths[count] = static_cast<int16_t>(i - theStart);
            kinds[count] = count == 0 ? kFirst : kAfterStar;
            ++count;
            flags |= kHasStar;
            theStart = i + 1;
        }
    }
    // Text after the last star becomes the closing segment; a pattern ending in a star has none,
    // which leaves the name's end free. Ten stars fill the table, so text after the tenth is
    // refused.
    if (theStart < theLen || count == 0) {
        if (count == kMaxSegments) {
            flags = kRefused;
            count = 0;
            return -1;
        }
        mStarts[count] = static_cast<int16_t>(theStart);
        lengths[count] = static_cast<int16_t>(theLen - theStart);
        kinds[count] = kLast;
        ++count;
    }
    if (theOnlyStars) flags |= kMatchesAll;
    if (theOnlyQueries) flags |= kQueriesOnly;
    return count;
}

int WildPattern::match(const char* inName) const {
    if (flags & kRefused) return 0;
    if (inName[0] == '.' && source[0] != '.') return 0;
    if (flags & kMatchesAll) return 1;
    const int theNameLength = static_cast<int>(std::strlen(inName));
    if (flags & kQueriesOnly) return theNameLength == static_cast<int>(std::strlen(source)) ? 1 : 0;
    const char* p = inName;
    const char* theEnd = inName + theNameLength;
    for (int s = 0; s < count; ++s) {
        const char* theSegment = work + mStarts[s];
        if (lengths[s] == 0) continue;
        // Counted in name characters, not pattern bytes: a\?b takes three.
        const int theChars = wildLength(theSegment);
        if (kinds[s] == kLast) {
            if (theEnd - p < theChars) return 0;
            // Without a star, the single segment must cover the whole name.
            if (count == 1 && theEnd - p != theChars) return 0;
            p = theEnd - theChars;
            if (wildFind(p, theSegment) != p) return 0;
        } else if (kinds[s] == kFirst) {
            if (!matchesAt(p, theSegment)) return 0;
        } else {
            // The earliest place leaves the most room for later segments: a*b*c on aXbYbc takes
            // the b at 2, then the c at the end.
            const char* theFound = wildFind(p, theSegment);
            if (!theFound) return 0;
            p = theFound;
        }
        p += theChars;
    }
    return 1;
}
