/*
 * Converts between UTF-16 and the two byte encodings, Windows-1252 and UTF-8. Both Windows-1252
 * directions share one table, so bytes the code page leaves undefined survive a round trip. Input
 * that cannot be converted does not stop a conversion: it becomes '?' in Windows-1252 and U+FFFD
 * in the UTF-8 pair, and only WideToCP1252 reports the loss. Lengths are passed in, except where a
 * text is read up to its terminating zero.
 */
#include "PDFLib/PDFText.h"

namespace {

// Windows-1252 characters 0x80..0x9F; 0 where the code page leaves the byte undefined (kept as C1).
constexpr char16_t kHighControls[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

}  // namespace

std::string WideToCP1252(const char16_t* inText, size_t inCount, bool& outAllFit) {
    std::string theBytes;
    theBytes.reserve(inCount);
    outAllFit = true;
    for (size_t i = 0; i < inCount; ++i) {
        const char16_t c = inText[i];
        // These ranges have the same values in both encodings; 0x80..0x9F needs the table.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            theBytes.push_back(static_cast<char>(c));
            continue;
        }
        int found = -1;
        // U+20AC is found at entry 0 and gives byte 0x80. U+0081 matches the zero at entry 1 and
        // stays 0x81, while U+0080 finds its place taken by U+20AC and becomes '?'.
        for (int k = 0; k < 32; ++k)
            if (kHighControls[k] == c || (kHighControls[k] == 0 && c == 0x80 + k))
                found = k;
        if (found < 0) {
            outAllFit = false;
            theBytes.push_back('?');
        } else {
            theBytes.push_back(static_cast<char>(0x80 + found));
        }
    }
    return theBytes;
}

std::u16string CP1252ToWide(const uint8_t* inBytes, size_t inCount) {
    std::u16string theText;
    theText.reserve(inCount);
    for (size_t i = 0; i < inCount; ++i) {
        const uint8_t b = inBytes[i];
        const char16_t high = b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : 0;
        theText.push_back(high ? high : static_cast<char16_t>(b));
    }
    return theText;
}

std::string WideToUTF8(const char16_t* inText, size_t inCount) {
    std::string theText;
    for (size_t i = 0; i < inCount; ++i) {
        uint32_t c = inText[i];
        // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra
        // step of i consumes the low half.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < inCount && inText[i + 1] >= 0xDC00 && inText[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (inText[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            // A surrogate without its partner has no valid UTF-8 form.
            c = 0xFFFD;
        }
        if (c < 0x80) {
            theText.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            // U+00E9 becomes C3 A9: the upper bits go into the lead byte, the low six into the
            // continuation byte.
            theText.push_back(static_cast<char>(0xC0 | (c >> 6)));
            theText.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            theText.push_back(static_cast<char>(0xE0 | (c >> 12)));
            theText.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            theText.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            theText.push_back(static_cast<char>(0xF0 | (c >> 18)));
            theText.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            theText.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            theText.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return theText;
}

std::u16string UTF8ToWide(const char* inText) {
    std::u16string theText;
    const auto* p = reinterpret_cast<const uint8_t*>(inText);
    while (p && *p) {
        uint32_t c = *p++;
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        // A continuation byte with no lead before it costs one U+FFFD, and reading resumes at the
        // next byte.
        if (c >= 0x80 && c < 0xC0) {
            theText.push_back(0xFFFD);
            continue;
        }
        c &= more == 3 ? 0x07 : more == 2 ? 0x0F : more == 1 ? 0x1F : 0x7F;
        bool good = true;
        for (; more > 0; --more) {
            // The byte that breaks the sequence is not consumed: E2 82 41 gives U+FFFD and then
            // 'A'. The terminating zero fails this test too, so a cut-off sequence cannot run past
            // the end.
            if ((*p & 0xC0) != 0x80) {
                good = false;
                break;
            }
            c = (c << 6) | (*p++ & 0x3F);
        }
        if (!good || c > 0x10FFFF) {
            theText.push_back(0xFFFD);
        } else if (c >= 0x10000) {
            c -= 0x10000;
            theText.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            theText.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            theText.push_back(static_cast<char16_t>(c));
        }
    }
    return theText;
}

size_t WideLength(const char16_t* inText) {
    size_t n = 0;
    while (inText && inText[n])
        ++n;
    return n;
}
