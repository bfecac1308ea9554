// VM image files (_imagewrite, _imageread): one object with everything it refers to, written so that
// storage shared between objects is shared again when read back.
//
// Layout: the signature 0x0BADDEED (little-endian: ED DE AD 0B), then the root object: its tag word
// (tag, flags, length as one little-endian u32) and its type's image. Two- and four-byte integers are
// little-endian. A string, name, array or dictionary is written in full the first time its storage is
// met, at a file offset that the field in front of it names (just past that field); later references
// write only that offset.
//
// Reading trusts nothing: storage must be new at exactly the offset its field names or be one already
// read, so every byte is read once and an input costs time in proportion to its size; counts are
// checked against the bytes left before anything is allocated; nesting is limited; only objects that
// hold no pointer of the writing process can be read (no files, saves, streams or controls), and an
// operator is read back by its slot in the operator table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pssrc/core/PSObject.h"

inline constexpr uint32_t kVMImageSignature = 0x0BADDEED;

// The image of an object: noerror with the bytes, or typecheck for an object that holds what no image
// can keep (files, saves, packed arrays, graphics states and the like, at any depth), limitcheck past
// kMaxImageDepth nested containers.
QPS_EXPORT PSError writeImage(PSContext& inContext, const PSObject& inObject, std::string& outBytes);
// The object of an image, made in the current VM: syntaxerror for anything that is not an image as
// writeImage makes them (a wrong signature, a truncated or inconsistent image); VMerror past the job's
// memory cap.
QPS_EXPORT PSError readImage(PSContext& inContext, const uint8_t* inBytes, size_t inLength, PSObject& outObject);

inline constexpr int kMaxImageDepth = 200;
