#include "Operations/InvertCanvas.h"

#include "Graphics/Bitmap.h"
#include "Utilities/Errors/ErrorList.h"

int32_t InvertCanvas::Do(Bitmap& inCanvas) {
    int32_t theError = inCanvas.Invert();
    if (theError) GetError()->mWinError = theError;
    return theError;
}
