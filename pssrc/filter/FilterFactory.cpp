/*
 * Maps filter names to the functions that make them and stacks decode filters on a source.
 * findFilterKind searches the table, makeFilter checks the depth of the chain and calls the
 * entry's maker, and makeDecodeFilter adds the rules for stream dictionaries. makeDecodeChain
 * applies that to one name or an array of names. ioSource carries the state throughout: each
 * filter made reads from the stream found there and then takes its place.
 */
#include "pssrc/filter/FilterFactory.h"

#include <iterator>

#include "pssrc/core/ASCII85Filter.h"
#include "pssrc/core/CPSFilter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/filter/ASCIIHexFilter.h"
#include "pssrc/filter/DCTFilter.h"
#include "pssrc/filter/FaxFilter.h"
#include "pssrc/filter/FlateFilter.h"
#include "pssrc/filter/JBIG2Filter.h"
#include "pssrc/filter/LZWFilter.h"
#include "pssrc/filter/PFBFilter.h"
#include "pssrc/filter/ReusableStream.h"
#include "pssrc/filter/SubFileFilter.h"

namespace {

PSError makeASCII85(const FilterArgs& inArgs, CPSStream*& outFilter, StreamMode inMode) {
    outFilter = new ASCII85Filter(inArgs.source, inMode, inArgs.link, inArgs.params);
    return PSError::noerror;
}
PSError makeASCII85Decode(const FilterArgs& inArgs, CPSStream*& outFilter) {
    return makeASCII85(inArgs, outFilter, StreamMode::Read);
}
PSError makeASCII85Encode(const FilterArgs& inArgs, CPSStream*& outFilter) {
    return makeASCII85(inArgs, outFilter, StreamMode::Write);
}

// Each entry gives the name, the abbreviation or null, the direction, whether makeDecodeFilter
// accepts it, and the maker. The encoders are barred from stream dictionaries, and so are
// ReusableStreamDecode and PFBDecode. A new filter needs only an entry here and its maker.
const FilterKind kFilters[] = {
    {"ASCII85Decode", "A85", StreamMode::Read, true, makeASCII85Decode},
    {"ASCII85Encode", nullptr, StreamMode::Write, false, makeASCII85Encode},
    {"ASCIIHexDecode", "AHx", StreamMode::Read, true, makeASCIIHexDecode},
    {"ASCIIHexEncode", nullptr, StreamMode::Write, false, makeASCIIHexEncode},
    {"FlateDecode", "Fl", StreamMode::Read, true, makeFlateDecode},
    {"FlateEncode", nullptr, StreamMode::Write, false, makeFlateEncode},
    {"LZWDecode", "LZW", StreamMode::Read, true, makeLZWDecode},
    {"LZWEncode", nullptr, StreamMode::Write, false, makeLZWEncode},
    {"RunLengthDecode", "RL", StreamMode::Read, true, makeRunLengthDecode},
    {"RunLengthEncode", nullptr, StreamMode::Write, false, makeRunLengthEncode},
    {"SubFileDecode", nullptr, StreamMode::Read, true, makeSubFileDecode},
    {"ReusableStreamDecode", nullptr, StreamMode::Read, false, makeReusableStreamDecode},
    {"DCTDecode", "DCT", StreamMode::Read, true, makeDCTDecode},
    {"DCTEncode", nullptr, StreamMode::Write, false, makeDCTEncode},
    {"PFBDecode", nullptr, StreamMode::Read, false, makePFBDecode},
    {"CCITTFaxDecode", "CCF", StreamMode::Read, true, makeFaxDecode},
    {"CCITTFaxEncode", nullptr, StreamMode::Write, false, makeFaxEncode},
    {"JBIG2Decode", nullptr, StreamMode::Read, true, makeJBIG2Decode},
};

// The view points into outBuffer, so the buffer must live as long as the view is used.
std::string_view nameText(const PSObject& inName, char* outBuffer, size_t inSize) {
    return {outBuffer, inName.getNameText(outBuffer, inSize)};
}

// What a stream dictionary's filter that could not be made answers: the bounds every job runs within
// keep their error (the chain's depth limitcheck, the memory cap VMerror, the deadline timeout, a stop
// interrupt); a filter its name and parameters cannot make is unregistered.
PSError decodeFilterError(PSError inError) {
    switch (inError) {
    case PSError::limitcheck:
    case PSError::VMerror:
    case PSError::timeout:
    case PSError::interrupt:
        return inError;
    default:
        return PSError::unregistered;
    }
}

}  // namespace

PSError makeFilter(const FilterKind& inKind, const FilterArgs& inArgs, CPSStream*& outFilter) {
    // The depth is checked before the maker runs, so at the limit nothing is created and outFilter
    // is left as it was.
    if (CPSFilter::depthOver(inArgs.source) > CPSFilter::kMaxDepth) return PSError::limitcheck;
    return inKind.make(inArgs, outFilter);
}

const FilterKind* findFilterKind(std::string_view inName, bool inAbbreviations) {
    for (const FilterKind& theKind : kFilters) {
        if (inName == theKind.name) return &theKind;
        // The abbreviation is tested for null first, because comparing a string_view with a null
        // pointer is undefined.
        if (inAbbreviations && theKind.abbreviation && inName == theKind.abbreviation) return &theKind;
    }
    return nullptr;
}

PSError makeDecodeFilter(PSContext& inContext, const PSObject& inName, CPSStream*& ioSource, const PSObject& inParams,
                         ExtLink inLink) {
    PSObject theName = inName;
    if (theName.type() == OT_STRING) theName = PSObject::nameFromString(inContext, theName);
    if (theName.type() != OT_NAME) return PSError::typecheck;
    char theText[64];
    const FilterKind* theKind = findFilterKind(nameText(theName, theText, sizeof theText), true);
    // With a source at hand, an unknown or barred name is passed over: the answer is noerror and
    // ioSource stays the same. A caller that must know whether a filter was added has to compare
    // ioSource before and after.
    if (!theKind || !theKind->inStreamDicts) return ioSource ? PSError::noerror : PSError::unregistered;
    if (!ioSource) return PSError::unregistered;
    FilterArgs theArgs(*ioSource);
    // Parameters of another type, such as null, are ignored and the filter gets the default ones.
    if (inParams.type() == OT_DICT) theArgs.params = inParams;
    theArgs.link = inLink;
    CPSStream* theFilter = nullptr;
    const PSError theError = makeFilter(*theKind, theArgs, theFilter);
    // A maker that reports noerror but gives no filter also ends here, and decodeFilterError turns
    // that into unregistered.
    if (theError != PSError::noerror || !theFilter) return decodeFilterError(theError);
    ioSource = theFilter;
    return PSError::noerror;
}

PSError makeDecodeChain(PSContext& inContext, const PSObject& inFilter, const PSObject& inParams, CPSStream*& ioSource,
                        std::vector<CPSStream*>* outFilters, ExtLink inLink) {
    const auto theMake = [&](const PSObject& inName, const PSObject& inParam) {
        CPSStream* const theBefore = ioSource;
        const PSError theError = makeDecodeFilter(inContext, inName, ioSource, inParam, inLink);
        // A name that was passed over leaves ioSource unchanged; without the comparison the stream
        // before it would be listed, and later deleted, as if it had been made here.
        if (theError == PSError::noerror && outFilters && ioSource != theBefore) outFilters->push_back(ioSource);
        return theError;
    };
    const ObjType theType = inFilter.type();
    if (theType != OT_ARRAY && theType != OT_PACKEDARRAY) return theMake(inFilter, inParams);
    // An array of parameters is matched to the names by index. Names beyond its end get none, and
    // neither does any name in an array when inParams is a single dictionary.
    const bool theParamArray = inParams.type() == OT_ARRAY || inParams.type() == OT_PACKEDARRAY;
    CPSStream* const theSource = ioSource;
    const size_t theKept = outFilters ? outFilters->size() : 0;
    try {
        for (int32_t i = 0; i < inFilter.mLen; ++i) {
            PSObject theName;
            PSObject theParam;
            MV_TRY(inFilter.get(i, theName));
            if (theParamArray && i < inParams.mLen) inParams.get(i, theParam);
            // For the names ASCII85Decode and FlateDecode, the first filter reads the source and
            // the second reads the first, so the last name gives the stream the caller reads. An
            // error returned here, unlike an exception, undoes nothing: the filters made so far
            // stay in ioSource and outFilters.
            MV_TRY(theMake(theName, theParam));
        }
    } catch (...) {
        // A filter that throws (past the job's memory) leaves those made before it, unlinked, to no
        // one but this chain: they go, newest first.
        if (outFilters && inLink == ExtLink::No) {
            // Newer filters refer to older ones, hence the order. If the list held 2 entries on
            // entry and holds 4 now, entries 3 and 2 are deleted and the caller's first two stay.
            for (size_t i = outFilters->size(); i-- > theKept;) delete (*outFilters)[i];
            outFilters->resize(theKept);
            // The last filter made has just been deleted, so ioSource must go back to the stream
            // the caller passed in.
            ioSource = theSource;
        }
        throw;
    }
    return PSError::noerror;
}
