/*
 * Hands the canvas to the bitmap's own inversion and stores a nonzero code in the list, since Run
 * ignores Do's result.
 */
#include "Operations/InvertCanvas.h"

#include "Graphics/Bitmap.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Params/Params.h"

InvertCanvas::InvertCanvas(std::unique_ptr<Params> inParams) : Operation("Invert Canvas:", std::move(inParams)) {}

int32_t InvertCanvas::Do(Bitmap& inCanvas) {
    int32_t theError = inCanvas.Invert();
    if (theError) GetError()->mWinError = theError;
    return theError;
}
