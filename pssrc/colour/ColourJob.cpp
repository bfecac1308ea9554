#include "pssrc/colour/ColourJob.h"

#include "pssrc/colour/CMSColor.h"

ColourJob::ColourJob() = default;
ColourJob::~ColourJob() = default;

ColourJob& ColourJob::of(PSContext& ioContext) {
    auto* theJob = static_cast<ColourJob*>(ioContext.colour());
    if (!theJob) {
        auto theNew = std::make_unique<ColourJob>();
        theJob = theNew.get();
        ioContext.setColour(std::move(theNew));
    }
    return *theJob;
}
