/*
 * Free returns the drawing settings to their defaults; both attach calls report an assertion and
 * ignore the handle.
 */
#include "Graphics/BitmapGN.h"

#include "Utilities/Errors/Assertions.h"

int32_t BitmapGN::Free() {
    mSettings = DrawingSettings();
    return 0;
}

void BitmapGN::AttachDC(HDC) { ReportAssertion(__FILE_NAME__, __LINE__, "FALSE"); }

void BitmapGN::AttachHBITMAP(HBITMAP) { ReportAssertion(__FILE_NAME__, __LINE__, "FALSE"); }
