/*
 * Passes the built-in resource table to a test context by a callback that gets the context back as
 * an untyped pointer. The PSContext overload adds the entries one by one, while the QuennPSContext
 * overload hands the whole table on in one call.
 */
#include "tests/pssrc/support/EmbeddedResources.h"

#include "Utilities/Settings/EmbeddedPSResources.h"
#include "pssrc/api/QuennPSContext.h"
#include "pssrc/core/PSContext.h"

void addEmbeddedResources(PSContext& ioContext) {
    GetEmbeddedPSResources(
        [](void* inContext, const QPS_EmbeddedFileMap* inTable, int inCount) {
            // This cast is valid only because the PSContext pointer itself is passed as the last
            // argument below; the two must keep the same type.
            EmbeddedFiles& ioFiles = static_cast<PSContext*>(inContext)->embeddedFiles();
            for (int i = 0; i < inCount; ++i) {
                const QPS_EmbeddedFileMap& theEntry = inTable[i];
                ioFiles.add({theEntry.name, theEntry.data, theEntry.packedSize, theEntry.size, theEntry.flags,
                             theEntry.category});
            }
            return 1;
        },
        &ioContext);
}

void addEmbeddedResources(QuennPSContext& ioContext) {
    GetEmbeddedPSResources(
        [](void* inContext, const QPS_EmbeddedFileMap* inTable, int inCount) {
            QuennPSContext::addEmbeddedFiles(inContext, inTable, inCount);
            return 1;
        },
        &ioContext);
}
