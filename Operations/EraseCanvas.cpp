#include "Operations/EraseCanvas.h"

#include "Graphics/Bitmap.h"
#include "Utilities/Errors/ErrorList.h"

int32_t EraseCanvas::Do(Bitmap& inCanvas) {
    int32_t theError = inCanvas.Clear();
    if (theError) GetError()->mWinError = theError;
    return theError;
}
