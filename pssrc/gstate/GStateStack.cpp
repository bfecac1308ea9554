#include "pssrc/gstate/GStateStack.h"

#include <cmath>

#include "pssrc/device/PageDevice.h"
#include "pssrc/paint/PaintGroup.h"
#include "pssrc/paint/PaintPage.h"

GStateStack& GStateStack::build(PSContext& ioContext) {
    ioContext.setGraphics(std::make_unique<GStateStack>(ioContext));
    return static_cast<GStateStack&>(*ioContext.graphics());
}

GStateStack::GStateStack(PSContext& ioContext)
    : mContext(ioContext), mHookGuard(ioContext.interpreter(), *this), mRootGuard(ioContext, *this) {
    mStates.push_back(std::make_unique<GraphicsState>(ioContext, 0));
    // Built after saves were made: each open level gets the copy its save would have pushed, so that
    // its restore pops what was pushed since.
    for (int theLevel = 1; theLevel <= ioContext.localVM().topLevel(); ++theLevel) saved(theLevel);
}

GStateStack::~GStateStack() = default;

void GStateStack::pushCopy() {
    mStates.push_back(std::make_unique<GraphicsState>(current()));
    mCovered.emplace_back(mContext, mContext.device());
    mCoveredPageSizes.push_back(currentPageSize());
}

PSError GStateStack::gsave() {
    if (depth() >= kMaxDepth) return PSError::limitcheck;
    pushCopy();
    return PSError::noerror;
}

void GStateStack::grestore() {
    if (depth() < 2) return;
    const PageSize theSize = mCoveredPageSizes.back();
    if (current().flags & GraphicsState::kSaveMark) {
        current().assign(below(1));
        adoptDevice(mCovered.back().get());
    } else {
        popState();
    }
    returnToPageSize(theSize);
}

void GStateStack::grestoreall() {
    if (depth() < 2) return;
    PageSize theSize;
    while (depth() > 1) {
        theSize = mCoveredPageSizes.back();
        if (current().flags & GraphicsState::kSaveMark) {
            current().assign(below(1));
            adoptDevice(mCovered.back().get());
            break;
        }
        popState();
    }
    returnToPageSize(theSize);
}

void GStateStack::setgstate(const GraphicsState& inState, DeviceOutput* inDevice, const PageSize& inSize) {
    current().assign(inState);
    adoptDevice(inDevice);
    returnToPageSize(inSize);
}

void GStateStack::popState() {
    releaseSoftMask(current());
    mStates.pop_back();
    const StateDevice theDevice = mCovered.back();
    mCovered.pop_back();
    mCoveredPageSizes.pop_back();
    adoptDevice(theDevice.get());
}

PageSize GStateStack::currentPageSize() {
    PageSize theSize;
    if (const PageDevice* thePage = mContext.pageDevice()) {
        double theSides[2];
        thePage->pageSizeInPoints(theSides);
        theSize = {theSides[0], theSides[1]};
    }
    return theSize;
}

void GStateStack::returnToPageSize(const PageSize& inSize) {
    PageDevice* thePage = mContext.pageDevice();
    // Only a state on the page has a page size to bring back: one on another device (the null device,
    // a glyph cache) leaves the page as it is.
    if (!thePage || !thePage->device() || mContext.device() != thePage->device() || !(inSize.width > 0 && inSize.height > 0))
        return;
    // A thousandth of a point: the same size, whatever rounding its inches took.
    constexpr double kSame = 1e-3;
    const PageSize theNow = currentPageSize();
    if (std::fabs(theNow.width - inSize.width) < kSame && std::fabs(theNow.height - inSize.height) < kSame) return;
    const double theRequest[2] = {inSize.width, inSize.height};
    if (!thePage->requestPageSize(theRequest)) return;
    mContext.setDevice(thePage->device());
    current().followPageDevice();
}

void GStateStack::adoptDevice(DeviceOutput* inDevice) {
    if (mContext.device() != inDevice) mContext.setDevice(inDevice);
}

void GStateStack::releaseSoftMask(const GraphicsState& inState) {
    if (inState.softMaskId < 0) return;
    for (const auto& theState : mStates) {
        if (theState.get() != &inState && theState->softMaskId == inState.softMaskId) return;
    }
    if (DeviceOutput* theDevice = inState.device()) recycleSoftMask(*theDevice, inState.softMaskId);
}

void GStateStack::setSoftMask(int16_t inId) {
    GraphicsState& theState = current();
    if (inId == theState.softMaskId) return;
    releaseSoftMask(theState);
    theState.softMaskId = inId;
    theState.uniqueDev().softMaskId = inId;
}

bool GStateStack::runEndPage(Interpreter& ioInterp) {
    DeviceOutput* theDevice = mContext.device();
    const PSObject theProcedure = current().endPage;
    if (theProcedure.isNull() || !theDevice) return true;
    ObjStack& theOperands = ioInterp.operands();
    const int32_t theDepth = theOperands.depth();
    if (!theOperands.pushInt(pagesShown(*theDevice)) || !theOperands.pushInt(endPageReason(*theDevice))) {
        theOperands.pop(theOperands.depth() - theDepth);
        return true;
    }
    if (!ioInterp.execute(theProcedure) || theOperands.depth() <= theDepth) return true;
    const PSObject theAnswer = theOperands.top(0);
    theOperands.pop();
    if (theAnswer.type() != OT_NUMBER) return true;
    // booleans count as numbers; a real is truncated
    const bool theZero = theAnswer.isReal() ? std::fabs(theAnswer.mValue.r) < 1 : theAnswer.mValue.i == 0;
    if (theZero && mContext.device()) answerEndPage(*mContext.device(), 0);
    return !theZero;
}

void GStateStack::runBeginPage(Interpreter& ioInterp) {
    DeviceOutput* theDevice = mContext.device();
    const PSObject theProcedure = current().beginPage;
    if (theProcedure.isNull() || !theDevice) return;
    // What BeginPage paints belongs to the page, but does not make a page of its own: a job that
    // ends after it delivers no page for it.
    const bool theMarked = pageMarked(*theDevice);
    if (ioInterp.operands().pushInt(pagesShown(*theDevice))) ioInterp.execute(theProcedure);
    if (!theMarked && mContext.device() == theDevice) unmarkPage(*theDevice);
}

bool GStateStack::showpage(Interpreter& ioInterp) {
    const bool theDelivered = runEndPage(ioInterp);
    setSoftMask(-1);
    current().initFromDevice();
    if (DeviceOutput* theDevice = mContext.device()) {
        showPage(*theDevice);
        // A page EndPage keeps back is not delivered: the next one starts on a fresh page.
        if (!theDelivered) erasePage(*theDevice);
    }
    // BeginPage paints on the next page: it runs when the job goes on after this page was delivered.
    if (!current().beginPage.isNull()) ioInterp.runString("_execbeginpage", -1, RunMode::Deferred);
    return theDelivered;
}

void GStateStack::copypage(Interpreter& ioInterp) {
    runEndPage(ioInterp);
    if (DeviceOutput* theDevice = mContext.device()) copyPage(*theDevice);
}

void GStateStack::saved(int inLevel) {
    pushCopy();
    current().flags |= GraphicsState::kSaveMark;
    current().saveLevel = inLevel;
}

void GStateStack::restoring(int inLevel) {
    // Pops everything from the lowest state a save above inLevel pushed; the base state stays.
    for (size_t i = 1; i < mStates.size(); ++i) {
        const GraphicsState& theState = *mStates[i];
        if ((theState.flags & GraphicsState::kSaveMark) && theState.saveLevel > inLevel) {
            const PageSize theSize = mCoveredPageSizes[i - 1];
            while (mStates.size() > i) popState();
            returnToPageSize(theSize);
            return;
        }
    }
}

void GStateStack::markRoots(PSContext&) const {
    for (const auto& theState : mStates) theState->mark(0);
}
