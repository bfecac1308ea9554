// A path as GDI keeps it: points in device coordinates with their PT_* types (a move, a line, the three
// points of a Bezier segment, PT_CLOSEFIGURE set on the last point of a closed figure).
#pragma once

#include "platform/gdi/GdiDrawRecords.h"

#include <cstdint>
#include <vector>

namespace platform::gdi {

struct DevicePoint {
    double x = 0;
    double y = 0;
};

struct PathRecord {
    std::vector<DevicePoint> points;
    std::vector<uint8_t> types;

    bool Empty() const { return points.empty(); }
    size_t Size() const { return points.size(); }
    void Clear() {
        points.clear();
        types.clear();
    }
    void MoveTo(DevicePoint p) { Add(p, PT_MOVETO); }
    void LineTo(DevicePoint p) { Add(p, PT_LINETO); }
    void CurveTo(DevicePoint c1, DevicePoint c2, DevicePoint p) {
        Add(c1, PT_BEZIERTO);
        Add(c2, PT_BEZIERTO);
        Add(p, PT_BEZIERTO);
    }
    // Marks the last figure closed; nothing on an empty path.
    void Close() {
        if (!types.empty()) types.back() |= PT_CLOSEFIGURE;
    }
    void Append(const PathRecord& inOther) {
        points.insert(points.end(), inOther.points.begin(), inOther.points.end());
        types.insert(types.end(), inOther.types.begin(), inOther.types.end());
    }
    // The smallest box holding every point (control points included); false for an empty path.
    bool Bounds(double& outX0, double& outY0, double& outX1, double& outY1) const;

private:
    void Add(DevicePoint p, uint8_t inType) {
        points.push_back(p);
        types.push_back(inType);
    }
};

}  // namespace platform::gdi
