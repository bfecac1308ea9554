// User paths: the array and encoded forms read into a PSPath, a path written out as a user path, and
// a path laid out for enumeration (pathforall). The interpreter layers turn PostScript objects into
// the plain items these work on. Answers are PostScript error numbers (0 success).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pssrc/geom/QPSMatrix.h"

class ListElem;
class PSPath;
class SubPath;

// The user-path operators by their encoded-form codes.
enum class UserPathOp : uint8_t {
    setbbox, moveto, rmoveto, lineto, rlineto, curveto, rcurveto, arc, arcn, arct, closepath, ucache
};
inline constexpr int kUserPathOpCount = 12;

// Error numbers the user-path code answers.
inline constexpr int kUPathLimitcheck = 16;
inline constexpr int kUPathRangecheck = 18;
inline constexpr int kUPathStackunderflow = 20;
inline constexpr int kUPathTypecheck = 23;

// The number of operands the operator takes.
int userPathOperandCount(UserPathOp inOp);
// The operator's name ("moveto"); the operator of a name, false for a name that is none.
const char* userPathOpName(UserPathOp inOp);
bool userPathOpOfName(const char* inName, size_t inLength, UserPathOp* outOp);

// Reads a user path into a path, mapping user coordinates through the matrix given. The array form
// is fed element by element: numbers go onto the reader's own operand list, an operator takes its
// operands from the end of that list (the last number is the last operand). An operator short of
// numbers is passed over with stackunderflow. The numbers no operator took are left in operands().
class UserPathReader {
public:
    UserPathReader(PSPath& ioPath, const QPSMatrix& inM) : mPath(ioPath), mM(inM) {}

    void number(double inValue) { mOperands.push_back(inValue); }
    // Runs the operator on the last numbers; answers its code (0, stackunderflow, nocurrentpoint).
    int op(UserPathOp inOp);
    const std::vector<double>& operands() const { return mOperands; }

    // The encoded form: the operand numbers (isNumber false for an element that is not a number),
    // and the code bytes. A byte of 32 or more repeats the next code (byte − 32) times; a code of 12
    // or above ends the reading. An execution short of numbers, or meeting an element that is not a
    // number, is passed over. Answers 0.
    struct Operand {
        double value;
        bool isNumber;
    };
    int runEncoded(const Operand* inOperands, size_t inCount, const uint8_t* inCodes, size_t inCodeCount);

private:
    // The operator on inOperands (userPathOperandCount of them); its code.
    int apply(UserPathOp inOp, const double* inOperands);

    PSPath& mPath;
    QPSMatrix mM;
    std::vector<double> mOperands;
};

// One object of a user path written out: a number (held as a 32-bit float, as the array stores it) or
// an operator.
struct UserPathItem {
    bool isOp;
    UserPathOp op;
    float value;
};

// Writes the path as a user path in the user space of inCtm: [ucache] llx lly urx ury setbbox, then a
// moveto, lineto and curveto per element, closepath for each closed subpath. The start point that
// closepath leaves is written only when something follows it. Answers 0, or limitcheck when more than
// inCapacity items would be needed (out then holds nothing), or undefinedresult (27) for a singular
// matrix.
int writeUserPath(PSPath& inPath, const QPSMatrix& inCtm, bool inWithUcache, std::vector<UserPathItem>& outItems,
                  size_t inCapacity = 2000);

// The path as pathforall meets it, element by element: moveto and lineto with one point, curveto with
// three (control points, end point), closepath with none, in the user space of the matrix given. The
// path must stay as it is while the walk lasts (pathforall keeps the current path, whose holders then
// copy it before they change it).
class PathEnumerator {
public:
    // Nothing to walk when inCtm cannot be inverted (the caller refuses that first).
    PathEnumerator(PSPath& inPath, const QPSMatrix& inCtm);
    // The next element's kind and coordinates (2, 6 or none); false when the walk is done.
    bool next(UserPathOp& outKind, double outCoords[6]);

private:
    struct Level {
        SubPath* node;
        ListElem* next;
    };
    QPSMatrix mInverse;
    std::vector<Level> mLevels;  // the subpaths of subpaths being walked
    SubPath* mLeaf = nullptr;    // the subpath whose elements come now
    ListElem* mElem = nullptr;   // its next element
    bool mFirst = false;         // mElem starts the subpath
    bool mCloseDue = false;      // closepath after the last element
};

// Every element of the path through PathEnumerator: kinds and coordinates in order.
struct PathEnumeration {
    std::vector<UserPathOp> kinds;
    std::vector<double> coords;
};
void enumeratePath(PSPath& inPath, const QPSMatrix& inCtm, PathEnumeration& outSteps);
