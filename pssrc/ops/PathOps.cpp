// The path and paint group: building the current path (PostScript and PDF), its queries (currentpoint,
// pathbbox, pathforall, upath), user paths, rectangles, and painting and clipping through the current
// device. Coordinates enter the path through the CTM; the path is made the state's own before it
// changes. A page shown pauses the job, so that the job runner hands the page to the host and goes on
// from there at the next page.
#include <cstring>

#include "pssrc/core/BinaryToken.h"
#include "pssrc/core/PathForall.h"
#include "pssrc/device/PageDevice.h"
#include "pssrc/geom/PSPath.h"
#include "pssrc/geom/UserPath.h"
#include "pssrc/gstate/GStateStack.h"
#include "pssrc/ops/FormDict.h"
#include "pssrc/ops/OperatorSupport.h"
#include "pssrc/ops/PathSupport.h"
#include "pssrc/paint/DeviceQueries.h"
#include "pssrc/paint/PaintPage.h"

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;
// m and l are also members of the operator set named _AI.
constexpr uint32_t kOpAISet = 0x10000;

GraphicsState& stateOf(Interpreter& ioInterp) { return currentGState(ioInterp.context()); }

void newPath(Interpreter& ioInterp, GraphicsState& ioState) {
    ioState.path = makeRef<PSPath>(&ioInterp.context());
}

// The path's current point at the end of its last subpath (after its geometry was replaced).
void endAtLastPoint(PSPath& ioPath) {
    if (ListElem* theLast = ioPath.root->elems.tail) static_cast<PathElem*>(theLast)->endPt(&ioPath.cur);
}

// moveto 0, lineto 1, rmoveto 2, rlineto 3 (m, l).
PSError opMoveLine(Interpreter& ioInterp, int inSubCode) {
    double p[2];
    MV_TRY(peekNumbers(ioInterp.operands(), 2, p));
    GraphicsState& theState = stateOf(ioInterp);
    if (inSubCode != 0 && !theState.path->hasCurrentPoint()) return PSError::nocurrentpoint;
    double d[2];
    if (inSubCode < 2) theState.ctm.mul(p, d);
    else theState.ctm.dmul(p, d);
    PSPath& thePath = theState.uniquePath();
    switch (inSubCode) {
    case 0: thePath.moveto(d); break;
    case 1: thePath.lineto(d); break;
    case 2: thePath.rmoveto(d); break;
    default: thePath.rlineto(d); break;
    }
    ioInterp.operands().pop(2);
    return PSError::noerror;
}

// curveto 0, rcurveto 1 (c); v 2 (the first control point is the current point), y 3 (the second is
// the end point).
PSError opCurve(Interpreter& ioInterp, int inSubCode) {
    const int theCount = inSubCode < 2 ? 6 : 4;
    double p[6];
    MV_TRY(peekNumbers(ioInterp.operands(), theCount, p));
    GraphicsState& theState = stateOf(ioInterp);
    if (!theState.path->hasCurrentPoint()) return PSError::nocurrentpoint;
    double d[6];
    for (int i = 0; i < theCount; i += 2) {
        if (inSubCode == 1) theState.ctm.dmul(p + i, d + i);
        else theState.ctm.mul(p + i, d + i);
    }
    PSPath& thePath = theState.uniquePath();
    switch (inSubCode) {
    case 0: thePath.curveto(d); break;
    case 1: thePath.rcurveto(d); break;
    case 2: thePath.curvetoV(d); break;
    default: thePath.curvetoY(d); break;
    }
    ioInterp.operands().pop(theCount);
    return PSError::noerror;
}

PSError opCurrentpoint(Interpreter& ioInterp, int) {
    GraphicsState& theState = stateOf(ioInterp);
    double theDevice[2], theUser[2];
    if (theState.path->currentpoint(theDevice) != 0) return PSError::nocurrentpoint;
    if (!theState.ctm.ivmul(theDevice, theUser)) return PSError::undefinedresult;
    MV_TRY(ioInterp.operands().reserve(2));
    ioInterp.operands().pushReal(theUser[0] + 0.0);  // no negative zero
    ioInterp.operands().pushReal(theUser[1] + 0.0);
    return PSError::noerror;
}

// arc 0, arcn 1 (x y r a1 a2), arcto 2, arct 3 (x1 y1 x2 y2 r; arcto pushes the tangent points).
PSError opArc(Interpreter& ioInterp, int inSubCode) {
    double v[5];
    MV_TRY(peekNumbers(ioInterp.operands(), 5, v));
    GraphicsState& theState = stateOf(ioInterp);
    ObjStack& theOperands = ioInterp.operands();
    if (inSubCode < 2) {
        const double a1 = v[3] * kRadiansPerDegree, a2 = v[4] * kRadiansPerDegree;
        theState.uniquePath().arc(v, v + 2, &a1, &a2, inSubCode == 0 ? 1 : 0, theState.ctm);
        theOperands.pop(5);
        return PSError::noerror;
    }
    if (!theState.path->hasCurrentPoint()) return PSError::nocurrentpoint;
    PSPath& thePath = theState.uniquePath();
    QPSPnt p1(v[0], v[1]), p2(v[2], v[3]);
    auto* theLast = static_cast<SubPath*>(thePath.root->elems.tail);
    const int theBefore = theLast->elems.count;
    thePath.arct(&p1, &p2, v[4], theState.ctm);
    if (theLast->elems.count == theBefore) {
        // The three points on one line: the path goes on to (x1, y1), which is both tangent point.
        double d[2];
        theState.ctm.mul(v, d);
        thePath.lineto(d);
        p1.set(v[0], v[1]);
        p2 = p1;
    }
    theOperands.pop(5);
    if (inSubCode == 2) {
        const double theTangents[4] = {p1.x, p1.y, p2.x, p2.y};
        for (double t : theTangents) theOperands.pushReal(t + 0.0);  // room: five operands went
    }
    return PSError::noerror;
}

PSError opStrokepath(Interpreter& ioInterp, int) {
    GraphicsState& theState = stateOf(ioInterp);
    PSPath& thePath = theState.uniquePath();
    thePath.root->strokepath(theState.ctm, strokeParamsOf(*theState.dev));
    thePath.geometryChanged();
    endAtLastPoint(thePath);
    return PSError::noerror;
}

// Without a device (a context run without pages) the page operators do nothing. showpage and
// copypage run the page procedures. Only a page shown on the page device (or, in a context without
// one, on its device) pauses the job for its delivery: on the null device, a glyph cache or a pattern
// cell showpage ends nothing.
PSError opShowPage(Interpreter& ioInterp, int) {
    PSContext& theContext = ioInterp.context();
    DeviceOutput* theDevice = theContext.device();
    if (!theDevice) return PSError::noerror;
    const PageDevice* thePage = theContext.pageDevice();
    const bool theOnPage = !thePage || thePage->device() == theDevice;
    if (GStateStack::of(theContext).showpage(ioInterp) && theOnPage) ioInterp.pauseJob();
    return PSError::noerror;
}

PSError opCopyPage(Interpreter& ioInterp, int) {
    if (ioInterp.context().device()) GStateStack::of(ioInterp.context()).copypage(ioInterp);
    return PSError::noerror;
}

PSError opErasePage(Interpreter& ioInterp, int) {
    if (DeviceOutput* theDevice = ioInterp.context().device()) erasePage(*theDevice);
    return PSError::noerror;
}

PSError opFlushPage(Interpreter& ioInterp, int) {
    if (DeviceOutput* theDevice = ioInterp.context().device()) flushPage(*theDevice);
    return PSError::noerror;
}

PSError opPathbbox(Interpreter& ioInterp, GraphicsState& ioState) {
    if (!ioState.path->hasCurrentPoint()) return PSError::nocurrentpoint;
    QPSMatrix theInverse;
    if (!theInverse.invert(ioState.ctm)) return PSError::undefinedresult;
    PathBBox theBox = ioState.path->markedBBox();
    theBox.transform(theInverse, 0);
    MV_TRY(ioInterp.operands().reserve(4));
    const double theValues[4] = {theBox.x0, theBox.y0, theBox.x1, theBox.y1};
    for (double v : theValues) ioInterp.operands().pushReal(v + 0.0);
    return PSError::noerror;
}

PSError opClippath(Interpreter& ioInterp, GraphicsState& ioState) {
    DeviceOutput* theDevice = ioState.device();
    if (!theDevice) return PSError::noerror;
    auto thePath = makeRef<PSPath>(&ioInterp.context());
    MV_TRY(clipOutline(*theDevice, ioState.dev->clips.current(), *thePath->root));
    thePath->geometryChanged();
    endAtLastPoint(*thePath);
    ioState.path = thePath;
    return PSError::noerror;
}

// closepath 0 (h), newpath 1, stroke 2, fill 3, eofill 4, showpage 5, copypage 6, erasepage 7,
// _flushpage 8, reversepath 9, flattenpath 10, initclip 11, clip 12, eoclip 13, clippath 14, pathbbox 15,
// W 16, W* 17.
PSError opPathPaint(Interpreter& ioInterp, int inSubCode) {
    GraphicsState& theState = stateOf(ioInterp);
    switch (inSubCode) {
    case 0:
        if (theState.path->hasCurrentPoint()) theState.uniquePath().closepath();
        return PSError::noerror;
    case 1: newPath(ioInterp, theState); return PSError::noerror;
    case 2: theState.paintPath(GraphicsState::kPaintStroke, true); return PSError::noerror;
    case 3: theState.paintPath(GraphicsState::kPaintFill, true); return PSError::noerror;
    case 4: theState.paintPath(GraphicsState::kPaintEoFill, true); return PSError::noerror;
    case 5: return opShowPage(ioInterp, 0);
    case 6: return opCopyPage(ioInterp, 0);
    case 7: return opErasePage(ioInterp, 0);
    case 8: return opFlushPage(ioInterp, 0);
    case 9:
        if (theState.path->hasCurrentPoint()) theState.uniquePath().reversepath();
        return PSError::noerror;
    case 10:
        if (theState.path->hasCurrentPoint()) {
            PSPath& thePath = theState.uniquePath();
            thePath.root->flattenpath(theState.dev->flatness);
            thePath.geometryChanged();
        }
        return PSError::noerror;
    case 11: theState.initclip(); return PSError::noerror;
    case 12:
    case 13: theState.clip(inSubCode == 13); return PSError::noerror;
    case 14: return opClippath(ioInterp, theState);
    case 15: return opPathbbox(ioInterp, theState);
    default:
        ioInterp.context().pdfPendingClip() = inSubCode == 16 ? GraphicsState::kPaintClip : GraphicsState::kPaintEoClip;
        return PSError::noerror;
    }
}

PSError opPathforall(Interpreter& ioInterp, int) {
    ObjStack& theOperands = ioInterp.operands();
    if (theOperands.depth() < 4) return PSError::stackunderflow;
    GraphicsState& theState = stateOf(ioInterp);
    QPSMatrix theInverse;
    if (!theInverse.invert(theState.ctm)) return PSError::undefinedresult;
    const PSObject theProcedures[4] = {theOperands.top(3), theOperands.top(2), theOperands.top(1), theOperands.top(0)};
    MV_TRY(pushPathForallFrame(ioInterp, theProcedures, theState.path, theState.ctm));
    theOperands.pop(4);
    return PSError::noerror;
}

// Runs inRead with the user path popped; on an error the operand stack is put back as it was.
template <typename Read>
PSError withUserPath(Interpreter& ioInterp, int inBelow, Read&& inRead) {
    ObjStack& theOperands = ioInterp.operands();
    if (theOperands.depth() < inBelow + 1) return PSError::stackunderflow;
    const int32_t theDepth = theOperands.depth();
    PSObject theSaved[2];
    for (int i = 0; i <= inBelow; ++i) theSaved[i] = theOperands.top(inBelow - i);
    theOperands.pop(inBelow + 1);
    const PSError theError = inRead(theSaved[0]);
    if (theError != PSError::noerror) {
        theOperands.pop(theOperands.depth() - (theDepth - inBelow - 1));
        for (int i = 0; i <= inBelow; ++i) theOperands.push(theSaved[i]);
    }
    return theError;
}

// uappend 0, ueofill 3, ufill 4.
PSError opUappend(Interpreter& ioInterp, int inSubCode) {
    GraphicsState& theState = stateOf(ioInterp);
    return withUserPath(ioInterp, 0, [&](const PSObject& inUserPath) {
        if (inSubCode == 0) return readUserPath(ioInterp, inUserPath, theState.uniquePath(), theState.ctm);
        PSPath thePath(&ioInterp.context());
        MV_TRY(readUserPath(ioInterp, inUserPath, thePath, theState.ctm));
        theState.paintSubPath(*thePath.root, inSubCode == 3 ? GraphicsState::kPaintEoFill : GraphicsState::kPaintFill, theState.ctm);
        return PSError::noerror;
    });
}

PSError opUpath(Interpreter& ioInterp, GraphicsState& ioState) {
    ObjStack& theOperands = ioInterp.operands();
    if (theOperands.depth() < 1) return PSError::stackunderflow;
    const PSObject& theFlag = theOperands.top();
    if (theFlag.type() != OT_NUMBER) return PSError::typecheck;
    std::vector<UserPathItem> theItems;
    if (const int theError = writeUserPath(*ioState.path, ioState.ctm, theFlag.mValue.i != 0, theItems)) {
        return static_cast<PSError>(theError);
    }
    PSContext& theContext = ioInterp.context();
    PSObject theArray;
    MV_TRY(PSObject::newArray(theContext, static_cast<int32_t>(theItems.size()), theArray));
    for (size_t i = 0; i < theItems.size(); ++i) {
        PSObject& theElement = theArray.mValue.elems[i];
        if (!theItems[i].isOp) {
            theElement = PSObject::makeReal(theItems[i].value);
        } else if (theElement.makeName(theContext, userPathOpName(theItems[i].op), TextStorage::Static)) {
            theElement.setExec(true);
        } else {
            return PSError::VMerror;
        }
    }
    theArray.setExec(true);
    theOperands.top() = theArray;
    return PSError::noerror;
}

// ucache 0, ucachestatus 1, upath 2.
PSError opUcache(Interpreter& ioInterp, int inSubCode) {
    if (inSubCode == 0) return PSError::noerror;
    if (inSubCode == 2) return opUpath(ioInterp, stateOf(ioInterp));
    ObjStack& theOperands = ioInterp.operands();
    MV_TRY(theOperands.reserve(6));
    theOperands.pushMark(0);
    for (int i = 0; i < 5; ++i) theOperands.pushInt(0);
    return PSError::noerror;
}

// ustroke 6, ustrokepath 7: the user path built under the CTM and stroked (or outlined) with the
// optional matrix concatenated onto the CTM.
PSError opUstroke(Interpreter& ioInterp, int inSubCode) {
    GraphicsState& theState = stateOf(ioInterp);
    QPSMatrix theMatrix;
    const int theHasMatrix = strokeMatrix(ioInterp, theState, theMatrix);
    return withUserPath(ioInterp, theHasMatrix, [&](const PSObject& inUserPath) {
        auto thePath = makeRef<PSPath>(&ioInterp.context());
        MV_TRY(readUserPath(ioInterp, inUserPath, *thePath, theState.ctm));
        if (inSubCode == 6) {
            theState.paintSubPath(*thePath->root, GraphicsState::kPaintStroke, theMatrix);
        } else {
            thePath->root->strokepath(theMatrix, strokeParamsOf(*theState.dev));
            thePath->geometryChanged();
            endAtLastPoint(*thePath);
            theState.path = thePath;
        }
        return PSError::noerror;
    });
}

PSError opExecform(Interpreter& ioInterp, int) {
    FormDict theForm(ioInterp.context(), ioInterp.operand(0));
    return theForm.run(ioInterp);
}

// The rectangles of the operand inBelow below the top (x y w h each): four numbers, an array of
// numbers or a number string. outOperands: the operands they took. inName: the operator, whose
// refusals of a number array or string rectfill and rectstroke also pass on as the context's message
// (null: none).
PSError readRects(Interpreter& ioInterp, int inBelow, const char* inName, std::vector<double>& outRects,
                  int& outOperands) {
    const ObjStack& theOperands = ioInterp.operands();
    if (theOperands.depth() < inBelow + 1) return PSError::stackunderflow;
    const PSObject& theTop = theOperands.top(inBelow);
    outOperands = 1;
    outRects.clear();
    if (theTop.isNumber()) {
        outRects.resize(4);
        outOperands = 4;
        return peekNumbers(theOperands, 4, outRects.data(), inBelow);
    }
    if (isArray(theTop)) {
        if (!theTop.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
        if (theTop.mLen % 4 != 0) return PSError::rangecheck;
        for (int32_t i = 0; i < theTop.mLen; ++i) {
            PSObject theElement;
            theTop.get(i, theElement);
            if (!theElement.isNumber()) {
                if (inName && std::strcmp(inName, "rectfill") == 0)
                    ioInterp.context().message("rectfill: typecheck in number array");
                return PSError::typecheck;
            }
            outRects.push_back(theElement.numberValue());
        }
        return PSError::noerror;
    }
    if (theTop.type() == OT_STRING) {
        if (!theTop.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
        if (theTop.mLen == 0 || theTop.mValue.bytes[0] != 149) {  // not a homogeneous number array
            if (inName) ioInterp.context().message("%s: expecting homogeneous number array", inName);
            return PSError::typecheck;
        }
        size_t theUsed = 0;
        MV_TRY(decodeNumberString(theTop.mValue.bytes, theTop.mLen, outRects, &theUsed));
        // A string longer than its count says lies about it as much as a shorter one.
        if (theUsed != theTop.mLen || outRects.size() % 4 != 0) return PSError::rangecheck;
        return PSError::noerror;
    }
    return PSError::typecheck;
}

// Appends the rectangle (x, y, w, h) as a closed subpath under inM.
void appendRect(PSPath& ioPath, const double* inRect, const QPSMatrix& inM) {
    const double theCorners[4][2] = {{inRect[0], inRect[1]},
                                     {inRect[0] + inRect[2], inRect[1]},
                                     {inRect[0] + inRect[2], inRect[1] + inRect[3]},
                                     {inRect[0], inRect[1] + inRect[3]}};
    double d[2];
    inM.mul(theCorners[0], d);
    ioPath.moveto(d);
    for (int i = 1; i < 4; ++i) {
        inM.mul(theCorners[i], d);
        ioPath.lineto(d);
    }
    ioPath.closepath();
}

// rectfill 0, rectclip 1.
PSError opRectFillClip(Interpreter& ioInterp, int inSubCode) {
    std::vector<double> theRects;
    int theTaken = 0;
    MV_TRY(readRects(ioInterp, 0, inSubCode == 0 ? "rectfill" : nullptr, theRects, theTaken));
    GraphicsState& theState = stateOf(ioInterp);
    PSPath thePath(&ioInterp.context());
    for (size_t i = 0; i + 4 <= theRects.size(); i += 4) appendRect(thePath, &theRects[i], theState.ctm);
    if (inSubCode == 0) {
        theState.paintSubPath(*thePath.root, GraphicsState::kPaintFill, theState.ctm);
    } else {
        theState.clipWithPath(*thePath.root, false);
        newPath(ioInterp, theState);
    }
    ioInterp.operands().pop(theTaken);
    return PSError::noerror;
}

// rectstroke: each rectangle stroked on its own, with the optional matrix concatenated onto the CTM.
PSError opRectstroke(Interpreter& ioInterp, int) {
    GraphicsState& theState = stateOf(ioInterp);
    const ObjStack& theOperands = ioInterp.operands();
    QPSMatrix theMatrix = theState.ctm, theGiven;
    const int theHasMatrix = theOperands.depth() >= 2 && matrixOf(theOperands.top(), theGiven) == PSError::noerror;
    if (theHasMatrix) theMatrix = QPSMatrix(theGiven, theState.ctm);
    std::vector<double> theRects;
    int theTaken = 0;
    MV_TRY(readRects(ioInterp, theHasMatrix, "rectstroke", theRects, theTaken));
    for (size_t i = 0; i + 4 <= theRects.size(); i += 4) {
        PSPath thePath(&ioInterp.context());
        appendRect(thePath, &theRects[i], theState.ctm);
        theState.paintSubPath(*thePath.root, GraphicsState::kPaintStroke, theMatrix);
    }
    ioInterp.operands().pop(theTaken + theHasMatrix);
    return PSError::noerror;
}

// PDF painting: s 0, S 1, b 2, B 3, b* 4, B* 5, n 6, f and F 7, f* 8, each with the clip that W or W*
// left; the path is new afterwards.
PSError opPDFPathPaint(Interpreter& ioInterp, int inSubCode) {
    using GS = GraphicsState;
    static constexpr int kFlags[] = {
        GS::kPaintClose | GS::kPaintStroke, GS::kPaintStroke, GS::kPaintClose | GS::kPaintFill | GS::kPaintStroke,
        GS::kPaintFill | GS::kPaintStroke, GS::kPaintClose | GS::kPaintEoFill | GS::kPaintStroke,
        GS::kPaintEoFill | GS::kPaintStroke, 0, GS::kPaintClose | GS::kPaintFill, GS::kPaintClose | GS::kPaintEoFill,
    };
    int32_t& thePending = ioInterp.context().pdfPendingClip();
    const int theFlags = kFlags[inSubCode] | thePending;
    thePending = 0;
    stateOf(ioInterp).paintPath(theFlags, true);
    return PSError::noerror;
}

PSError opRe(Interpreter& ioInterp, int) {
    double r[4];
    MV_TRY(peekNumbers(ioInterp.operands(), 4, r));
    GraphicsState& theState = stateOf(ioInterp);
    appendRect(theState.uniquePath(), r, theState.ctm);
    ioInterp.operands().pop(4);
    return PSError::noerror;
}

const OpEntry kEntries[] = {
    {"moveto", nullptr, opMoveLine, 0, kOpSystemDict},
    {"lineto", nullptr, opMoveLine, 1, kOpSystemDict},
    {"rmoveto", nullptr, opMoveLine, 2, kOpSystemDict},
    {"rlineto", nullptr, opMoveLine, 3, kOpSystemDict},
    {"m", nullptr, opMoveLine, 0, kOpPDFDict | kOpAISet},
    {"l", nullptr, opMoveLine, 1, kOpPDFDict | kOpAISet},
    {"curveto", nullptr, opCurve, 0, kOpSystemDict},
    {"rcurveto", nullptr, opCurve, 1, kOpSystemDict},
    {"c", nullptr, opCurve, 0, kOpPDFDict},
    {"v", nullptr, opCurve, 2, kOpPDFDict},
    {"y", nullptr, opCurve, 3, kOpPDFDict},
    {"rectfill", nullptr, opRectFillClip, 0, kOpSystemDict},
    {"rectclip", nullptr, opRectFillClip, 1, kOpSystemDict},
    {"rectstroke", nullptr, opRectstroke, 0, kOpSystemDict},
    {"currentpoint", &kSpecNone, opCurrentpoint, 0, kOpSystemDict},
    {"arc", nullptr, opArc, 0, kOpSystemDict},
    {"arcn", nullptr, opArc, 1, kOpSystemDict},
    {"arcto", nullptr, opArc, 2, kOpSystemDict},
    {"arct", nullptr, opArc, 3, kOpSystemDict},
    {"strokepath", &kSpecNone, opStrokepath, 0, kOpSystemDict},
    {"closepath", &kSpecNone, opPathPaint, 0, kOpSystemDict},
    {"newpath", &kSpecNone, opPathPaint, 1, kOpSystemDict},
    {"stroke", &kSpecNone, opPathPaint, 2, kOpSystemDict},
    {"fill", &kSpecNone, opPathPaint, 3, kOpSystemDict},
    {"eofill", &kSpecNone, opPathPaint, 4, kOpSystemDict},
    {"showpage", &kSpecNone, opPathPaint, 5, kOpSystemDict},
    {"copypage", &kSpecNone, opPathPaint, 6, kOpSystemDict},
    {"erasepage", &kSpecNone, opPathPaint, 7, kOpSystemDict},
    {"_flushpage", &kSpecNone, opPathPaint, 8, kOpSystemDict},
    {"reversepath", &kSpecNone, opPathPaint, 9, kOpSystemDict},
    {"flattenpath", &kSpecNone, opPathPaint, 10, kOpSystemDict},
    {"initclip", &kSpecNone, opPathPaint, 11, kOpSystemDict},
    {"clip", &kSpecNone, opPathPaint, 12, kOpSystemDict},
    {"eoclip", &kSpecNone, opPathPaint, 13, kOpSystemDict},
    {"clippath", &kSpecNone, opPathPaint, 14, kOpSystemDict},
    {"pathbbox", &kSpecNone, opPathPaint, 15, kOpSystemDict},
    {"W", &kSpecNone, opPathPaint, 16, kOpSystemDict},
    {"W*", &kSpecNone, opPathPaint, 17, kOpSystemDict},
    {"h", &kSpecNone, opPathPaint, 0, kOpPDFDict},
    {"pathforall", nullptr, opPathforall, 0, kOpSystemDict},
    {"uappend", nullptr, opUappend, 0, kOpSystemDict},
    {"ueofill", nullptr, opUappend, 3, kOpSystemDict},
    {"ufill", nullptr, opUappend, 4, kOpSystemDict},
    {"ucache", nullptr, opUcache, 0, kOpSystemDict},
    {"ucachestatus", nullptr, opUcache, 1, kOpSystemDict},
    {"upath", nullptr, opUcache, 2, kOpSystemDict},
    {"ustroke", nullptr, opUstroke, 6, kOpSystemDict},
    {"ustrokepath", nullptr, opUstroke, 7, kOpSystemDict},
    {"execform", &kSpecDict, opExecform, 0, kOpSystemDict},
    {"s", &kSpecNone, opPDFPathPaint, 0, kOpPDFDict},
    {"S", &kSpecNone, opPDFPathPaint, 1, kOpPDFDict},
    {"b", &kSpecNone, opPDFPathPaint, 2, kOpPDFDict},
    {"B", &kSpecNone, opPDFPathPaint, 3, kOpPDFDict},
    {"b*", &kSpecNone, opPDFPathPaint, 4, kOpPDFDict},
    {"B*", &kSpecNone, opPDFPathPaint, 5, kOpPDFDict},
    {"n", &kSpecNone, opPDFPathPaint, 6, kOpPDFDict},
    {"f", &kSpecNone, opPDFPathPaint, 7, kOpPDFDict},
    {"F", &kSpecNone, opPDFPathPaint, 7, kOpPDFDict},
    {"f*", &kSpecNone, opPDFPathPaint, 8, kOpSystemDict},
    {"re", nullptr, opRe, 0, kOpPDFDict},
};
static_assert(std::size(kEntries) == 60);

}  // namespace

const OpGroup kPathOps{kEntries, static_cast<int32_t>(std::size(kEntries)), 60};
