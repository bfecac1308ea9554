/*
 * Copies path elements, snaps point elements to a grid and adds them to boxes. The CvLine
 * operations here pass their signature to stubbed, which formats it and hands it to reportStubbed.
 * PathPoint works directly on its own point, using snapToGrid for each coordinate.
 */
#include "pssrc/geom/PathElem.h"

#include <cmath>

#include "pssrc/base/StubReport.h"
#include "pssrc/geom/PathBBox.h"

namespace {

// The text CvLine's unfinished operations report, as the source spells their signatures.
void stubbed(const char* inSignature, int inLine) {
    // Longer signatures are cut to fit by snprintf. The text ends in a backslash and an n as two
    // characters, not in a line break.
    char theText[160];
    std::snprintf(theText, sizeof theText, "\"%s\\n\"", inSignature);
    reportStubbed(theText, "cvline", inLine);
}

}  // namespace

// Copies only the PathElem part, so a subclass with fields of its own needs its own override.
PathElem* PathElem::dup() { return new PathElem(*this); }

CvLine* CvLine::dup() {
    stubbed("PathElem* CvLine::dup()", __LINE__);
    return nullptr;
}

void CvLine::endPt(QPSPnt* outP) const { stubbed("void CvLine::endPt(QPSPnt* p) const", __LINE__); }

void CvLine::firstPt(QPSPnt* outP) const { stubbed("void CvLine::firstPt(QPSPnt* p) const", __LINE__); }

double CvLine::extent(int inIndex, int inAxis) {
    stubbed("double CvLine::extent(const int index, const int ix)", __LINE__);
    return 0;
}

void CvLine::calcExtents() { stubbed("void CvLine::calcExtents()", __LINE__); }

void CvLine::print(const char* inLabel) { stubbed("void CvLine::print(const char* str)", __LINE__); }

double CvLine::xIntercept(double inY) {
    stubbed("double CvLine::xIntercept(const double y)", __LINE__);
    return 0;
}

double CvLine::yIntercept(double inX, double* outT) {
    stubbed("double CvLine::yIntercept(const double x, double* t)", __LINE__);
    return 0;
}

int CvLine::crossing(int inAxis) {
    stubbed("int CvLine::crossing(const int ix)", __LINE__);
    return 0;
}

int CvLine::sameAs(const PathElem& inOther) {
    stubbed("int CvLine::sameAs(const PathElem& e)", __LINE__);
    return 0;
}

int CvLine::eval(double inT, double outP[2]) const {
    stubbed("int CvLine::eval(const double t, double atV[2]) const", __LINE__);
    return 0;
}

CvLine* CvLine::split(double inY, double* outT, QPSPnt* outP) {
    stubbed("CvLine* CvLine::split(const double y, double* t, QPSPnt* pt)", __LINE__);
    return nullptr;
}

// From 0 up this picks the nearest grid value: with offset 0.5, 3.7 gives 3.5 and 4.0 gives 4.5.
double snapToGrid(double inV, double inOffset) {
    return std::trunc(inV - inOffset + 0.5) + inOffset;
}

// Moves the point in place, so a PSPath that holds it needs geometryChanged before its next bbox.
void PathPoint::snapEnds() {
    pt.x = snapToGrid(pt.x, 0.5);
    pt.y = snapToGrid(pt.y, 0.5);
}

// The point alone is enough, as a straight segment stays inside the box of its ends.
void PathPoint::addToBox(PathBBox* ioBox) { ioBox->addPoint(pt); }
