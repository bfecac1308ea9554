// A whole output device implemented by a host and installed with QuennPSContext::setCBdev: the
// interpreter's callback device writes the line parameters, clip handle, dash, renderer and colour
// into the fields before each painting call and then calls the operation. Exported so that a host
// can derive from it; the context keeps a pointer and never deletes the object. Clip handles come
// from initclip, intersectrt and intersectclip and go back through recycleclip; the interpreter only
// relies on the handle values coming back unchanged.
#pragma once

#include <cstdint>

#include "pssrc/pixel/ClrComp.h"
#include "pssrc/base/PSCEExport.h"
#include "pssrc/geom/QPSMatrix.h"
#include "pssrc/geom/QPSDashInfo.h"

class QPSCachedItem;
class QPSPixmap;
class QPSPolyCB;
class QPSPolyTraverse;
class QPSRenderScan;

class QPS_EXPORT QPSDeviceCB {
public:
    double miterLimit;
    double flatness;
    double lineWidth;
    double reserved;     // not written by the interpreter
    uint16_t lineCap;    // 0 butt, 1 round, 2 projecting square
    uint16_t lineJoin;   // 0 miter, 1 round, 2 bevel
    void* clip;          // the host's handle of the clip in force
    QPSDashInfo dash;
    const QPSRenderScan* renderer;  // set when the paint is not a plain colour, else null
    ClrComp colour;

    // The dash empty and the colour as ClrComp() makes it; the other fields unset.
    QPSDeviceCB() = default;
    QPSDeviceCB(const QPSDeviceCB&) = default;
    QPSDeviceCB& operator=(const QPSDeviceCB&) = default;
    // Defined in the library: its vtable and typeinfo are exported in every build type.
    virtual ~QPSDeviceCB();

    // When the page device opens; bit value 1 of the answer: cache glyphs as outlines.
    virtual int open() const { return 0; }
    virtual void* initclip() { return nullptr; }
    virtual void* intersectrt(double inRect[2][2], const void* inClip) const { return nullptr; }
    // The path source carries the fill rule.
    virtual void* intersectclip(const QPSPolyCB& inPath, const void* inClip) const { return nullptr; }
    virtual void getclippath(const void* inClip, QPSPolyTraverse* inOut) const {}
    virtual void recycleclip(void* inClip) const {}
    virtual void paintpixmap(const QPSPixmap& inPixmap, const int inPos[2]) const {}
    virtual void paintpixmap(const QPSPixmap& inPixmap, const QPSPixmap& inMask, const QPSMatrix& inM) const {}
    virtual void paintpixmap(const QPSPixmap& inPixmap, const QPSMatrix& inM) const {}
    // A shading over an integer device rectangle, painted through renderer.
    virtual void paintext(const int inBox[2][2]) const {}
    virtual void paintpoly(const QPSPolyCB& inPath) const {}
    virtual void paintstroke(const QPSPolyCB& inPath, const QPSMatrix& inM) const {}
    virtual void paintcacheitem(const QPSCachedItem& inGlyph, const int inPos[2]) const {}
    virtual void showpage() const {}
    virtual void copypage() const {}
    virtual void erasepage(const ClrComp& inColour) const {}
};
