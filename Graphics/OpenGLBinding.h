// The run-time binding to OpenGL and GLU: the graphics library does not link against them, so a server
// without them still loads. LoadOpenGL loads GLU, then the OpenGL library (Mesa's off-screen OSMesa,
// which also carries the gl* entry points), by name on first need; every function below looks its name
// up on its first call and keeps the address. Before LoadOpenGL has succeeded, or when a library or name
// is missing, a call does nothing and answers 0 or null.
//
// The rendering-context calls of the Windows binding are re-targeted to OSMesa: a context renders into a
// caller's 32-bit B, G, R, A pixels (wglMakeCurrent names them), rows from the top when the buffer's
// first row is the top row. Handles and addresses are shared by all threads; a context is current on
// one thread at a time.
#pragma once

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdint>

using GLContext = void*;  // an OSMesa context, null for none

// 1 when both libraries are loaded (now or before), else 0. GLU is loaded first and freed again when
// the OpenGL library is missing, so a later call tries both again.
int32_t LoadOpenGL();

// A rendering context for B, G, R, A pixels; null when OpenGL is not loaded or makes none.
GLContext wglCreateContext();
int32_t wglDeleteContext(GLContext inContext);
// The calling thread's context, made on its first use and kept until the thread ends, so that the
// shapes a thread draws share one (making a context costs far more than a shape); null when OpenGL is
// not loaded or makes none. wglMakeCurrent puts it over any pixels of any size.
GLContext ThreadGLContext();
// Makes the context current on the calling thread over inPixels (inWidth x inHeight, rows of
// inWidth * 4 bytes); with a null context, none is current any more. Nonzero on success.
int32_t wglMakeCurrent(GLContext inContext, void* inPixels, int32_t inWidth, int32_t inHeight);

// The OpenGL and GLU entry points the shape operation uses, with their own names and arguments.
#define MV_GL_ENTRY_POINTS(X)                                                                              \
    X(GL, GLenum, glGetError, (), ())                                                                      \
    X(GL, void, glFlush, (), ())                                                                           \
    X(GL, void, glFinish, (), ())                                                                          \
    X(GL, void, glPopAttrib, (), ())                                                                       \
    X(GL, void, glLoadIdentity, (), ())                                                                    \
    X(GL, void, glEndList, (), ())                                                                         \
    X(GL, void, glEnd, (), ())                                                                             \
    X(GL, void, glShadeModel, (GLenum m), (m))                                                             \
    X(GL, void, glMatrixMode, (GLenum m), (m))                                                             \
    X(GL, void, glPushAttrib, (GLbitfield m), (m))                                                         \
    X(GL, void, glCallList, (GLuint l), (l))                                                               \
    X(GL, void, glDisable, (GLenum c), (c))                                                                \
    X(GL, void, glEnable, (GLenum c), (c))                                                                 \
    X(GL, void, glBegin, (GLenum m), (m))                                                                  \
    X(GL, GLuint, glGenLists, (GLsizei n), (n))                                                            \
    X(GL, void, glMultMatrixf, (const GLfloat* m), (m))                                                    \
    X(GL, void, glLineWidth, (GLfloat w), (w))                                                             \
    X(GL, void, glPointSize, (GLfloat s), (s))                                                             \
    X(GL, void, glHint, (GLenum t, GLenum m), (t, m))                                                      \
    X(GL, void, glBlendFunc, (GLenum s, GLenum d), (s, d))                                                 \
    X(GL, void, glNewList, (GLuint l, GLenum m), (l, m))                                                   \
    X(GL, void, glBindTexture, (GLenum t, GLuint x), (t, x))                                               \
    X(GL, void, glDeleteLists, (GLuint l, GLsizei n), (l, n))                                              \
    X(GL, void, glPixelStorei, (GLenum p, GLint v), (p, v))                                                \
    X(GL, void, glGetIntegerv, (GLenum p, GLint* v), (p, v))                                               \
    X(GL, void, glDeleteTextures, (GLsizei n, const GLuint* t), (n, t))                                    \
    X(GL, void, glGenTextures, (GLsizei n, GLuint* t), (n, t))                                             \
    X(GL, void, glViewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))                         \
    X(GL, void, glColor4us, (GLushort r, GLushort g, GLushort b, GLushort a), (r, g, b, a))                \
    X(GL, void, glTexParameteri, (GLenum t, GLenum p, GLint v), (t, p, v))                                  \
    X(GL, void, glTexGeni, (GLenum c, GLenum p, GLint v), (c, p, v))                                        \
    X(GL, void, glTexGenfv, (GLenum c, GLenum p, const GLfloat* v), (c, p, v))                              \
    X(GL, void, glTexEnvf, (GLenum t, GLenum p, GLfloat v), (t, p, v))                                      \
    X(GL, void, glVertex3f, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))                                   \
    X(GL, void, glVertex3d, (GLdouble x, GLdouble y, GLdouble z), (x, y, z))                                \
    X(GL, void, glColor4d, (GLdouble r, GLdouble g, GLdouble b, GLdouble a), (r, g, b, a))                  \
    X(GL, void, glOrtho, (GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f),         \
      (l, r, b, t, n, f))                                                                                  \
    X(GL, void, glTexImage2D,                                                                              \
      (GLenum t, GLint l, GLint f, GLsizei w, GLsizei h, GLint b, GLenum pf, GLenum ty, const void* p),    \
      (t, l, f, w, h, b, pf, ty, p))                                                                       \
    X(GL, void, glWindowPos2i, (GLint x, GLint y), (x, y))                                                 \
    X(GL, void, glDrawPixels, (GLsizei w, GLsizei h, GLenum f, GLenum t, const void* p), (w, h, f, t, p))  \
    X(GL, void, glColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a), (r, g, b, a))          \
    X(GLU, void, gluDeleteTess, (GLUtesselator * t), (t))                                                  \
    X(GLU, void, gluTessEndPolygon, (GLUtesselator * t), (t))                                              \
    X(GLU, void, gluTessEndContour, (GLUtesselator * t), (t))                                              \
    X(GLU, void, gluTessBeginContour, (GLUtesselator * t), (t))                                            \
    X(GLU, void, gluTessBeginPolygon, (GLUtesselator * t, GLvoid * d), (t, d))                             \
    X(GLU, void, gluTessVertex, (GLUtesselator * t, GLdouble * c, GLvoid * d), (t, c, d))                  \
    X(GLU, void, gluTessProperty, (GLUtesselator * t, GLenum w, GLdouble v), (t, w, v))                    \
    X(GLU, void, gluTessCallback, (GLUtesselator * t, GLenum w, _GLUfuncptr f), (t, w, f))                 \
    X(GLU, GLUtesselator*, gluNewTess, (), ())                                                             \
    X(GLU, const GLubyte*, gluErrorString, (GLenum e), (e))

namespace mvgl {
#define MV_GL_DECLARE(lib, result, name, params, args) result name params;
MV_GL_ENTRY_POINTS(MV_GL_DECLARE)
#undef MV_GL_DECLARE
}  // namespace mvgl

// For tests: the library names LoadOpenGL opens from now on (null keeps a name); forgets what was loaded
// and every address looked up, so the next LoadOpenGL starts again.
void UseOpenGLLibraries(const char* inGLU, const char* inOpenGL);
// Whether each library is loaded now.
bool IsGLULoaded();
bool IsOpenGLLoaded();
