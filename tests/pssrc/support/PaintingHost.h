// Host devices for the callback device's tests. RecordingHost writes one line per call with the fields
// the interpreter wrote before it. PaintingHost paints every call itself with the engine's own filler,
// stroker and clip regions into an 8-bit page, as a host embedding the engine would; its rows are what
// the engine's own 8-bit device must deliver. Clip handles are counted so that a test sees every one
// handed back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pssrc/geom/DevClipRect.h"
#include "pssrc/geom/QPSMatrix.h"
#include "pssrc/host/QPSDeviceCB.h"
#include "pssrc/pixel/ClrDef.h"

class JobEnvironment;
class PageBuffer8;
class RasPainters;

namespace cbtest {

// Fields the interpreter has not written yet read as a fresh graphics state's.
void clearFields(QPSDeviceCB& ioHost);
// Calls inVisit with the column and row of every pixel a glyph raster (one bit or eight bits a pixel)
// covers, row 0 first.
void visitCoverage(const QPSPixmap& inRaster, const std::function<void(int, int)>& inVisit);

class RecordingHost : public QPSDeviceCB {
public:
    RecordingHost() { clearFields(*this); }
    int openAnswer = 0;
    mutable std::vector<std::string> log;
    mutable int handlesMade = 0, handlesRecycled = 0;

    int open() const override;
    void* initclip() override;
    void* intersectclip(const QPSPolyCB& inPath, const void* inClip) const override;
    void getclippath(const void* inClip, QPSPolyTraverse* inOut) const override;
    void recycleclip(void* inClip) const override;
    void paintpoly(const QPSPolyCB& inPath) const override;
    void paintstroke(const QPSPolyCB& inPath, const QPSMatrix& inM) const override;
    void paintcacheitem(const QPSCachedItem& inGlyph, const int inPos[2]) const override;
    // Logs the size, components, matrix and the first row's alpha and components of each pixmap.
    void paintpixmap(const QPSPixmap& inPixmap, const QPSMatrix& inM) const override;
    void paintpixmap(const QPSPixmap& inPixmap, const QPSPixmap& inMask, const QPSMatrix& inM) const override;
    void showpage() const override;
    void copypage() const override;
    void erasepage(const ClrComp& inColour) const override;

private:
    std::string pixmapText(const QPSPixmap& inPixmap) const;
    void* newHandle() const;
    std::string fields() const;
    std::string pathText(const QPSPolyCB& inPath) const;
};

class PaintingHost : public QPSDeviceCB {
public:
    // A white page of inWidth × inHeight in inDef; inAntiAliasMode is the raster devices' mode word
    // (0 aliased, 3 anti-aliased vectors and text); inToRaster maps device space onto the page's
    // columns and rows, as the page's orientation in the set-up does.
    PaintingHost(int inWidth, int inHeight, ClrDef inDef, int inAntiAliasMode,
                 const QPSMatrix& inToRaster = QPSMatrix(MATINIT_Ident));
    ~PaintingHost() override;

    // The rows of the page shown last, first row first, components interleaved.
    const std::vector<uint8_t>& rows() const { return mShown; }
    int liveHandles() const { return mLive; }

    // Glyphs come as outlines, painted as paths; cached ones at their position.
    int open() const override { return 1; }
    void* initclip() override;
    void* intersectclip(const QPSPolyCB& inPath, const void* inClip) const override;
    void recycleclip(void* inClip) const override;
    void paintpoly(const QPSPolyCB& inPath) const override;
    void paintstroke(const QPSPolyCB& inPath, const QPSMatrix& inM) const override;
    void paintcacheitem(const QPSCachedItem& inGlyph, const int inPos[2]) const override;
    void showpage() const override;
    void erasepage(const ClrComp& inColour) const override;

private:
    struct Clip;
    class Call;
    const Clip* clipOf(const void* inHandle) const;
    // Fills inPath in the current colour and clip, its coordinates mapped onto the page by inToPage.
    void fillPath(const QPSPolyCB& inPath, const QPSMatrix& inToPage) const;

    // The host's own memory lives outside the job's account (it outlives the context); the job's
    // tolerance is taken over at each call.
    std::unique_ptr<JobEnvironment> mEnvironment;

    DevClipRect mWindow;
    std::unique_ptr<PageBuffer8> mPage;
    std::unique_ptr<RasPainters> mPainters;
    mutable int mLive = 0;
    mutable std::vector<uint8_t> mShown;
};

}  // namespace cbtest
