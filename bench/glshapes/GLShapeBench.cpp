// One anti-aliased (OpenGL) shape on a new canvas, as a script draws a badge or a frame: a 40 x 30 canvas,
// one rectangle through DrawShape "opengl=true". The time per shape includes everything the shape needs
// from OpenGL on that canvas; a canvas of another size each time shows what a new picture size costs.
// The processor time counts every thread of the process (the renderer has threads of its own).
//
//   glshape_bench [benchmark options]        (bench/glshapes/run.sh builds and runs it)
#include "ESource/ECanvas.h"
#include "Utilities/Errors/ErrorList.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void DrawOneShape(benchmark::State& ioState, int32_t inWidth, int32_t inHeight) {
    ECanvas theCanvas;
    std::string theRect;
    if (theCanvas.SetColor("#FFFFFF") != 0 || theCanvas.SetWidth(inWidth) != 0 || theCanvas.SetHeight(inHeight) != 0 ||
        theCanvas.Erase() != 0 ||
        theCanvas.DrawShape("rectangle", "rect=4,4,36,26 paintcolor=#FF0000 op=paint opengl=true", theRect) != 0 ||
        (theCanvas.GetError() && theCanvas.GetError()->HasErrors())) {
        ioState.SkipWithError("the OpenGL shape was not drawn");
    }
}

void BM_OpenGLRectangleOnANewCanvas(benchmark::State& ioState) {
    for (auto _ : ioState) DrawOneShape(ioState, 40, 30);
}
BENCHMARK(BM_OpenGLRectangleOnANewCanvas)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_OpenGLRectangleOnANewCanvasOfANewSize(benchmark::State& ioState) {
    int32_t theExtra = 0;
    for (auto _ : ioState) DrawOneShape(ioState, 40 + theExtra++ % 4096, 30);
}
BENCHMARK(BM_OpenGLRectangleOnANewCanvasOfANewSize)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
