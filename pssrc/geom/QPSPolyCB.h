// A source of path geometry that a host or the interpreter hands across the library boundary: it
// walks its outline into a QPSPolyTraverse. Exported so that a host can derive from it. The handle
// names the geometry behind the source; the source does not own it.
#pragma once

#include "pssrc/base/PSCEExport.h"

class QPSPolyTraverse;

class QPS_EXPORT QPSPolyCB {
public:
    void* handle;

    QPSPolyCB() = default;  // handle unset
    explicit QPSPolyCB(void* inHandle) : handle(inHandle) {}
    QPSPolyCB(const QPSPolyCB&) = default;
    QPSPolyCB& operator=(const QPSPolyCB&) = default;
    // Defined in the library: its vtable and typeinfo are exported in every build type.
    virtual ~QPSPolyCB();

    // Walks the geometry into inOut (flags as QPSPolyTraverse's traversal flags); nothing by default.
    virtual void traverse(QPSPolyTraverse* inOut, int inFlags) const {}
    virtual int vtxcount() const { return 0; }
    // {{x0, y0}, {x1, y1}}; nothing by default.
    virtual void bbox(double outBox[2][2]) const {}
};
