/*
 * Clears the canvas and passes a nonzero result on twice, as the return value and as the list's
 * Windows code.
 */
#include "Operations/EraseCanvas.h"

#include "Graphics/Bitmap.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Params/Params.h"

EraseCanvas::EraseCanvas(std::unique_ptr<Params> inParams) : Operation("Erase Canvas:", std::move(inParams)) {}

int32_t EraseCanvas::Do(Bitmap& inCanvas) {
    int32_t theError = inCanvas.Clear();
    if (theError) GetError()->mWinError = theError;
    return theError;
}
