// A form dictionary as execform runs it: its BBox (required) and Matrix (identity when absent or
// unreadable), fitted onto a target box when one is given, and its PaintProc run under a graphics
// state of its own that the procedure cannot pop. PostScript forms are not clipped to their BBox;
// PDF forms and annotation appearances are.
#pragma once

#include "pssrc/base/RefCounted.h"
#include "pssrc/core/PSError.h"
#include "pssrc/core/PSObject.h"
#include "pssrc/func/PSFunction.h"
#include "pssrc/geom/QPSMatrix.h"
#include "pssrc/paint/KeptDevice.h"
#include "pssrc/pixel/ClrComp.h"

class DevGState;
class GraphicsState;
class Interpreter;
class PSContext;

class FormDict {
public:
    // inTarget: x0 y0 x1 y1 to map the transformed BBox onto, or null. Problems are reported through
    // the context's messages and kept as error().
    FormDict(PSContext& ioContext, const PSObject& inForm, const double* inTarget = nullptr);

    PSError error() const { return mError; }
    const QPSMatrix& matrix() const { return mMatrix; }
    // llx lly urx ury.
    const double* bbox() const { return mBBox; }

    // Runs PaintProc with the form dictionary on the operand stack, the CTM the form matrix times
    // the current one; the graphics-state stack is as deep afterwards as before, whatever PaintProc
    // did to it.
    PSError run(Interpreter& ioInterp);
    // Runs inContent (PaintProc, or a PDF form's executable content stream) the same way; the form
    // dictionary goes onto the operand stack first when inPushForm, and the content is clipped to the
    // BBox when inClip.
    PSError runContent(Interpreter& ioInterp, const PSObject& inContent, bool inPushForm, bool inClip);

protected:
    // Intersects the state's clip with the BBox, in the state's current matrix (the form's already).
    void clipToBBox(GraphicsState& ioState) const;

    PSContext& mContext;
    PSObject mForm;
    PSError mError = PSError::noerror;
    double mBBox[4] = {};
    QPSMatrix mMatrix{MATINIT_Ident};
};

// A PDF form XObject or soft-mask group: its content stream runs with the form's Resources pushed,
// inside a VM save level and a graphics state of its own clipped to the BBox; a transparency group
// (Group /S /Transparency) is painted between the device's group push and pop, so that the device
// composites it whole, or keeps it as a soft mask.
class GroupFormDict : public FormDict {
public:
    enum GroupFlag : int {
        kTransparency = 1,
        kKnockout = 2,
        kIsolated = 4,
        kLuminosityMask = 32,
        kAlphaMask = 64,
        kAlphaIsShape = 128,
    };

    // inContent: the form's stream (a file object); inForm its dictionary.
    GroupFormDict(PSContext& ioContext, const PSObject& inContent, const PSObject& inForm, const double* inTarget = nullptr);

    int flags() const { return mFlags; }
    void addFlags(int inFlags) { mFlags |= inFlags; }
    // The soft mask's backdrop colour (BC, in the group's colour space) and transfer function (TR).
    void setBackdrop(const PSObject& inBC);
    PSError setTransfer(const PSObject& inTR);

    // Runs the content; the content's error, or limitcheck past the nesting limit (counted in the PDF
    // document open in the context).
    PSError run(Interpreter& ioInterp);

private:
    PSError paint(Interpreter& ioInterp, GraphicsState& ioState);
    PSError execContent(Interpreter& ioInterp);

    ClrComp mGroupColour;
    PSObject mContent;
    PSObject mGroupSpace;  // the Group's /CS as the document gives it; null without one (or None)
    Ref<PSFunction> mTransfer;
    PSObject mBackdrop;
    int mFlags = 0;
};

// A PDF page's transparency group (its Group entry): when the group is isolated or knockout, or its
// colour space is not the device's, the page's content paints into a group of its own, composited
// onto the page by end() (or when the scope ends). Otherwise nothing happens.
class PageGroup {
public:
    PageGroup(PSContext& ioContext, const PSObject& inGroup);
    ~PageGroup();
    PageGroup(const PageGroup&) = delete;
    PageGroup& operator=(const PageGroup&) = delete;

    void end();

private:
    PSContext& mContext;
    KeptDevice mDevice;
    Ref<DevGState> mSpaceState;  // converts the group's colours to the device's
    ClrComp mColour;
    bool mPushed = false;
};

// The pixels a box (llx lly urx ury) overlaps under inMatrix, as the device rectangle x0 y0 x1 y1 on
// their boundaries (an edge within rounding of a boundary takes no pixel beyond it); false when the
// box does not map onto a rectangle along the device's axes.
bool pixelRectOf(const double inBox[4], const QPSMatrix& inMatrix, double outRect[4]);
// Intersects the state's clip with a box in its user space. A box along the device's axes keeps the
// pixels it overlaps, as the peers clip PDF forms and pages (a path on pixel boundaries would also
// take the pixels just beyond its upper edges); any other box keeps its outline.
void clipToBox(GraphicsState& ioState, const double inBox[4]);

// Installs the soft mask of an ExtGState's SMask dictionary (S Luminosity or Alpha, G the group, BC,
// TR): the group is painted into a mask on the device, which becomes the graphics state's soft mask.
// Without a G stream nothing happens. The group's error.
PSError setSMaskDict(Interpreter& ioInterp, const PSObject& inMask, bool inAlphaIsShape);
