#include "pssrc/gstate/GStateStack.h"

GStateStack& GStateStack::of(PSContext& ioContext) {
    if (!ioContext.graphics()) ioContext.setGraphics(std::make_unique<GStateStack>(ioContext));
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

void GStateStack::pushCopy() { mStates.push_back(std::make_unique<GraphicsState>(current())); }

PSError GStateStack::gsave() {
    if (depth() >= kMaxDepth) return PSError::limitcheck;
    pushCopy();
    return PSError::noerror;
}

void GStateStack::grestore() {
    if (depth() < 2) return;
    if (current().flags & GraphicsState::kSaveMark) current().assign(below(1));
    else mStates.pop_back();
}

void GStateStack::grestoreall() {
    while (depth() > 1) {
        if (current().flags & GraphicsState::kSaveMark) {
            current().assign(below(1));
            return;
        }
        mStates.pop_back();
    }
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
            mStates.resize(i);
            return;
        }
    }
}

void GStateStack::markRoots(PSContext&) const {
    for (const auto& theState : mStates) theState->mark(0);
}
