// The context's page device: the page geometry (device page box, default matrix, orientation,
// resolution), the output colour model and the minimum line width, and the installation of an output
// device under that geometry. The host's set-up (or psrun) fills the device parameters and installs a
// device; the graphics state reads the default matrix and the page box from here.
//
// Owned by whoever owns the context (the context implementation, psrun) and lent to the context
// (PSContext::pageDevice); keeps the installed device and the null device. One thread, as its context.
#pragma once

#include <cstdint>

#include "pssrc/base/PSCEExport.h"
#include "pssrc/base/RefCounted.h"
#include "pssrc/core/PSError.h"
#include "pssrc/geom/DevClipRect.h"
#include "pssrc/geom/QPSMatrix.h"
#include "pssrc/pixel/ClrDef.h"
#include "pssrc/raster/ClipNode.h"

class DeviceOutput;
class PSContext;
class SubPath;

struct DevParamPair {
    int32_t x = 0, y = 0;
};

// What a graphics state starts from on a freshly installed device: its clip (null: the whole page),
// colour definition, flatness and CTM (the default matrix).
struct DeviceStart {
    Ref<ClipNode> clip;
    ClrDef clrdef;
    double flatness = 0.25;
    QPSMatrix ctm;
};

class QPS_EXPORT PageDevice {
public:
    enum class GeometrySource : uint8_t { PageSize = 0, DeviceCorners = 1 };
    // Option flags.
    static constexpr uint32_t kSeparations = 2;
    static constexpr uint32_t kUseCIEColor = 4;
    static constexpr uint32_t kTrapping = 8;

    QPSMatrix defaultMatrix{MATINIT_Ident};  // user space (points) to page pixels
    QPSMatrix axisMatrix{MATINIT_Ident};     // the page's orientation on the device
    QPSMatrix subsampledAxisMatrix{MATINIT_Ident};
    double pageBox[4] = {0, 0, 200, 200};  // device page box: llx, lly, urx, ury
    // The device parameters.
    DevParamPair pageDevUL, pageDevLL, pageDevLR;
    DevParamPair pageDevXAxis{1, 0}, pageDevYAxis{0, 1};
    DevParamPair hwResolution;
    DevParamPair pageDevSize;  // pixels
    DevParamPair pageDevSubsample{1, 1};
    uint8_t rotation = 0;  // quarter turns, 0..3
    GeometrySource geometrySource = GeometrySource::DeviceCorners;
    uint32_t options = 0;
    uint32_t mode = 0;  // the anti-aliasing level of the device set-up
    // The default halftone of the devices opened from now on: the ordered screen, else error diffusion
    // (DefaultHalftone, the host's halftone selector: non-zero ordered).
    bool orderedHalftone = true;
    void setHalftoneMode(int32_t inSelector) { orderedHalftone = inSelector != 0; }
    // Bit of the mode word: sampled images are painted 4 x 4 supersampled (level 7 has it).
    static constexpr uint32_t kSmoothImages = 4;
    int outputColorModel = CS_None;  // CS_DeviceGray, CS_DeviceRGB, CS_DeviceCMYK or CS_None
    DevClipRect deviceClip;          // the page size under the axis matrix
    double pixelsPerInch[2] = {0, 0};
    // The user page box in inches: x of the lower-left corner, x of the upper-right, y of the
    // lower-left, y of the upper-right.
    double userPageBox[4] = {0, 8.5, 0, 11};
    double minLineWidth = 0.001;
    PSContext* ctx;
    uint16_t componentCount = 3;
    uint16_t bitsPerComponent = 8;

    explicit PageDevice(PSContext* inCtx);
    ~PageDevice();
    PageDevice(const PageDevice&) = delete;
    PageDevice& operator=(const PageDevice&) = delete;

    // Whether the context's default halftone is the ordered screen (true without a page device).
    static bool orderedHalftoneOf(PSContext* inContext);
    void setRotation(int inDegrees) { rotation = static_cast<uint8_t>((inDegrees / 90) & 3); }
    // Both widths times inFactor; when both come out at or below the minimum line width, both become it.
    void deviceLineWidth(const double inWidth[2], double inFactor, double outWidth[2]) const;

    // The geometry from the corners PageDevLL, PageDevLR and PageDevUL at HWResolution, or from the
    // page size in pixels over the user page box. rangecheck for a degenerate or non-finite geometry
    // (zero-length axes, an empty user page box), which leaves the geometry as it was.
    PSError computeFromDeviceParams();
    PSError computeFromPageSize();

    // Computes the geometry, sets the job's device tolerance from the page box, opens inDevice under
    // the axis matrix and keeps it with what a graphics state starts from on it (start()). vmerror
    // when the device cannot open; rangecheck for a degenerate geometry or page size. A failed
    // installation leaves the device installed before.
    PSError installDevice(const Ref<DeviceOutput>& inDevice);
    // The device installed last, or null, and what a graphics state starts from on it.
    DeviceOutput* device() const { return mDevice.get(); }
    const DeviceStart& start() const { return mStart; }
    // The null device ("null"), made at the first call.
    DeviceOutput& nullDevice();
    // The device of a context without a display ("blank", made at the first call): it paints nothing,
    // like the null device, but has the page, so that clippath gives the page box.
    DeviceOutput& blankDevice();
    // Page width and height of the device page box.
    double pageWidth() const { return pageBox[2] - pageBox[0]; }
    double pageHeight() const { return pageBox[3] - pageBox[1]; }
    // The page's width and height in points (currentpagedevice's PageSize).
    void pageSizeInPoints(double outSize[2]) const;

    // Where a job's page-size request (setpagedevice's PageSize, width and height in points) goes, with
    // pageSizeOwner: the owner of the page device installs a device of that size and answers true, or
    // answers false and the page stays as it is (the host fixed its size, or the page is already
    // marked). Null: every request is declined.
    using PageSizeRequest = bool (*)(void* inOwner, const double inSize[2]);
    PageSizeRequest pageSizeRequest = nullptr;
    void* pageSizeOwner = nullptr;
    bool requestPageSize(const double inSize[2]) { return pageSizeRequest && pageSizeRequest(pageSizeOwner, inSize); }

private:
    Ref<DeviceOutput> mDevice;
    DeviceStart mStart;
    Ref<DeviceOutput> mNullDevice;
    Ref<DeviceOutput> mBlankDevice;
};

// Appends the closed rectangle of a box (llx, lly, urx, ury; device space) to ioPath: the clip path of
// a device without a clip of its own.
void appendBoxPath(const double inBox[4], SubPath& ioPath);

// The page device of gs -dNODISPLAY: 595 x 842 points at 72 dpi, y running down from the top:
// default matrix [1 0 0 -1 0 842]. Device parameters only; install it to take effect.
QPS_EXPORT void setDefaultPageGeometry(PageDevice& ioPage);
