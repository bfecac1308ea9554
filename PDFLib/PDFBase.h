// The text level of the PDF document library: character classes, tokens, searches, the parse-error text
// that the file reader throws, and the text of numbers. It knows no values (see Atoms/AtomReader.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class PDFStream;

// An error text thrown inside the library and caught by the operation that reports it.
struct PDFError {
    std::string text;
};

// A four-character type tag, high byte first ('page').
constexpr uint32_t PDFTag(const char (&inName)[5]) {
    return uint32_t(uint8_t(inName[0])) << 24 | uint32_t(uint8_t(inName[1])) << 16 | uint32_t(uint8_t(inName[2])) << 8 |
           uint32_t(uint8_t(inName[3]));
}

bool IsWhiteSpace(int32_t inChar);
bool IsDelimiter(int32_t inChar);
int32_t HexDigitValue(int32_t inAccumulator, int32_t inChar);

// Consumes white space and comments.
void SkipWhiteSpace(PDFStream& inStream);
// Copies the bytes up to the first white space or delimiter, the end, or inSize - 1 bytes into outBuffer
// (zero-terminated); the stopping byte stays in the stream.
void ReadToken(PDFStream& inStream, char* outBuffer, size_t inSize);
// Moves to the first match from the position on and answers true; else moves to the end.
bool SearchForward(PDFStream& inStream, const char* inText);
// Moves to the last match starting at or before the position (offset 0 is never compared).
bool SearchBackward(PDFStream& inStream, const char* inText);
// "<message> Error at "<32 bytes before>^<32 bytes after>" at offset <position>.", control bytes as spaces.
std::string MakeParseError(PDFStream& inStream, const char* inMessage);
// The wide text as 16-bit values, low byte first, between the mark 0xFFFE and a 0; answers the count.
int32_t WriteWideText(PDFStream& inStream, const char16_t* inText);

// Receives the diagnostics of the lenient value reader; does nothing.
void ParseDiagnostic(PDFStream& inStream, const char* inText);

// The PDF text of a real number: at most 4 decimals, no trailing zeros ("0.5", "612", "-3.1416").
// outText must hold 32 bytes; answers it.
char* FormatPDFReal(double inValue, char* outText);

// 32-bit numbers of PDF text (the "%ld" reading): optional sign and digits, clamped; false without digits.
bool ParseInt32(const char* inText, int32_t& outValue);
bool ParseReal(const char* inText, double& outValue);
