// DrawShape ("Draw Shape:"): draws a rectangle, oval, polygon, rounded rectangle, line or outlined text
// on the canvas, choosing the engine: anti-aliased through OpenGL (DrawGLPoly) when the "opengl" key is
// true and the canvas is 32-bit, else through the GDI stand-in (DrawGDIShape in path mode). When OpenGL
// cannot be loaded the GDI stand-in draws and "Unable to initialise OpenGL." goes to the event log as a
// warning. The chosen engine runs as a sub-operation that takes over this operation's Params and list.
#pragma once

#include "Operations/Operation.h"

#include <memory>
#include <string>

class DrawShape final : public Operation {
public:
    explicit DrawShape(std::unique_ptr<Params> inParams);

    // Sets the "shape" key from the text and logs it as "Shape".
    void SetShape(const std::string& inShape);

protected:
    int32_t Do(Bitmap& inCanvas) override;

private:
    std::unique_ptr<ErrorList> DrawShapeGL(Bitmap& inCanvas, std::unique_ptr<Params> inParams,
                                           std::unique_ptr<ErrorList> inError);
    std::unique_ptr<ErrorList> DrawShapeGDI(Bitmap& inCanvas, std::unique_ptr<Params> inParams,
                                            std::unique_ptr<ErrorList> inError);
};
