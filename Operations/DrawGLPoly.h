// DrawGLPoly: draws the shapes of DrawGDIShape (rectangle, oval, polygon, rounded rectangle, line)
// anti-aliased through OpenGL into the canvas's own 32-bit pixels. Each shape is compiled into display
// lists (fill, outline, round joins as points) that are played with smoothing and alpha blending, in the
// paint and pen colours of the Params or with a texture made from the canvas pattern.
//
// OpenGL is reached only through the run-time binding (Graphics/OpenGLBinding.h): without it the call
// fails with "Unable to initialise OpenGL." and the canvas is left as it was. The canvas's alpha channel
// (its selection) is kept. One call on one thread.
#pragma once

#include "Operations/Operation.h"
#include "Utilities/Params/Keywords.h"

#include <cstdint>
#include <string>

class DrawGLPoly final : public Operation {
public:
    // Runs inside the shape operation, as its user, with its block and (when given) its list.
    explicit DrawGLPoly(std::unique_ptr<Params> inParams);
    DrawGLPoly(std::unique_ptr<Params> inParams, std::unique_ptr<ErrorList> inError);

    void SetShape(ShapeType inShape);
    void SetMode(DrawMode inMode);
    // Set the "points" and "rect" keys from their texts, logged as "Points" and "Rect".
    void SetPoints(const std::string& inPoints);
    void SetRect(const std::string& inRect);

protected:
    int32_t Do(Bitmap& inCanvas) override;
};
