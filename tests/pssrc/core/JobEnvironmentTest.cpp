// What the layers below the interpreter see of a context's job: its device tolerance and report output
// follow the context from call to call whatever the thread, the pool charges paths, clip regions and
// page buffers to its memory account, and long fills and strokes end when the job must.
#include "pssrc/base/JobEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "pssrc/base/StubReport.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/geom/DevClipRect.h"
#include "pssrc/geom/DeviceTolerance.h"
#include "pssrc/geom/PSPath.h"
#include "pssrc/pixel/ClrComp.h"
#include "pssrc/raster/ClipRegion.h"
#include "pssrc/raster/FillTraverse.h"
#include "pssrc/raster/PageBuffer8.h"
#include "pssrc/raster/QPSStrokePath.h"

namespace {

TEST(JobEnvironment, ContextsKeepTheirOwnToleranceAndReportsOnAnyThread) {
    PSContext theA, theB;
    const double theLetter = 2.5e-6 * std::hypot(612.0, 792.0);
    {
        const JobEnvironment::Scope theCallOfA(theA.environment());
        setDeviceToleranceForPage(612, 792);
        {
            // The same thread serves B in between (a host's callback, another document).
            const JobEnvironment::Scope theCallOfB(theB.environment());
            EXPECT_EQ(deviceTolerance(), 0.0);
            setDeviceTolerance(0.5);
            reportStubbed("B::op", "b", 1);
        }
        EXPECT_EQ(deviceTolerance(), theLetter);
        reportStubbed("A::op", "a", 2);
    }
    EXPECT_EQ(deviceTolerance(), 0.0) << "outside any call: the thread's detached environment";
    reportStubbed("dropped", "none", 3);

    // The next call of B comes from another thread.
    double theSeen = -1;
    std::thread([&] {
        const JobEnvironment::Scope theCallOfB(theB.environment());
        theSeen = deviceTolerance();
        reportStubbed("B::later", "b", 4);
    }).join();
    EXPECT_EQ(theSeen, 0.5);
    EXPECT_EQ(theA.takeOutput(), "STUBBED A::op a:2\n");
    EXPECT_EQ(theB.takeOutput(), "STUBBED B::op b:1\nSTUBBED B::later b:4\n");
}

// A zigzag over inRows rows with inTeeth teeth.
void zigzag(PSPath& ioPath, int inTeeth, double inRows) {
    const double theStart[2] = {1, 1};
    ioPath.moveto(theStart);
    for (int i = 1; i <= inTeeth; ++i) {
        const double p[2] = {i % 2 ? 999.0 : 1.0, 1 + inRows * i / inTeeth};
        ioPath.lineto(p);
    }
    ioPath.closepath();
}

TEST(JobEnvironment, PathsClipRegionsAndPageBuffersCountAgainstTheMemoryCap) {
    PSJobLimits theLimits;
    theLimits.memoryCap = int64_t{16} << 20;
    PSContext theContext(theLimits);
    const JobEnvironment::Scope theCall(theContext.environment());
    const int64_t theBase = theContext.memory().used();

    // A path that grows without end ends in VMerror, not in the kernel's out-of-memory killer.
    try {
        PSPath thePath(&theContext);
        const double theStart[2] = {0, 0};
        thePath.moveto(theStart);
        for (int64_t i = 0;; ++i) {
            const double p[2] = {double(i % 1000), double(i / 1000)};
            thePath.lineto(p);
        }
    } catch (const PSException& theError) {
        EXPECT_EQ(theError.code, PSError::VMerror);
    }
    EXPECT_EQ(theContext.memory().used(), theBase) << "the path's blocks went back to the account";

    // A page buffer larger than the cap.
    const int theHuge[2] = {8000, 8000};
    try {
        PageBuffer8 theBuffer(theHuge, ClrDef(CS_DeviceRGB));
        ADD_FAILURE() << "a 192 MB page under a 16 MB cap";
    } catch (const PSException& theError) {
        EXPECT_EQ(theError.code, PSError::VMerror);
    }
    EXPECT_EQ(theContext.memory().used(), theBase);

    // A clip region is charged while it lives.
    const int theSize[2] = {1000, 1000};
    DevClipRect theWindow;
    theWindow.setIdent(theSize);
    PSPath thePath(&theContext);
    zigzag(thePath, 2000, 990);
    const int64_t theWithPath = theContext.memory().used();
    {
        const ClipRegion theRegion(*thePath.root, &theWindow, false, 0.2);
        EXPECT_GT(theContext.memory().used(), theWithPath + 1000 * int64_t(sizeof(ClipRegion::Crossing)));
    }
    EXPECT_EQ(theContext.memory().used(), theWithPath);
}

TEST(JobEnvironment, LongFillsAndStrokesEndPastTheDeadline) {
    PSJobLimits theLimits;
    theLimits.timeLimit = std::chrono::milliseconds(1);
    PSContext theContext(theLimits);
    // The deadline lies behind us before any work starts.
    const auto theLate = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
    while (std::chrono::steady_clock::now() <= theLate) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    const JobEnvironment::Scope theCall(theContext.environment());
    const int theSize[2] = {1000, 1000};
    DevClipRect theWindow;
    theWindow.setIdent(theSize);
    PageBuffer8 theBuffer(theSize, ClrDef(CS_DeviceGray));
    ClrComp theBlack;
    theBlack.initonly(ClrDef(CS_DeviceGray), ClrBlend());
    theBuffer.setcolor(&theBlack);
    PSPath thePath(&theContext);
    zigzag(thePath, 20000, 990);

    const std::function<void(FillTraverse&)> kWork[] = {
        [&](FillTraverse& ioFiller) { SubPath::traversePath(*thePath.root, &ioFiller, 0); },
        [&](FillTraverse& ioFiller) {
            QPSStrokePath theStroker;
            theStroker.init(QPSMatrix(MATINIT_Ident), 3, 10, 0.2, QPSDashInfo(), QPSStrokePath::kRoundJoin,
                            QPSStrokePath::kRoundCap);
            theStroker.settraverseout(&ioFiller);
            SubPath::traversePath(*thePath.root, &theStroker, 0);
        },
    };
    for (const auto& theWork : kWork) {
        FillTraverse theFiller(&theWindow);
        theFiller.setSink(&theBuffer);
        theFiller.setMatrix(QPSMatrix(MATINIT_Ident));
        try {
            theWork(theFiller);
            ADD_FAILURE() << "the work ran to its end";
        } catch (const PSException& theError) {
            EXPECT_EQ(theError.code, PSError::timeout);
        }
    }
}

}  // namespace
