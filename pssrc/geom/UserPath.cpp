/*
 * Converts between paths and the PostScript user-path operators in both directions. On the way in,
 * operators arrive one at a time or as code bytes, take their numbers, and are mapped through the
 * reader's matrix before they build the path. On the way out, leaves are visited in order and
 * mapped back through the inverse matrix, either in one recursive pass that writes items or step
 * by step through an enumerator that keeps its place between calls. Both outward routes give just
 * moveto, lineto, curveto and closepath, since the tree holds only absolute points and curves.
 */
#include "pssrc/geom/UserPath.h"

#include <cstring>

#include "pssrc/geom/Bezier3.h"
#include "pssrc/geom/PSPath.h"

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;

struct OpInfo {
    const char* name;
    int operands;
};

// The index is the operator's enum value, which is also its encoded code, so the order must match
// UserPathOp. The largest operand count, 6, sets the size of the operand arrays below.
constexpr OpInfo kOps[kUserPathOpCount] = {
    {"setbbox", 4}, {"moveto", 2}, {"rmoveto", 2}, {"lineto", 2}, {"rlineto", 2}, {"curveto", 6},
    {"rcurveto", 6}, {"arc", 5}, {"arcn", 5}, {"arct", 5}, {"closepath", 0}, {"ucache", 0},
};

// inP through inM; a zero comes out as +0 whatever the signs that made it.
void mapPoint(const QPSMatrix& inM, const QPSPnt& inP, QPSPnt* outP) {
    inM.mul(inP, outP);
    // Under IEEE rounding −0 plus +0 is +0, and adding zero leaves other values as they are.
    outP->x += 0.0;
    outP->y += 0.0;
}

// The start point a closepath left, alone: not an element of the path.
bool isLoneClosingPoint(const SubPath& inLeaf) {
    const auto* theHead = static_cast<const PathElem*>(inLeaf.elems.head);
    // The count is tested first, which keeps an empty leaf's null head from being read.
    return inLeaf.elems.count == 1 && !inLeaf.isClosed() && theHead->kind == kPathPoint &&
           (theHead->flags & PSPath::kLeftByClose);
}

// Calls inVisit(kind, user-space points) for each element of the path's leaves in order: moveto and
// lineto with one point, curveto with three, closepath with none. A lone start point that closepath
// left is not an element: it becomes one when a lineto or curveto follows it.
template <typename Visit>
void visitLeaves(SubPath& inPath, const QPSMatrix& inInverse, Visit& inVisit) {
    if (inPath.holdsSubpaths()) {
        for (ListElem* e = inPath.elems.head; e; e = e->next) {
            if (static_cast<PathElem*>(e)->kind == kSubPath) visitLeaves(*static_cast<SubPath*>(e), inInverse, inVisit);
        }
        return;
    }
    ListElem* theHead = inPath.elems.head;
    if (!theHead) return;
    if (isLoneClosingPoint(inPath)) return;
    QPSPnt p[3];
    for (ListElem* e = theHead; e; e = e->next) {
        auto* theElem = static_cast<PathElem*>(e);
        // A head that is a point is used up by the moveto. A head that is a curve gives the moveto
        // from its first point and then goes on to give its curveto as well.
        if (e == theHead) {
            theElem->firstPt(&p[0]);
            mapPoint(inInverse, p[0], &p[0]);
            inVisit(UserPathOp::moveto, p);
            if (theElem->kind == kPathPoint) continue;
        }
        if (theElem->kind == kBezier3) {
            const auto* c = static_cast<const Bezier3*>(theElem);
            mapPoint(inInverse, c->p1, &p[0]);
            mapPoint(inInverse, c->p2, &p[1]);
            mapPoint(inInverse, c->p3, &p[2]);
            inVisit(UserPathOp::curveto, p);
        } else {
            theElem->endPt(&p[0]);
            mapPoint(inInverse, p[0], &p[0]);
            inVisit(UserPathOp::lineto, p);
        }
    }
    // p still holds the last element's points here; a visitor must not read them for closepath.
    if (inPath.isClosed()) inVisit(UserPathOp::closepath, p);
}

// Knows only the operators that come out of a path. The others, such as rlineto or arc, answer 0
// although they take operands.
int pointCount(UserPathOp inOp) {
    switch (inOp) {
    case UserPathOp::moveto:
    case UserPathOp::lineto: return 1;
    case UserPathOp::curveto: return 3;
    default: return 0;
    }
}

}  // namespace

int userPathOperandCount(UserPathOp inOp) { return kOps[static_cast<int>(inOp)].operands; }

const char* userPathOpName(UserPathOp inOp) { return kOps[static_cast<int>(inOp)].name; }

bool userPathOpOfName(const char* inName, size_t inLength, UserPathOp* outOp) {
    for (int i = 0; i < kUserPathOpCount; ++i) {
        // The lengths are compared first because inName need not end in a zero byte, and so that
        // "move" does not match "moveto". outOp is left alone when nothing matches.
        if (std::strlen(kOps[i].name) == inLength && std::memcmp(kOps[i].name, inName, inLength) == 0) {
            *outOp = static_cast<UserPathOp>(i);
            return true;
        }
    }
    return false;
}

// With 9, 10, 20 on the list, moveto takes 10 and 20 and leaves 9. On stackunderflow the list is
// unchanged; otherwise the operands are gone even if apply() then fails for want of a current
// point.
int UserPathReader::op(UserPathOp inOp) {
    const size_t theCount = static_cast<size_t>(userPathOperandCount(inOp));
    if (mOperands.size() < theCount) return kUPathStackunderflow;
    const size_t theFirst = mOperands.size() - theCount;
    double theOperands[6];
    for (size_t i = 0; i < theCount; ++i) theOperands[i] = mOperands[theFirst + i];
    mOperands.resize(theFirst);
    return apply(inOp, theOperands);
}

// The bytes 1, 35, 3 run one moveto and three linetos, taking 2 + 6 = 8 numbers from the front of
// the operands.
int UserPathReader::runEncoded(const Operand* inOperands, size_t inCount, const uint8_t* inCodes, size_t inCodeCount) {
    size_t theNext = 0;
    int theRepeat = 1;
    for (size_t i = 0; i < inCodeCount; ++i) {
        const uint8_t theByte = inCodes[i];
        if (theByte >= 32) {
            // The byte 32 gives a count of 0, so the next operator is skipped and takes no
            // numbers. Of two such bytes in a row the later one counts; they do not add up.
            theRepeat = theByte - 32;
            continue;
        }
        if (theByte >= kUserPathOpCount) break;
        const auto theOp = static_cast<UserPathOp>(theByte);
        const size_t theNeeds = static_cast<size_t>(userPathOperandCount(theOp));
        for (int r = 0; r < theRepeat; ++r) {
            // Short of numbers: this execution and every later one have nothing to take.
            if (inCount - theNext < theNeeds) break;
            double theOperands[6];
            bool theNumbers = true;
            for (size_t k = 0; k < theNeeds; ++k) {
                theNumbers = theNumbers && inOperands[theNext + k].isNumber;
                theOperands[k] = inOperands[theNext + k].value;
            }
            // The operands are used up even when one of them is not a number, so the next
            // execution starts at its own first operand.
            theNext += theNeeds;
            // The answer is dropped: an rlineto with no current point adds nothing and the reading
            // goes on.
            if (theNumbers) apply(theOp, theOperands);
        }
        theRepeat = 1;
    }
    return 0;
}

// Absolute points are mapped in full, while relative operands are offsets and go through dmul. The
// path receives device coordinates in both cases, except for the arcs.
int UserPathReader::apply(UserPathOp inOp, const double* inOperands) {
    double p[6];
    switch (inOp) {
    case UserPathOp::moveto:
    case UserPathOp::lineto:
        mM.mul(inOperands, p);
        return inOp == UserPathOp::moveto ? mPath.moveto(p) : mPath.lineto(p);
    case UserPathOp::rmoveto:
    case UserPathOp::rlineto:
        if (!mPath.hasCurrentPoint()) return PSPath::kNoCurrentPoint;
        mM.dmul(inOperands, p);
        return inOp == UserPathOp::rmoveto ? mPath.rmoveto(p) : mPath.rlineto(p);
    case UserPathOp::curveto:
        for (int i = 0; i < 6; i += 2) mM.mul(inOperands + i, p + i);
        return mPath.curveto(p);
    case UserPathOp::rcurveto:
        if (!mPath.hasCurrentPoint()) return PSPath::kNoCurrentPoint;
        for (int i = 0; i < 6; i += 2) mM.dmul(inOperands + i, p + i);
        return mPath.rcurveto(p);
    case UserPathOp::arc:
    case UserPathOp::arcn: {
        const double a1 = inOperands[3] * kRadiansPerDegree, a2 = inOperands[4] * kRadiansPerDegree;
        // Centre and radius stay in user space and the matrix goes along, because a circle there
        // can be an ellipse in device space.
        return mPath.arc(inOperands, inOperands + 2, &a1, &a2, inOp == UserPathOp::arc ? 1 : 0, mM);
    }
    case UserPathOp::arct: {
        QPSPnt p1(inOperands[0], inOperands[1]), p2(inOperands[2], inOperands[3]);
        return mPath.arct(&p1, &p2, inOperands[4], mM);
    }
    case UserPathOp::closepath: mPath.closepath(); return 0;
    // These give the path no geometry; op() and runEncoded() have already taken setbbox's four
    // numbers.
    case UserPathOp::setbbox:
    case UserPathOp::ucache: return 0;
    }
    return 0;
}

int writeUserPath(PSPath& inPath, const QPSMatrix& inCtm, bool inWithUcache, std::vector<UserPathItem>& outItems,
                  size_t inCapacity) {
    outItems.clear();
    QPSMatrix theInverse;
    if (!theInverse.invert(inCtm)) return 27;
    // The bounds are known only after the walk, so four zeros hold their place and are filled in
    // by index, which stays good when the vector grows.
    const size_t theBoxAt = inWithUcache ? 1 : 0;
    if (inWithUcache) outItems.push_back({true, UserPathOp::ucache, 0});
    for (int i = 0; i < 4; ++i) outItems.push_back({false, UserPathOp::setbbox, 0});
    outItems.push_back({true, UserPathOp::setbbox, 0});
    PathBBox theBox;
    bool theFull = false;
    auto theVisit = [&](UserPathOp inOp, const QPSPnt* inPoints) {
        const int n = pointCount(inOp);
        // An operator needs two numbers a point and one item for itself, so a curveto needs 7:
        // with 1994 items written and a capacity of 2000 it would make 2001 and is refused.
        // theFull then stays set, so a shorter element that would still fit is not written after a
        // gap.
        if (theFull || outItems.size() + 2 * n + 1 > inCapacity) {
            theFull = true;
            return;
        }
        for (int i = 0; i < n; ++i) {
            // Control points count too, so the box can be larger than the curve but does contain
            // it.
            theBox.addPoint(inPoints[i]);
            outItems.push_back({false, inOp, static_cast<float>(inPoints[i].x)});
            outItems.push_back({false, inOp, static_cast<float>(inPoints[i].y)});
        }
        outItems.push_back({true, inOp, 0});
    };
    visitLeaves(*inPath.root, theInverse, theVisit);
    if (theFull) {
        outItems.clear();
        return kUPathLimitcheck;
    }
    // A path with nothing to write keeps the four zeros as its setbbox.
    if (theBox.valid) {
        outItems[theBoxAt].value = static_cast<float>(theBox.x0);
        outItems[theBoxAt + 1].value = static_cast<float>(theBox.y0);
        outItems[theBoxAt + 2].value = static_cast<float>(theBox.x1);
        outItems[theBoxAt + 3].value = static_cast<float>(theBox.y1);
    }
    return 0;
}

// With a singular matrix neither a leaf nor a level is set, so the first next() answers false. A
// root that is itself a leaf is entered directly, as there is no parent level to find it from.
PathEnumerator::PathEnumerator(PSPath& inPath, const QPSMatrix& inCtm) {
    if (!mInverse.invert(inCtm)) return;
    SubPath& theRoot = *inPath.root;
    if (theRoot.holdsSubpaths()) {
        mLevels.push_back({&theRoot, theRoot.elems.head});
    } else if (theRoot.elems.head) {
        mLeaf = &theRoot;
        mElem = theRoot.elems.head;
        mFirst = true;
        mCloseDue = theRoot.isClosed();
    }
}

// Each call resumes from the members: finish the current leaf, then its closepath, then look for
// the next leaf from the innermost level outwards. The stack of levels stands in for the recursion
// of visitLeaves(), so the walk can pause after any element.
bool PathEnumerator::next(UserPathOp& outKind, double outCoords[6]) {
    for (;;) {
        if (mLeaf) {
            if (ListElem* e = mElem) {
                auto* theElem = static_cast<PathElem*>(e);
                QPSPnt p;
                if (mFirst) {
                    // A subpath that starts with a curve starts at its first point; the curve follows.
                    mFirst = false;
                    // A curve at the head stays in mElem, so the next call answers its curveto.
                    if (theElem->kind == kPathPoint) mElem = e->next;
                    theElem->firstPt(&p);
                    mapPoint(mInverse, p, &p);
                    outKind = UserPathOp::moveto;
                    outCoords[0] = p.x;
                    outCoords[1] = p.y;
                    return true;
                }
                mElem = e->next;
                if (theElem->kind == kBezier3) {
                    const auto* c = static_cast<const Bezier3*>(theElem);
                    const QPSPnt* thePoints[3] = {&c->p1, &c->p2, &c->p3};
                    for (int i = 0; i < 3; ++i) {
                        mapPoint(mInverse, *thePoints[i], &p);
                        outCoords[2 * i] = p.x;
                        outCoords[2 * i + 1] = p.y;
                    }
                    outKind = UserPathOp::curveto;
                    return true;
                }
                theElem->endPt(&p);
                mapPoint(mInverse, p, &p);
                outKind = UserPathOp::lineto;
                outCoords[0] = p.x;
                outCoords[1] = p.y;
                return true;
            }
            // The leaf is let go before closepath is answered, so the call after that goes on to
            // the next subpath. outCoords is not written for closepath.
            mLeaf = nullptr;
            if (mCloseDue) {
                mCloseDue = false;
                outKind = UserPathOp::closepath;
                return true;
            }
        }
        if (mLevels.empty()) return false;
        Level& theLevel = mLevels.back();
        ListElem* theChild = theLevel.next;
        if (!theChild) {
            mLevels.pop_back();
            continue;
        }
        // The level moves on before a child is entered: the push_back below may move the vector's
        // storage, after which theLevel must not be used.
        theLevel.next = theChild->next;
        if (static_cast<PathElem*>(theChild)->kind != kSubPath) continue;
        auto* theSub = static_cast<SubPath*>(theChild);
        if (theSub->holdsSubpaths()) {
            mLevels.push_back({theSub, theSub->elems.head});
            continue;
        }
        // A subpath with nothing to give is passed over inside the loop, so false is answered only
        // at the end of the whole walk.
        if (!theSub->elems.head || isLoneClosingPoint(*theSub)) continue;
        mLeaf = theSub;
        mElem = theSub->elems.head;
        mFirst = true;
        mCloseDue = theSub->isClosed();
    }
}

// Coordinates are packed without separators, so a reader steps by each kind's size: a moveto,
// curveto and closepath give three kinds and 2 + 6 + 0 = 8 numbers. Both lists come back empty for
// a singular matrix.
void enumeratePath(PSPath& inPath, const QPSMatrix& inCtm, PathEnumeration& outSteps) {
    outSteps.kinds.clear();
    outSteps.coords.clear();
    PathEnumerator theWalk(inPath, inCtm);
    UserPathOp theKind;
    double theCoords[6];
    while (theWalk.next(theKind, theCoords)) {
        outSteps.kinds.push_back(theKind);
        const int n = 2 * pointCount(theKind);
        outSteps.coords.insert(outSteps.coords.end(), theCoords, theCoords + n);
    }
}
