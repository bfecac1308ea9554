// Fills a 300 dpi letter page (2550 x 3300 pixels) with thousands of random polygons and curves,
// aliased and anti-aliased, into an 8-bit gray page buffer; strokes a page of the same paths as wide
// lines (half of them dashed, every cap and join); and fills a page of the same paths each through a
// clip of its own (a circle about its middle); writes the same pages as PostScript for Ghostscript
// (run.sh times both).
//
//   raster_bench --write-ps FILE [COUNT]   the fill page as PostScript (one page, 300 dpi geometry)
//   raster_bench --write-stroke-ps FILE [COUNT]   the stroke page
//   raster_bench --write-clip-ps FILE [COUNT]     the clipped page
//   raster_bench --time [COUNT]            processor milliseconds per page, best of five: aliased,
//                                          anti-aliased, stroked aliased, stroked anti-aliased,
//                                          clipped aliased, clipped anti-aliased
//   raster_bench --write-pgm FILE aa|aliased|stroke|stroke-aa|clip|clip-aa [COUNT]
//   raster_bench --time-one fill|fill-aa|stroke|stroke-aa|clip|clip-aa [COUNT]   one page only (for a profiler)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>

#include "pssrc/pixel/ClrComp.h"
#include "pssrc/geom/DevClipRect.h"
#include "pssrc/geom/DeviceTolerance.h"
#include "pssrc/geom/PSPath.h"
#include "pssrc/raster/AAFillTraverse.h"
#include "pssrc/raster/ClipRegion.h"
#include "pssrc/raster/FillTraverse.h"
#include "pssrc/raster/PageBuffer8.h"
#include "tests/pssrc/support/RasterShapes.h"
#include "tests/pssrc/support/StrokeSheet.h"
#include <sstream>

namespace {

constexpr int kWidth = 2550, kHeight = 3300;
constexpr unsigned kSeed = 2026;

struct Page {
    DevClipRect window;
    std::unique_ptr<PageBuffer8> buffer;
    Page() {
        const int theSize[2] = {kWidth, kHeight};
        window.setIdent(theSize);
        buffer = std::make_unique<PageBuffer8>(theSize, ClrDef(CS_DeviceGray));
        setDeviceToleranceForPage(kWidth, kHeight);
    }
};

// The random paths as strokes: widths 1 to 12, every cap and join, every other one dashed.
std::vector<rastertest::StrokeCase> strokes(const std::vector<rastertest::Shape>& inShapes) {
    std::vector<rastertest::StrokeCase> theCases;
    for (size_t i = 0; i < inShapes.size(); ++i) {
        StrokeParams p;
        p.lineWidth = 1 + double(i % 12);
        p.cap = LineCap(i % 3);
        p.join = LineJoin((i / 3) % 3);
        p.flatness = 1;
        const double theDash[2] = {30, 12};
        if (i % 2) p.dash.set(double(i % 7), theDash, 2);
        theCases.push_back({"random", inShapes[i].ops, p});
    }
    return theCases;
}

// A shape filled through a clip of its own: a circle about the middle of its box, reaching three
// fifths of the way to the box's nearer side.
struct ClippedShape {
    rastertest::Shape shape;
    rastertest::Shape clip;
};

std::vector<ClippedShape> clipped(const std::vector<rastertest::Shape>& inShapes) {
    using rastertest::curve;
    std::vector<ClippedShape> theClipped;
    for (const rastertest::Shape& theShape : inShapes) {
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        for (const rastertest::PathOp& op : theShape.ops) {
            const int theCount = op.kind == rastertest::PathOp::Curve ? 3 : op.kind == rastertest::PathOp::Close ? 0 : 1;
            for (int k = 0; k < theCount; ++k) {
                x0 = std::min(x0, op.p[2 * k]);
                x1 = std::max(x1, op.p[2 * k]);
                y0 = std::min(y0, op.p[2 * k + 1]);
                y1 = std::max(y1, op.p[2 * k + 1]);
            }
        }
        const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, r = 0.3 * std::min(x1 - x0, y1 - y0), k = 0.5523 * r;
        rastertest::Shape theCircle{"clip", false,
                                    {rastertest::move(cx + r, cy), curve(cx + r, cy + k, cx + k, cy + r, cx, cy + r),
                                     curve(cx - k, cy + r, cx - r, cy + k, cx - r, cy),
                                     curve(cx - r, cy - k, cx - k, cy - r, cx, cy - r),
                                     curve(cx + k, cy - r, cx + r, cy - k, cx + r, cy), rastertest::close()}};
        theClipped.push_back({theShape, std::move(theCircle)});
    }
    return theClipped;
}

void paint(const rastertest::Shape& inShape, FillTraverse& ioFiller, const DevClipRect&) { inShape.walk(ioFiller); }
void paint(const ClippedShape& inShape, FillTraverse& ioFiller, const DevClipRect& inWindow) {
    PSPath theClip(nullptr);
    rastertest::StrokeCase{"clip", inShape.clip.ops, {}}.build(theClip);
    const ClipRegion theRegion(*theClip.root, &inWindow, false, 0.2);
    ioFiller.setClip(&theRegion);
    inShape.shape.walk(ioFiller);
    ioFiller.setClip(nullptr);
}
void paint(const rastertest::StrokeCase& inCase, FillTraverse& ioFiller, const DevClipRect&) { inCase.stroke(ioFiller); }

// Erases the page and paints every shape (filled) or case (stroked) in black.
template <class Paths>
void render(Page& ioPage, const Paths& inPaths, bool inAntiAliased) {
    ioPage.buffer->erase(nullptr, nullptr, nullptr);
    ClrComp theBlack;
    theBlack.initonly(ClrDef(CS_DeviceGray), ClrBlend());
    ioPage.buffer->setcolor(&theBlack);
    std::unique_ptr<FillTraverse> theFiller;
    if (inAntiAliased) {
        theFiller = std::make_unique<AAFillTraverse>(&ioPage.window);
    } else {
        theFiller = std::make_unique<FillTraverse>(&ioPage.window);
    }
    theFiller->setSink(ioPage.buffer.get());
    theFiller->setMatrix(QPSMatrix(MATINIT_Ident));
    for (const auto& thePath : inPaths) paint(thePath, *theFiller, ioPage.window);
}

template <class Paths>
double bestMilliseconds(Page& ioPage, const Paths& inShapes, bool inAntiAliased) {
    double theBest = 1e300;
    for (int i = 0; i < 5; ++i) {
        // Processor time, so that a busy machine does not count other programs' time as ours.
        const std::clock_t theStart = std::clock();
        render(ioPage, inShapes, inAntiAliased);
        theBest = std::min(theBest, 1000.0 * double(std::clock() - theStart) / CLOCKS_PER_SEC);
    }
    return theBest;
}

// The device-pixel geometry on a letter page in points, drawn by Ghostscript at 300 dpi.
std::string letterPage(std::string thePage) {
    const std::string theSize = "<< /PageSize [" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "] >>";
    thePage.replace(thePage.find(theSize), theSize.size(), "<< /PageSize [612 792] >>");
    const std::string theFlip = "0 " + std::to_string(kHeight) + " translate";
    thePage.replace(thePage.find(theFlip), theFlip.size(), "0.24 0.24 scale " + theFlip);
    return thePage;
}

std::string postScript(const std::vector<rastertest::Shape>& inShapes) {
    return letterPage(rastertest::postScriptPage(inShapes, kWidth, kHeight));
}

std::string postScript(const std::vector<ClippedShape>& inShapes) {
    std::ostringstream ps;
    ps.precision(17);
    ps << "%!PS\n<< /PageSize [" << kWidth << " " << kHeight << "] >> setpagedevice\n0 " << kHeight
       << " translate 1 -1 scale 0 setgray\n";
    for (const ClippedShape& c : inShapes) {
        ps << "gsave\n";
        rastertest::writePath(ps, c.clip.ops);
        ps << "clip\n";
        rastertest::writePath(ps, c.shape.ops);
        ps << (c.shape.evenOdd ? "eofill" : "fill") << " grestore\n";
    }
    ps << "showpage\n";
    return letterPage(ps.str());
}

std::string postScript(const std::vector<rastertest::StrokeCase>& inCases) {
    std::ostringstream ps;
    ps.precision(17);
    ps << "%!PS\n<< /PageSize [" << kWidth << " " << kHeight << "] >> setpagedevice\n0 " << kHeight
       << " translate 1 -1 scale 0 setgray\n";
    for (const rastertest::StrokeCase& c : inCases) {
        const StrokeParams& p = c.params;
        ps << p.lineWidth << " setlinewidth " << int(p.cap) << " setlinecap " << int(p.join) << " setlinejoin "
           << p.flatness << " setflat [";
        for (int i = 0; i < p.dash.count; ++i) ps << p.dash.lengths[i] << ' ';
        ps << "] " << p.dash.offset << " setdash\n";
        rastertest::writePath(ps, c.ops);
        ps << "stroke\n";
    }
    ps << "showpage\n";
    return letterPage(ps.str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: raster_bench --write-ps FILE [COUNT] | --time [COUNT] | --write-pgm FILE aa|aliased [COUNT]\n");
        return 2;
    }
    const std::string theMode = argv[1];
    auto theCount = [&](int inIndex) { return argc > inIndex ? std::atoi(argv[inIndex]) : 5000; };
    if (theMode == "--write-ps" && argc >= 3) {
        std::ofstream(argv[2]) << postScript(rastertest::randomPage(theCount(3), kWidth, kHeight, kSeed));
        return 0;
    }
    if (theMode == "--write-clip-ps" && argc >= 3) {
        std::ofstream(argv[2]) << postScript(clipped(rastertest::randomPage(theCount(3), kWidth, kHeight, kSeed)));
        return 0;
    }
    if (theMode == "--write-stroke-ps" && argc >= 3) {
        std::ofstream(argv[2]) << postScript(strokes(rastertest::randomPage(theCount(3), kWidth, kHeight, kSeed)));
        return 0;
    }
    Page thePage;
    if (theMode == "--time") {
        const auto theShapes = rastertest::randomPage(theCount(2), kWidth, kHeight, kSeed);
        const auto theStrokes = strokes(theShapes);
        std::printf("aliased %.1f\nanti-aliased %.1f\n", bestMilliseconds(thePage, theShapes, false),
                    bestMilliseconds(thePage, theShapes, true));
        std::printf("stroked-aliased %.1f\nstroked-anti-aliased %.1f\n", bestMilliseconds(thePage, theStrokes, false),
                    bestMilliseconds(thePage, theStrokes, true));
        const auto theClipped = clipped(theShapes);
        std::printf("clipped-aliased %.1f\nclipped-anti-aliased %.1f\n", bestMilliseconds(thePage, theClipped, false),
                    bestMilliseconds(thePage, theClipped, true));
        return 0;
    }
    if (theMode == "--time-one" && argc >= 3) {
        const std::string theWhich = argv[2];
        const bool theAA = theWhich.size() > 3 && theWhich.compare(theWhich.size() - 3, 3, "-aa") == 0;
        const auto theShapes = rastertest::randomPage(theCount(3), kWidth, kHeight, kSeed);
        const double theMs = theWhich.rfind("stroke", 0) == 0 ? bestMilliseconds(thePage, strokes(theShapes), theAA)
                             : theWhich.rfind("clip", 0) == 0 ? bestMilliseconds(thePage, clipped(theShapes), theAA)
                                                              : bestMilliseconds(thePage, theShapes, theAA);
        std::printf("%s %.1f\n", theWhich.c_str(), theMs);
        return 0;
    }
    if (theMode == "--write-pgm" && argc >= 4) {
        const std::string theWhich = argv[3];
        const auto theShapes = rastertest::randomPage(theCount(4), kWidth, kHeight, kSeed);
        if (theWhich.rfind("stroke", 0) == 0) {
            render(thePage, strokes(theShapes), theWhich == "stroke-aa");
        } else if (theWhich.rfind("clip", 0) == 0) {
            render(thePage, clipped(theShapes), theWhich == "clip-aa");
        } else {
            render(thePage, theShapes, theWhich == "aa");
        }
        std::ofstream theOut(argv[2], std::ios::binary);
        theOut << "P5\n" << kWidth << " " << kHeight << "\n255\n";
        theOut.write(reinterpret_cast<const char*>(thePage.buffer->plane(0)), std::streamsize(kWidth) * kHeight);
        return 0;
    }
    std::fprintf(stderr, "unknown mode %s\n", theMode.c_str());
    return 2;
}
