// Making filters by name: the decode filters of stream dictionaries (Filter and DecodeParms) and every
// filter the filter operator makes.
#pragma once

#include <string_view>
#include <vector>

#include "pssrc/core/CPSStream.h"
#include "pssrc/core/PSError.h"

// What one filter is made from.
struct FilterArgs {
    explicit FilterArgs(CPSStream& inSource) : source(inSource) {}

    CPSStream& source;  // read from (decoders) or written to (encoders)
    PSObject params;    // a dictionary or null
    ExtLink link = ExtLink::Yes;
    // The filter operator's operands of SubFileDecode (a count and an end-of-data string), when given.
    bool hasOperands = false;
    int32_t eodCount = 0;
    PSObject eodString;
};

// Makes one filter: noerror with the new filter, or the error the filter operator raises (the stream
// dictionary factory maps it as makeDecodeFilter says).
using FilterMaker = PSError (*)(const FilterArgs& inArgs, CPSStream*& outFilter);

// A row of the filter table. A filter is registered by a row in FilterFactory.cpp.
struct FilterKind {
    const char* name;          // the full name ("FlateDecode")
    const char* abbreviation;  // the short name of stream dictionaries ("Fl"), or null
    StreamMode mode;           // Read: a decoder over a source; Write: an encoder over a target
    bool inStreamDicts;        // whether a stream dictionary's Filter entry may name it
    FilterMaker make;
};

// Makes a filter of the kind: limitcheck where its chain of sources would pass CPSFilter::kMaxDepth.
PSError makeFilter(const FilterKind& inKind, const FilterArgs& inArgs, CPSStream*& outFilter);

// The filter of a full name, or of an abbreviation too when inAbbreviations; null when none.
const FilterKind* findFilterKind(std::string_view inName, bool inAbbreviations);

// Puts the decode filter of a name (a name object, or a string taken as a name) over ioSource:
// noerror with ioSource replaced by the filter; typecheck for a name that is not a name; a name that
// is no stream-dictionary filter leaves the source as it is and answers noerror (the data pass
// undecoded), or unregistered with a null source. A filter that cannot be made leaves the source
// unchanged: limitcheck when the chain is too long, VMerror, timeout and interrupt as the job's bounds
// give them; any other failure (LZW without the context's permission included) is unregistered.
PSError makeDecodeFilter(PSContext& inContext, const PSObject& inName, CPSStream*& ioSource,
                                    const PSObject& inParams, ExtLink inLink = ExtLink::Yes);

// The chain of a Filter entry (a name or an array of names) and its DecodeParms (a dictionary, or an
// array of dictionaries and nulls, one per filter): noerror or the first error, with ioSource at the
// last filter made; each filter made is appended to outFilters (when given), the chain's output last.
PSError makeDecodeChain(PSContext& inContext, const PSObject& inFilter, const PSObject& inParams,
                                   CPSStream*& ioSource, std::vector<CPSStream*>* outFilters,
                                   ExtLink inLink = ExtLink::Yes);
