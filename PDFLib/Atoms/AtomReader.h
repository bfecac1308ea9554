// The value reader: PDF text into atoms. Lenient: a malformed value reads as what could be made of it, or
// null, and reading goes on after it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class Atom;
class PDFStream;
class RefResolver;

// The value at the position (after white space), or null; the resolver, when given, resolves stream
// lengths given by reference. Values nest at most kMaxValueNesting deep; deeper ones read as null.
constexpr int32_t kMaxValueNesting = 100;
std::unique_ptr<Atom> ReadPDFObject(PDFStream& inStream, RefResolver* inResolver);
std::unique_ptr<Atom> ParsePDFText(const char* inText, RefResolver* inResolver);

// The value of indirect object inID at the offset ("inID g obj value"), or null when the bytes there are
// not that object. With outGeneration the generation read is returned; with outError, why it failed.
std::unique_ptr<Atom> ReadIndirectValue(PDFStream& inStream, int64_t inOffset, int32_t inID,
                                        RefResolver* inResolver, int32_t* outGeneration = nullptr,
                                        std::string* outError = nullptr);
