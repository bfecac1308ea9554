/*
 * Finds and opens resource files from two sources, the job's files and the host's embedded ones,
 * in the order the manager's precedence sets. openResourceStream lets openPlain pick the source,
 * then tests the first two bytes and puts a PFB decoder over the stream when they match.
 * resourceFileExists asks the same two sources without opening a stream, so the order does not
 * matter there.
 */
#include "pssrc/resource/ResourceFiles.h"

#include <string>
#include <sys/stat.h>

#include "pssrc/core/PSContext.h"
#include "pssrc/core/StringDataSource.h"
#include "pssrc/filter/PFBFilter.h"
#include "pssrc/resource/ResourceManager.h"
#include "pssrc/stream/OSFileStream.h"

namespace {

// A PFB font's first two bytes.
constexpr int kPFBMarker = 0x80, kPFBAscii = 0x01;

bool embeddedFirst(PSContext& ioContext) {
    return ResourceManager::of(ioContext).precedence() == ResourceManager::Precedence::EmbeddedFirst;
}

CPSStream* openPlain(PSContext& ioContext, std::string_view inName, const char* inCategory) {
    EmbeddedFile theEmbedded;
    const bool theFirst = embeddedFirst(ioContext);
    if (!theFirst || !ioContext.findEmbeddedFile(inName, inCategory, theEmbedded)) {
        // Open files are capped per job: unreachable ones are reclaimed before the cap refuses.
        if (ioContext.fileRights().openFiles >= FileRights::kMaxOpenFiles) ioContext.reclaim();
        OSFileStream* theFile = nullptr;
        if (OSFileStream::open(ioContext, inName, FileAccessMode::Read, ExtLink::No, theFile) == PSError::noerror) return theFile;
        // With the embedded files first, the lookup above has already missed, so it is not
        // repeated; otherwise this is their first turn.
        if (theFirst || !ioContext.findEmbeddedFile(inName, inCategory, theEmbedded)) return nullptr;
    }
    return new StringDataSource(ioContext, theEmbedded.data, theEmbedded.size, StreamMode::Read, ExtLink::No);
}

}  // namespace

bool resourceFileExists(PSContext& ioContext, std::string_view inName, const char* inCategory) {
    std::string thePath;
    struct stat theInfo;
    EmbeddedFile theEmbedded;
    return ioContext.findEmbeddedFile(inName, inCategory, theEmbedded) ||
           (findJobFile(ioContext, inName, thePath, theInfo) == PSError::noerror && S_ISREG(theInfo.st_mode));
}

CPSStream* openResourceStream(PSContext& ioContext, std::string_view inName, const char* inCategory) {
    CPSStream* theStream = openPlain(ioContext, inName, inCategory);
    if (!theStream) return nullptr;
    ioContext.localVM().linkExt(theStream, 0);
    const int theFirst = theStream->getChar();
    const int theSecond = theStream->getChar();
    // The two bytes were a look ahead: the next reader, the decoder included, must start at byte
    // 0.
    theStream->setPosition(0);
    if (theFirst != kPFBMarker || theSecond != kPFBAscii) return theStream;
    auto* theDecoded = new PFBFilter(*theStream, ExtLink::No);
    // The caller gets the filter alone and closes that, so the filter must pass the close on to
    // the stream beneath.
    theDecoded->setClosesSource();
    ioContext.localVM().linkExt(theDecoded, 0);
    return theDecoded;
}
