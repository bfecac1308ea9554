// The graphics-state stack of a context: its top is the current graphics state. gsave pushes a copy,
// grestore pops back; save pushes a copy marked with its level and restore pops down to it. The
// device is part of the graphics state: the current state paints on the context's device, and each
// state below keeps the device it painted on when it was covered, which comes back with it (so that
// nulldevice, a glyph cache or a pattern cell last only as long as the state they were set in; a state
// that painted on the page comes back to the page device of the moment, StateDevice).
//
// Owned by its context (built on first use, destroyed with the context); it hears of every save and
// restore and keeps the operands of its states alive through VM reclaim. One thread at a time, as its
// context.
#pragma once

#include <memory>
#include <vector>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/gstate/GraphicsState.h"
#include "pssrc/paint/StateDevice.h"

// A page's width and height in points.
struct PageSize {
    double width = 0, height = 0;
};

class GStateStack final : public ContextPart, private SaveHook, private RootHolder {
public:
    // gsave past this depth is limitcheck (save still pushes: its copy is what restore pops to).
    static constexpr int kMaxDepth = 10000;

    // The context's stack, built with one fresh state on first use.
    static GStateStack& of(PSContext& ioContext) {
        ContextPart* theStack = ioContext.graphics();
        return theStack ? static_cast<GStateStack&>(*theStack) : build(ioContext);
    }
    explicit GStateStack(PSContext& ioContext);
    ~GStateStack() override;

    GraphicsState& current() { return *mStates.back(); }
    int depth() const { return static_cast<int>(mStates.size()); }
    // The state inIndex below the top (0 is the current one).
    GraphicsState& below(int inIndex) { return *mStates[mStates.size() - 1 - inIndex]; }

    // gsave: a copy of the current state becomes current; limitcheck when the stack is full.
    PSError gsave();
    // grestore: with one state nothing happens; a state marked by save takes the state below and
    // stays; any other is popped.
    void grestore();
    // grestoreall: grestore until one state is left or a marked state has taken the state below.
    void grestoreall();
    // setgstate: the current state takes inState (GraphicsState::assign) and paints on inDevice; the
    // page comes back to inSize, the page size when inState was taken (as grestore brings it back).
    void setgstate(const GraphicsState& inState, DeviceOutput* inDevice, const PageSize& inSize);
    // The page size (points) of the page device now.
    PageSize currentPageSize();
    // Gives the current state the soft-mask id inId (-1: none). A state's id goes back to the device
    // when the state lets it go (here, or popped) and no other state on the stack holds it.
    void setSoftMask(int16_t inId);

    // Page ends. runEndPage runs the current state's EndPage procedure (when set) with the count of
    // pages shown and the reason; false when it answered 0 or false, which keeps the page from
    // delivery. runBeginPage runs the BeginPage procedure (when set) with the count. showpage:
    // EndPage, a fresh graphics state, the device's showpage (and, for a page kept back, erasepage),
    // and BeginPage scheduled to run when the job goes on; true when the page is delivered. copypage:
    // EndPage and the device's copypage. The procedures may change the stack: each step works on the
    // state current then.
    bool runEndPage(Interpreter& ioInterp);
    void runBeginPage(Interpreter& ioInterp);
    bool showpage(Interpreter& ioInterp);
    void copypage(Interpreter& ioInterp);

private:
    static GStateStack& build(PSContext& ioContext);
    void saved(int inLevel) override;
    void restoring(int inLevel) override;
    void markRoots(PSContext& ioContext) const override;
    void pushCopy();
    void popState();
    // The context paints on inDevice (the device of the state that became current).
    void adoptDevice(DeviceOutput* inDevice);
    // Hands inState's soft-mask id back to the device unless another state on the stack holds it.
    void releaseSoftMask(const GraphicsState& inState);
    // The page comes back to inSize, the size it had when the state now current was covered or taken:
    // a page size a job asked for inside a gsave or save ends with it. The state keeps its members but
    // the matrix and clip, which become the new page's (GraphicsState::followPageDevice). Nothing
    // changes for a state on another device than the page, nor where the owner declines.
    void returnToPageSize(const PageSize& inSize);

    PSContext& mContext;
    std::vector<std::unique_ptr<GraphicsState>> mStates;
    // The device of each state below the current one, as it was when the state above was pushed.
    std::vector<StateDevice> mCovered;
    // The page size of each state below the current one, as it was when the state above was pushed.
    std::vector<PageSize> mCoveredPageSizes;
    SaveHookGuard mHookGuard;
    RootGuard mRootGuard;
};

// The current graphics state of a context.
inline GraphicsState& currentGState(PSContext& ioContext) { return GStateStack::of(ioContext).current(); }
