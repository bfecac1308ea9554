// A file-name pattern with ? (any character), * (any run) and backslash escapes, compiled into at most
// ten segments; a name beginning with a dot matches only a pattern that begins with one. Patterns come
// from jobs (filenameforall, resourceforall): one of more than ten segments or longer than 1039
// characters is refused and matches nothing.
#pragma once

#include <cstdint>

class WildPattern {
public:
    static constexpr int kMaxSegments = 10;
    static constexpr int kMaxLength = 1039;
    // Segment kinds.
    static constexpr int16_t kFirst = -2, kAfterStar = -1, kLast = -3;
    // Flags.
    static constexpr int16_t kHasQuery = 1, kHasStar = 2, kQueriesOnly = 4, kMatchesAll = 8, kRefused = 0x100;

    int16_t lengths[kMaxSegments] = {};
    int16_t kinds[kMaxSegments] = {};
    char work[kMaxLength + 1] = {};   // the pattern with every unescaped * made a zero byte
    int16_t count = 0;
    int16_t flags = 0;
    char source[kMaxLength + 1] = {};

    explicit WildPattern(const char* inPattern = nullptr, int inLen = -1);
    // A length below 0 is the pattern's own; answers the number of segments, or −1 when refused.
    int compile(const char* inPattern, int inLen);
    int match(const char* inName) const;

private:
    int16_t mStarts[kMaxSegments] = {};  // offset of each segment in work
};

// The first position of inText at which inSegment matches, or null.
const char* wildFind(const char* inText, const char* inSegment);
// The characters inSegment stands for (a backslash only escapes the next one).
int wildLength(const char* inSegment);
