// Numbers, lists, rectangles and points as text: the value forms of parameter strings and of the
// automation objects' text properties. Parsing and formatting follow the C locale whatever the host's
// locale is; keyword comparisons ignore ASCII case. Parsers answer true on success and false on
// failure; they keep no state, so any thread may call them at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Utilities/Geometry/IntRect.h"

// The separator of every list text.
inline constexpr char kListSeparator = ',';

// ASCII white space, as the C locale classifies it.
bool IsBlank(char inChar);
// Equal texts when ASCII letters are compared without regard to case.
bool EqualsNoCase(std::string_view inA, std::string_view inB);
bool StartsWithNoCase(std::string_view inText, std::string_view inPrefix);

// Text beginning with "0x" (any case) is hexadecimal (at most 0xFFFFFFFF, read as the 32-bit pattern);
// otherwise a leading "0d" (any case) is skipped and the rest is a signed decimal (leading blanks and a
// sign allowed). Reading stops at the first character that does not fit; fails when no digit is read
// or when the number does not fit 32 bits.
bool ParseLong(std::string_view inText, int32_t& outValue);
// ParseLong of the whole text (trailing blanks allowed): for a value that selects, such as a page,
// where a text like "3e5" or "2.9" read in part would select something the caller did not ask for.
bool ParseWholeLong(std::string_view inText, int32_t& outValue);
// A decimal or exponent float (leading blanks allowed, reading stops at the first character that does
// not fit); fails when nothing is read, for infinities and NaN, and beyond the float range.
bool ParseFloat(std::string_view inText, float& outValue);
// The same, for a double.
bool ParseDouble(std::string_view inText, double& outValue);
// "true" and "yes" give 1, "false" and "no" 0; otherwise a number, non-zero giving 1.
bool ParseBool(std::string_view inText, int32_t& outValue);

// Reads numbers separated by the list separator into outValues (each slot zeroed before it is read)
// while text remains and fewer than outValues.size() numbers were read; succeeds when every item
// holds a number and the whole text was consumed. outCount is the number of numbers read.
bool ParseLongList(std::string_view inText, std::span<int32_t> outValues, int32_t& outCount);
bool ParseFloatList(std::string_view inText, std::span<float> outValues, int32_t& outCount);
// ParseFloatList of at most 2 x inMaxPoints numbers; the count must be even and every coordinate lie
// strictly between -32768 and 32767. outPoints receives the pairs.
bool ParsePointList(std::string_view inText, size_t inMaxPoints, std::vector<FloatPoint>& outPoints);
// Exactly four integers (left, top, right, bottom); otherwise the zero rectangle and false.
bool ParseRect(std::string_view inText, IntRect& outRect);
// Exactly two integers; otherwise 0,0 and false.
bool ParsePoint(std::string_view inText, IntPoint& outPoint);

// The position just after the next list separator, or the end of the text.
size_t NextListItem(std::string_view inText);
// Skips blanks and copies up to the next list separator, at most inCapacity - 1 characters; false when
// the item did not fit (outItem then holds its first inCapacity - 1 characters).
bool ReadListItem(std::string_view inText, size_t inCapacity, std::string& outItem);
// Splits at the separator into at most inMax items (the last one holding the rest of the text); an item
// that starts with an apostrophe runs to the next apostrophe, separators included, and loses its quotes.
std::vector<std::string_view> SplitValueList(std::string_view inText, char inSeparator, size_t inMax);

// "%ld,%ld,%ld,%ld", "%ld,%ld" and "%ld".
std::string FormatRect(const IntRect& inRect);
std::string FormatPoint(const IntPoint& inPoint);
std::string FormatLong(int32_t inValue);
// inValue with "%.1f".
std::string FormatFixed1(double inValue);
