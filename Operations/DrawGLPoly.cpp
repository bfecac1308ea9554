/*
 * Draws rectangles, ovals, rounded rectangles, polygons and lines into a canvas's pixel buffer
 * with OpenGL, filled, outlined or both. Do locks the canvas, makes the context current on its
 * memory, puts the existing pixels back, sets up the coordinates and calls DrawTheShape. That
 * turns the shape into vertices, compiles them into display lists and plays the fill first and the
 * pen over it. Lists and textures can be made, played and deleted only while the context is
 * current, so they live and die inside DrawTheShape. Failures are collected in the ErrorList, from
 * which Do derives its result.
 */
#include "Operations/DrawGLPoly.h"

#include "Graphics/Bitmap.h"
#include "Graphics/GDIHandle.h"
#include "Graphics/LockedPixels.h"
#include "Graphics/OpenGLBinding.h"
#include "Utilities/Errors/Assertions.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Params/Params.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Win32Error.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>


namespace gdi = platform::gdi;

namespace {

// Goes into mQTError, not mWinError, when the scratch copy of a pattern cannot be locked.
constexpr int32_t kPatternLockFailed = -110;

// One shape's display lists, deleted with it.
struct ShapeLists {
    // A value of 0 means the list was not made, which the painting functions take as nothing to
    // draw. The destructor frees the rest and needs the context current. A copied struct would
    // delete the same lists twice, so keep one instance per drawing.
    GLuint fill = 0;     // the inside, as polygons or triangles
    GLuint edge = 0;     // the inside's outline, played smoothed to soften the fill's edges
    GLuint outline = 0;  // the pen's line loop or strip
    GLuint points = 0;   // round joins: a point of the pen's size at every vertex
    ~ShapeLists() {
        for (GLuint l : {fill, edge, outline, points})
            if (l) mvgl::glDeleteLists(l, 1);
    }
};

using Vertex = std::array<double, 2>;

// Arc vertices around the centre from a0 to a1 (radians), about 5 pixels apart.
void ArcVertices(std::vector<Vertex>& ioVertices, double cx, double cy, double rx, double ry, double a0, double a1) {
    // The angle step is 5 / r, but at most a third of the arc so that small arcs keep some shape.
    // A radius of 50 gives steps of 0.1, about 63 vertices for a full turn; a radius of 2 over a
    // quarter turn would give 2.5 and is cut to about 0.52. A zero radius or an empty angle range
    // adds nothing.
    MV_ASSERT((rx >= 0) && (ry >= 0));
    const double r = (rx + ry) / 2;
    if (!(r > 0)) return;
    const double theStep = std::min(5 / r, (a1 - a0) / 3);
    if (!(theStep > 0)) return;
    for (double a = a0; a <= a1; a += theStep) ioVertices.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    // The loop's steps rarely land exactly on a1, so the end is added by itself. It can nearly
    // coincide with the last step's vertex; InsetHalfPixel copes with such short or empty edges.
    ioVertices.push_back({cx + rx * std::cos(a1), cy + ry * std::sin(a1)});
}

// The vertices of the box shapes for a pen of size p (0 for the inside).
std::vector<Vertex> RectVertices(const IntRect& b, int32_t p) {
    // The path runs along the middle of the pen, half a pen inside the box, so the stroke's outer
    // edge meets the box. Some vertices overshoot by half a pen to fill the square corners, which
    // wide lines leave notched. For the box 10, 20, 110, 70 and a pen of 4 the path starts at (12,
    // 22), goes to (108, 22), up to (108, 20), down to (108, 68), out to (110, 68), and so on.
    // With a pen of 0 the overshoots collapse into duplicate vertices.
    const double G = p / 2.0;
    const int32_t R = b.right - p, B = b.bottom - p;
    return {{b.left + G, b.top + G}, {R + G, b.top + G}, {R + G, double(b.top)}, {R + G, B + G},
            {double(R + p), B + G},  {b.left + G, B + G}, {b.left + G, double(B + p)}, {b.left + G, double(b.top)}};
}

// The radii shrink by half a pen and the centre stays in the middle of the box: from 10 to 110
// with a pen of 4, the centre is 60 and the radius 48, so the stroke reaches out to 50. The arc
// stops at 6.28, just short of a full turn, and the polygon or line loop closes the small gap.
std::vector<Vertex> OvalVertices(const IntRect& b, int32_t p) {
    const double G = p / 2.0;
    const int32_t R = b.right - p, B = b.bottom - p;
    std::vector<Vertex> v;
    ArcVertices(v, (b.left + R) / 2.0 + G, (b.top + B) / 2.0 + G, (R - b.left) / 2.0, (B - b.top) / 2.0, 0, 6.28);
    return v;
}

// The corner size holds the full width and height of the corner ellipse, so the arcs use half of
// each as radii. The path runs right along the top, then down, left and up; y grows downwards, so
// the angles from -1.5705 to 0 are the top right corner. The single vertices between the arcs lie
// on the straight sides, and closing the figure completes the top side.
std::vector<Vertex> RoundRectVertices(const IntRect& b, int32_t p, IntPoint inCorner) {
    const double G = p / 2.0, w = inCorner.x, h = inCorner.y, a = w / 2, c = h / 2;
    const int32_t R = b.right - p, B = b.bottom - p;
    std::vector<Vertex> v;
    v.push_back({b.left + G + w, b.top + G});
    ArcVertices(v, R + G - a, b.top + G + c, a, c, -1.5705, 0);
    v.push_back({R + G, B + G - h});
    ArcVertices(v, R + G - a, B + G - c, a, c, 0, 1.5705);
    v.push_back({b.left + G + w, B + G});
    ArcVertices(v, b.left + G + a, B + G - c, a, c, 1.5705, 3.141);
    v.push_back({b.left + G, b.top + G + c});
    ArcVertices(v, b.left + G + a, b.top + G + c, a, c, 3.141, 4.7115);
    return v;
}

// Points move right and down by half a pen, so the stroke starts at the given coordinate instead
// of being centred on it: x = 10 with a pen of 4 becomes 12. The inside is asked for with a pen of
// 0 and keeps the points as given.
std::vector<Vertex> PolylineVertices(const Params& inParams, int32_t p) {
    const double G = p / 2.0;
    std::vector<Vertex> v;
    for (const FloatPoint& q : inParams.mPointsF) v.push_back({q.x + G, q.y + G});
    return v;
}

// The outline moved half a pixel into the shape: played as a smoothed one-pixel line it covers the
// pixels the edge cuts in proportion to the part inside, and none outside.
std::vector<Vertex> InsetHalfPixel(const std::vector<Vertex>& inVertices) {
    const size_t n = inVertices.size();
    // Twice the signed area of the contour. Its sign tells the direction in which the vertices
    // run, and so on which side of an edge the inside lies.
    double theArea = 0;
    for (size_t i = 0; i < n; ++i) {
        const Vertex& a = inVertices[i];
        const Vertex& b = inVertices[(i + 1) % n];
        theArea += a[0] * b[1] - b[0] * a[1];
    }
    const double theSide = theArea > 0 ? 1 : -1;
    // The unit normal pointing inwards. An edge without length, as between the duplicate vertices
    // of RectVertices, gives a zero vector, so the neighbouring edge alone decides the direction.
    auto Normal = [&](const Vertex& a, const Vertex& b) {
        const double dx = b[0] - a[0], dy = b[1] - a[1], d = std::hypot(dx, dy);
        return d > 0 ? Vertex{-dy / d * theSide, dx / d * theSide} : Vertex{0, 0};
    };
    std::vector<Vertex> theInset;
    for (size_t i = 0; i < n; ++i) {
        const Vertex n1 = Normal(inVertices[(i + n - 1) % n], inVertices[i]), n2 = Normal(inVertices[i], inVertices[(i + 1) % n]);
        // Each vertex moves 0.5 along the bisector of its two edges' normals. The corner (0, 0) of
        // a square reaching to (10, 10) has the normals (1, 0) and (0, 1) and moves to about
        // (0.35, 0.35). Where the normals cancel out, as at the tip of a spike folding back on
        // itself, the vertex stays.
        const double sx = n1[0] + n2[0], sy = n1[1] + n2[1], d = std::hypot(sx, sy);
        theInset.push_back(d > 0 ? Vertex{inVertices[i][0] + 0.5 * sx / d, inVertices[i][1] + 0.5 * sy / d} : inVertices[i]);
    }
    return theInset;
}

// The list records the coordinates themselves, so the vector may go afterwards. Colour, texture
// and line width are not recorded: they are taken from the state at playing time, which lets one
// list be played plain and then smoothed. Answers 0 when no list could be made.
GLuint CompileList(const std::vector<Vertex>& inVertices, GLenum inMode) {
    GLuint theList = mvgl::glGenLists(1);
    if (theList == 0) return 0;
    mvgl::glNewList(theList, GL_COMPILE);
    mvgl::glBegin(inMode);
    for (const Vertex& v : inVertices) mvgl::glVertex3d(v[0], v[1], 0);
    mvgl::glEnd();
    mvgl::glEndList();
    return theList;
}

// The tessellation of one contour by the odd winding rule: its new vertices live as long as it does.
struct Tessellation {
    // A deque because push_back leaves its existing elements where they are. GLU holds pointers to
    // the inputs until the polygon ends, and Combine may add vertices before that; a growing
    // vector would leave those pointers dangling.
    std::deque<std::array<GLdouble, 3>> vertices;

    static void Begin(GLenum inMode) { mvgl::glBegin(inMode); }
    static void End() { mvgl::glEnd(); }
    static void VertexOut(void* inVertex) {
        const GLdouble* v = static_cast<const GLdouble*>(inVertex);
        mvgl::glVertex3d(v[0], v[1], v[2]);
    }
    // Only reports: the tessellation goes on to its end and CompileTessellated still answers the
    // list it opened.
    static void Error(GLenum inCode) {
        const char* theText = reinterpret_cast<const char*>(mvgl::gluErrorString(inCode));
        ReportAssertion(__FILE_NAME__, __LINE__, theText ? theText : "gluTess error");
    }
    // GLU calls this where the contour crosses itself and a vertex is needed that was not among
    // the inputs. Only the position matters here, so the source vertices and their weights are
    // ignored.
    static void Combine(GLdouble inCoords[3], void*[4], GLfloat[4], void** outVertex, void* inData) {
        auto* theSelf = static_cast<Tessellation*>(inData);
        theSelf->vertices.push_back({inCoords[0], inCoords[1], inCoords[2]});
        *outVertex = theSelf->vertices.back().data();
    }
};

// Needed for polygons and lines because GL_POLYGON is only defined for convex outlines. With the
// odd rule an area enclosed twice is left empty, such as the middle of a five-pointed star drawn
// in one stroke.
GLuint CompileTessellated(const std::vector<Vertex>& inVertices) {
    GLUtesselator* theTess = mvgl::gluNewTess();
    if (theTess == nullptr) return 0;
    Tessellation theData;
    for (const Vertex& v : inVertices) theData.vertices.push_back({v[0], v[1], 0});
    mvgl::gluTessProperty(theTess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
    mvgl::gluTessCallback(theTess, GLU_TESS_BEGIN, reinterpret_cast<_GLUfuncptr>(&Tessellation::Begin));
    mvgl::gluTessCallback(theTess, GLU_TESS_END, reinterpret_cast<_GLUfuncptr>(&Tessellation::End));
    mvgl::gluTessCallback(theTess, GLU_TESS_VERTEX, reinterpret_cast<_GLUfuncptr>(&Tessellation::VertexOut));
    mvgl::gluTessCallback(theTess, GLU_TESS_ERROR, reinterpret_cast<_GLUfuncptr>(&Tessellation::Error));
    // Combine is the one callback that needs the vertex store, so it is registered in its _DATA
    // form and receives the pointer given to gluTessBeginPolygon.
    mvgl::gluTessCallback(theTess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&Tessellation::Combine));
    GLuint theList = mvgl::glGenLists(1);
    if (theList != 0) {
        mvgl::glNewList(theList, GL_COMPILE);
        // The callbacks issue their OpenGL calls while the list is open, so the resulting
        // primitives are recorded in it instead of being drawn.
        mvgl::gluTessBeginPolygon(theTess, &theData);
        mvgl::gluTessBeginContour(theTess);
        const size_t theInputs = inVertices.size();
        for (size_t i = 0; i < theInputs; ++i) mvgl::gluTessVertex(theTess, theData.vertices[i].data(), theData.vertices[i].data());
        mvgl::gluTessEndContour(theTess);
        mvgl::gluTessEndPolygon(theTess);
        mvgl::glEndList();
    }
    mvgl::gluDeleteTess(theTess);
    return theList;
}

enum class Primitive { Polygon, Line, Point };

// Smoothing delivers an edge pixel's coverage as alpha, which has an effect only with blending on,
// so the two are switched together. The depth test is not turned on again here; the glPopAttrib in
// Do brings back its former state.
void Smoothing(Primitive inPrimitive, bool inOn) {
    const GLenum theCap = inPrimitive == Primitive::Polygon ? GL_POLYGON_SMOOTH
                          : inPrimitive == Primitive::Line ? GL_LINE_SMOOTH
                                                           : GL_POINT_SMOOTH;
    const GLenum theHint = inPrimitive == Primitive::Polygon ? GL_POLYGON_SMOOTH_HINT
                           : inPrimitive == Primitive::Line ? GL_LINE_SMOOTH_HINT
                                                            : GL_POINT_SMOOTH_HINT;
    if (inOn) {
        mvgl::glEnable(theCap);
        mvgl::glEnable(GL_BLEND);
        mvgl::glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        mvgl::glHint(theHint, GL_NICEST);
        mvgl::glDisable(GL_DEPTH_TEST);
    } else {
        mvgl::glDisable(theCap);
        mvgl::glDisable(GL_BLEND);
    }
}

// The canvas pattern as a texture: the top-left power-of-two part, bytes R, G, B, 255.
class PatternTexture {
public:
    // On failure the constructor records the error and leaves mTexture at 0, so callers must ask
    // Valid() before Apply(). It needs a current context.
    PatternTexture(GDIHandle* inPattern, ErrorList& ioList) {
        if (inPattern == nullptr) { fail(ioList, ERROR_INVALID_HANDLE); return; }
        gdi::HBITMAP theBitmap = inPattern->GetHBM();
        gdi::HDC theDC = inPattern->GetHDC();
        gdi::BITMAP theRecord;
        if (!theBitmap || !theDC || gdi::GetObject(theBitmap, theRecord) == 0) { fail(ioList, GetLastError()); return; }
        // Stands if the query sets nothing.
        GLint theMax = 64;
        mvgl::glGetIntegerv(GL_MAX_TEXTURE_SIZE, &theMax);
        // The largest power of two that fits both the pattern and the renderer's limit, and at
        // least 1, so Apply can divide by it. The pattern is cropped, not scaled: a width of 100
        // uses the left 64 pixels and repeats after those.
        auto PowerOfTwo = [&](int32_t n) {
            int32_t p = 1;
            while (p * 2 <= n && p * 2 <= theMax) p *= 2;
            return p;
        };
        mWidth = PowerOfTwo(theRecord.bmWidth);
        mHeight = PowerOfTwo(theRecord.bmHeight);
        Bitmap theScratch(AllowQuickTime::No);
        theScratch.mWidth = mWidth;
        theScratch.mHeight = mHeight;
        if (int32_t theError = theScratch.Focus(); theError != 0) { fail(ioList, theError); return; }
        if (int32_t theError = theScratch.CopyFromDCRect(theDC, {0, 0, mWidth, mHeight}, {0, 0, mWidth, mHeight}))
            { fail(ioList, theError); return; }
        LockedPixels p;
        if (!theScratch.Lock(p)) {
            ioList.mQTError = kPatternLockFailed;
            return;
        }
        // Rows are packed without gaps whatever the scratch bitmap's row stride, negative ones
        // included. Red and blue change places for GL_RGBA, and alpha is set to 255 so that
        // whatever the source's fourth byte holds cannot make the pattern transparent.
        std::vector<uint8_t> theBytes(size_t(mWidth) * size_t(mHeight) * 4);
        for (int32_t y = 0; y < mHeight; ++y)
            for (int32_t x = 0; x < mWidth; ++x) {
                const uint8_t* s = p.base + y * p.rowBytes + 4 * x;
                uint8_t* d = &theBytes[(size_t(y) * size_t(mWidth) + size_t(x)) * 4];
                d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = 255;
            }
        theScratch.Unlock();
        mvgl::glGenTextures(1, &mTexture);
        mvgl::glBindTexture(GL_TEXTURE_2D, mTexture);
        mvgl::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        mvgl::glPixelStorei(GL_UNPACK_ROW_LENGTH, mWidth);
        mvgl::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, mWidth, mHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, theBytes.data());
        // Pixel storage modes are client state, which glPopAttrib does not restore, so the row
        // length is put back to its default by hand.
        mvgl::glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    ~PatternTexture() {
        if (mTexture) mvgl::glDeleteTextures(1, &mTexture);
    }
    bool Valid() const { return mTexture != 0; }
    // Texturing on, coordinates from object space repeating every width x height units.
    void Apply() const {
        mvgl::glEnable(GL_TEXTURE_2D);
        mvgl::glBindTexture(GL_TEXTURE_2D, mTexture);
        mvgl::glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        // The planes give s = x / width and t = y / height, so the vertices need no texture
        // coordinates: with a width of 64, x = 96 gives 1.5, the middle of the second repeat.
        // Object space lies before the drawing transform, so the pattern turns and scales with the
        // shape.
        const GLfloat s[4] = {1.0f / mWidth, 0, 0, 0}, t[4] = {0, 1.0f / mHeight, 0, 0};
        mvgl::glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
        mvgl::glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
        mvgl::glTexGenfv(GL_S, GL_OBJECT_PLANE, s);
        mvgl::glTexGenfv(GL_T, GL_OBJECT_PLANE, t);
        mvgl::glEnable(GL_TEXTURE_GEN_S);
        mvgl::glEnable(GL_TEXTURE_GEN_T);
        mvgl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        mvgl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        mvgl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // The default minifying filter expects mipmaps; with only level 0 loaded the texture would
        // count as incomplete and not be applied.
        mvgl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        // GL_MODULATE multiplies the texture by the current colour, so white leaves the pattern
        // unchanged.
        mvgl::glColor4d(1, 1, 1, 1);
    }

private:
    // A failed call may leave no error code; the replacement keeps the failure from being recorded
    // as 0.
    void fail(ErrorList& ioList, int32_t inError) { ioList.mWinError = inError ? inError : ERROR_INVALID_HANDLE; }

    GLuint mTexture = 0;
    int32_t mWidth = 0, mHeight = 0;
};

// The components are 16-bit: 65535 becomes 1.0.
void SetColor(const ColorRec& inColor) { mvgl::glColor4us(inColor.red, inColor.green, inColor.blue, inColor.alpha); }

// Plays a fill list (and its softened edge) in the paint colour or pattern.
void PaintFill(const ShapeLists& inLists, const Params& inParams, ErrorList& ioList) {
    // If the pattern cannot be loaded the fill is left out and the error noted, while DrawTheShape
    // still goes on to the pen.
    if (!inLists.fill) return;
    std::unique_ptr<PatternTexture> theTexture;
    if (inParams.mPaintColor.pattern) {
        theTexture = std::make_unique<PatternTexture>(inParams.mPattern, ioList);
        if (!theTexture->Valid()) return;
        theTexture->Apply();
    } else {
        SetColor(inParams.mPaintColor);
    }
    // The first play is unblended and covers the inside completely. The smoothed second play alone
    // could leave faint seams where the triangles of a tessellated shape meet.
    mvgl::glCallList(inLists.fill);
    Smoothing(Primitive::Polygon, true);
    mvgl::glCallList(inLists.fill);
    Smoothing(Primitive::Polygon, false);
    // Software renderers ignore polygon smoothing: a smoothed one-pixel line just inside the edge softens it.
    if (inLists.edge) {
        mvgl::glLineWidth(1.0f);
        Smoothing(Primitive::Line, true);
        mvgl::glCallList(inLists.edge);
        Smoothing(Primitive::Line, false);
    }
    // Left on, texturing would carry over to the pen, which may have a plain colour.
    mvgl::glDisable(GL_TEXTURE_2D);
    mvgl::glDisable(GL_TEXTURE_GEN_S);
    mvgl::glDisable(GL_TEXTURE_GEN_T);
    mvgl::glFlush();
}

// Plays an outline or points list with the pen.
void PaintPen(GLuint inList, const Params& inParams, ErrorList& ioList) {
    // Serves both lists, so line width and point size are set alike: the round points then just
    // fill the notches between wide line segments. The pen size must be above 0 here, which
    // DrawTheShape ensures by making these lists only for such a pen.
    if (!inList) return;
    std::unique_ptr<PatternTexture> theTexture;
    if (inParams.mPenColor.pattern) {
        theTexture = std::make_unique<PatternTexture>(inParams.mPattern, ioList);
        if (!theTexture->Valid()) return;
        theTexture->Apply();
    } else {
        SetColor(inParams.mPenColor);
    }
    const GLfloat p = GLfloat(inParams.mPenSize);
    mvgl::glPointSize(p);
    mvgl::glLineWidth(p);
    Smoothing(Primitive::Line, true);
    Smoothing(Primitive::Point, true);
    mvgl::glCallList(inList);
    Smoothing(Primitive::Line, false);
    Smoothing(Primitive::Point, false);
    mvgl::glDisable(GL_TEXTURE_2D);
    mvgl::glDisable(GL_TEXTURE_GEN_S);
    mvgl::glDisable(GL_TEXTURE_GEN_T);
    mvgl::glFlush();
}

// The inside is built with a pen of 0, so it reaches the full box, and the pen later covers its
// rim. A shape type without a case leaves the vertices empty, so no list is made and nothing is
// drawn.
void DrawTheShape(const Params& inParams, const IntRect& inRect, ErrorList& ioList) {
    const int32_t p = inParams.mPenSize;
    const DrawMode theMode = inParams.mDrawMode;
    ShapeLists theLists;
    if (theMode == DrawMode::kPaint || theMode == DrawMode::kBoth) {
        std::vector<Vertex> v;
        switch (inParams.mShape) {
        case ShapeType::kRectangle: v = RectVertices(inRect, 0); break;
        case ShapeType::kOval: v = OvalVertices(inRect, 0); break;
        case ShapeType::kPolygon:
        case ShapeType::kLine: v = PolylineVertices(inParams, 0); break;
        case ShapeType::kRoundRectangle: v = RoundRectVertices(inRect, 0, inParams.mCornerSize); break;
        default: ReportAssertion(__FILE_NAME__, __LINE__, "FALSE"); break;
        }
        if (inParams.mShape == ShapeType::kPolygon || inParams.mShape == ShapeType::kLine) {
            // Fewer than three points enclose no area. A line of three or more points is filled
            // too, as if it were closed.
            if (v.size() >= 3) theLists.fill = CompileTessellated(v);
        } else if (!v.empty()) {
            theLists.fill = CompileList(v, GL_POLYGON);
        }
        if (theLists.fill && v.size() >= 3) theLists.edge = CompileList(InsetHalfPixel(v), GL_LINE_LOOP);
    }
    // A pen of no size draws no outline (a line width of 0 is an OpenGL error).
    if ((theMode == DrawMode::kDraw || theMode == DrawMode::kBoth) && p > 0) {
        std::vector<Vertex> v;
        GLenum theLine = GL_LINE_LOOP;
        bool theJoins = true;
        switch (inParams.mShape) {
        // Round joins would spoil the square corners: the overshooting vertices of RectVertices
        // lie on the box's edge, so a point there would stick out by half a pen.
        case ShapeType::kRectangle: v = RectVertices(inRect, p), theJoins = false; break;
        case ShapeType::kOval: v = OvalVertices(inRect, p); break;
        case ShapeType::kPolygon: v = PolylineVertices(inParams, p); break;
        case ShapeType::kRoundRectangle: v = RoundRectVertices(inRect, p, inParams.mCornerSize); break;
        // A strip leaves the two ends unconnected, where the loop used for a polygon joins the
        // last point to the first.
        case ShapeType::kLine: v = PolylineVertices(inParams, p), theLine = GL_LINE_STRIP; break;
        default: ReportAssertion(__FILE_NAME__, __LINE__, "FALSE"); break;
        }
        if (!v.empty()) {
            theLists.outline = CompileList(v, theLine);
            if (theJoins) theLists.points = CompileList(v, GL_POINTS);
        }
    }
    PaintFill(theLists, inParams, ioList);
    PaintPen(theLists.outline, inParams, ioList);
    PaintPen(theLists.points, inParams, ioList);
}

}  // namespace

DrawGLPoly::DrawGLPoly(std::unique_ptr<Params> inParams)
    : Operation("", std::move(inParams), Impersonation::Refused) {}

// Ownership of the error list moves in with the call; the caller's pointer is empty afterwards.
DrawGLPoly::DrawGLPoly(std::unique_ptr<Params> inParams, std::unique_ptr<ErrorList> inError)
    : Operation("", std::move(inParams), std::move(inError), Impersonation::Refused) {}

// Without Params the setters change nothing. Do dereferences GetParams() and GetError() directly,
// so both must exist by then.
void DrawGLPoly::SetShape(ShapeType inShape) {
    if (Params* theParams = GetParams()) theParams->mShape = inShape;
}

void DrawGLPoly::SetMode(DrawMode inMode) {
    if (Params* theParams = GetParams()) theParams->mDrawMode = inMode;
}

void DrawGLPoly::SetPoints(const std::string& inPoints) {
    if (Params* theParams = GetParams()) theParams->SetValue("points", inPoints, 0);
    LogParameter("Points", inPoints.c_str());
}

void DrawGLPoly::SetRect(const std::string& inRect) {
    if (Params* theParams = GetParams()) theParams->SetValue("rect", inRect, 0);
    LogParameter("Rect", inRect.c_str());
}

int32_t DrawGLPoly::Do(Bitmap& inCanvas) {
    const Params& theParams = *GetParams();
    ErrorList& theList = *GetError();
    const int32_t theSizeError = inCanvas.SetSize(256, 256, -1, nullptr);
    void* theContext = theSizeError == 0 ? inCanvas.GetGLContext() : nullptr;

    const IntRect theCanvas = inCanvas.GetBounds();
    IntRect theRect;
    // Without a usable rectangle the shape takes the whole canvas.
    if (!theParams.GetAlignedRect(theCanvas, theCanvas, theRect)) theRect = theCanvas;
    const AffineMatrix m = theParams.BuildTransform(theRect, theRect, Params::Inclusive::kNo);
    // OpenGL reads matrices column by column, so the offsets come last: x' = a * x + c * y + tx.
    // With a = 2, c = 0 and tx = 30, x = 10 lands on 50.
    const GLfloat theMatrix[16] = {m.a, m.b, 0, 0, m.c, m.d, 0, 0, 0, 0, 1, 0, m.tx, m.ty, 0, 1};

    LockedPixels p;
    if (theContext == nullptr) {
        if (theSizeError == 0) theList.AddError("Unable to initialise OpenGL.");
    } else if (!inCanvas.Lock(p)) {
        theList.AddError("Unable to make OpenGL current.");
    } else {
        // The renderer does not load the buffer's pixels: they are copied aside and drawn back first.
        const bool theTopDown = p.rowBytes > 0;
        // The lowest address of the buffer, which is what the renderer draws into. A bottom-up
        // picture has a negative stride and its base at the top row, so the last row comes first
        // in memory: with 100 rows of -400 bytes that is base - 39600.
        uint8_t* theFirst = theTopDown ? p.base : p.base + (p.rows - 1) * p.rowBytes;
        const size_t theBytes = size_t(p.width) * size_t(p.rows) * 4;
        std::vector<uint8_t> theSaved(theFirst, theFirst + theBytes);
        // wglMakeCurrent is told the width and the number of rows but no stride, so the rows must
        // be 32-bit pixels without padding.
        if (p.pixelSize != 32 || std::abs(p.rowBytes) != ptrdiff_t(p.width) * 4 ||
            !wglMakeCurrent(theContext, theFirst, p.width, p.rows)) {
            theList.AddError("Unable to make OpenGL current.");
        } else {
            // The saved pixels go back before the colour mask is set, so their alpha returns as
            // well. Window coordinates are used, so the copy lands row for row in memory order,
            // whatever the matrices are.
            mvgl::glWindowPos2i(0, 0);
            mvgl::glDrawPixels(p.width, p.rows, GL_BGRA, GL_UNSIGNED_BYTE, theSaved.data());
            mvgl::glPushAttrib(GL_ALL_ATTRIB_BITS);
            mvgl::glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);  // the selection stays
            mvgl::glViewport(0, 0, p.width, p.rows);
            mvgl::glMatrixMode(GL_PROJECTION);
            mvgl::glLoadIdentity();
            // Window rows run as memory rows: flip for a picture stored bottom-up.
            if (theTopDown) mvgl::glOrtho(0, p.width, 0, p.rows, -1, 1);
            else mvgl::glOrtho(0, p.width, p.rows, 0, -1, 1);
            // Multiplied after glOrtho, so it is applied to the vertices first: shape coordinates
            // pass through the drawing transform and only then to the window.
            mvgl::glMultMatrixf(theMatrix);
            mvgl::glMatrixMode(GL_MODELVIEW);
            mvgl::glLoadIdentity();
            mvgl::glShadeModel(GL_FLAT);
            DrawTheShape(theParams, theRect, theList);
            mvgl::glPopAttrib();
            // Drawing must be complete before the buffer is unlocked below.
            mvgl::glFinish();
        }
        // Read while the context is still current. The context is then detached before Unlock, so
        // that it no longer refers to the canvas's memory.
        theList.mGLError = mvgl::glGetError();
        wglMakeCurrent(nullptr, nullptr, 0, 0);
        inCanvas.Unlock();
    }
    // A failed SetSize is reported by this code alone; the OpenGL message above is kept for a
    // canvas that has its size but no context.
    if (theSizeError) theList.mWinError = theSizeError;
    return theList.HasErrors() ? 1 : 0;
}
