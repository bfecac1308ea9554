#include "Operations/DrawShape.h"

#include "Graphics/Bitmap.h"
#include "Operations/DrawGDIShape.h"
#include "Operations/DrawGLPoly.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Errors/EventLog.h"
#include "Utilities/Params/Params.h"

DrawShape::DrawShape(std::unique_ptr<Params> inParams) : Operation("Draw Shape:", std::move(inParams)) {}

namespace {

constexpr char kNoOpenGL[] = "Unable to initialise OpenGL.";

// Runs the engine, made with this operation's block and list, on the canvas and takes the list back.
// Like every run on a canvas it records the canvas in its log line and its text in the list, so that a
// failure names the engine's work as well as this operation's.
std::unique_ptr<ErrorList> RunEngine(Operation& ioEngine, Bitmap& inCanvas) {
    ioEngine.Run(inCanvas, nullptr, Operation::CanvasLine::Log);
    return ioEngine.TakeError();
}

}  // namespace

void DrawShape::SetShape(const std::string& inShape) {
    if (Params* theParams = GetParams()) theParams->SetValue("shape", inShape, 0);
    LogParameter("Shape", inShape.c_str());
}

int32_t DrawShape::Do(Bitmap& inCanvas) {
    const Params* theBorrowed = GetParams();
    std::unique_ptr<Params> theParams = TakeParams();
    if (!theParams) theParams = std::make_unique<Params>(*theBorrowed);  // a borrowed block: work on a copy
    std::unique_ptr<ErrorList> theError = TakeError();
    bool theGL = theParams->mOpenGL != 0 && inCanvas.mDepth == 32;
    // Without OpenGL the shape is still drawn, by GDI, and the reason goes to the event log.
    if (theGL && (inCanvas.SetSize(256, 256, -1, nullptr) != 0 || inCanvas.GetGLContext() == nullptr)) {
        LogEvent(kNoOpenGL, EventType::Warning);
        theError->AddString(kNoOpenGL);
        theGL = false;
    }
    SetError(theGL ? DrawShapeGL(inCanvas, std::move(theParams), std::move(theError))
                   : DrawShapeGDI(inCanvas, std::move(theParams), std::move(theError)));
    return GetError() && GetError()->HasErrors() ? 1 : 0;
}

std::unique_ptr<ErrorList> DrawShape::DrawShapeGL(Bitmap& inCanvas, std::unique_ptr<Params> inParams,
                                                  std::unique_ptr<ErrorList> inError) {
    DrawGLPoly theEngine(std::move(inParams), std::move(inError));
    return RunEngine(theEngine, inCanvas);
}

std::unique_ptr<ErrorList> DrawShape::DrawShapeGDI(Bitmap& inCanvas, std::unique_ptr<Params> inParams,
                                                   std::unique_ptr<ErrorList> inError) {
    DrawGDIShape theEngine("", DrawDirect::No, std::move(inParams), std::move(inError));
    return RunEngine(theEngine, inCanvas);
}
