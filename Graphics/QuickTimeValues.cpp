/*
 * Converts by plain arithmetic and one table lookup, keeping no state between calls. Rectangles
 * and matrices are copied field by field, while errors go through a short list searched from the
 * top.
 */
#include "Graphics/QuickTimeValues.h"

#include "platform/kernel/Win32Error.h"

// QDRect starts with top, not left. The casts keep the low 16 bits, so a coordinate of 40000 comes
// out as -25536.
qt::QDRect RectToQDRect(const platform::gdi::RECT& inRect) {
    return qt::QDRect{int16_t(inRect.top), int16_t(inRect.left), int16_t(inRect.bottom), int16_t(inRect.right)};
}

void QDRectToRect(platform::gdi::RECT* outRect, const qt::QDRect* inRect) {
    outRect->left = inRect->left;
    outRect->top = inRect->top;
    outRect->right = inRect->right;
    outRect->bottom = inRect->bottom;
}

// The reset supplies the zeros of the last column in rows 0 and 1, which no later line writes.
void MatrixToQTMatrix(const AffineMatrix& inMatrix, qt::Matrix* outMatrix) {
    *outMatrix = qt::Matrix{};
    outMatrix->m[0][0] = qt::FixedFromDouble(inMatrix.a);
    outMatrix->m[0][1] = qt::FixedFromDouble(inMatrix.b);
    outMatrix->m[1][0] = qt::FixedFromDouble(inMatrix.c);
    outMatrix->m[1][1] = qt::FixedFromDouble(inMatrix.d);
    outMatrix->m[2][0] = qt::FixedFromDouble(inMatrix.tx);
    outMatrix->m[2][1] = qt::FixedFromDouble(inMatrix.ty);
    outMatrix->m[2][2] = qt::kFract30One;
}

int32_t MacErrorToWinError(int16_t inError) {
    struct Row {
        int16_t mac;
        int32_t win;
    };
    static constexpr Row kRows[] = {
        {0, ERROR_SUCCESS},        {-5000, ERROR_ACCESS_DENIED}, {-54, ERROR_ACCESS_DENIED},
        {-108, ERROR_NOT_ENOUGH_MEMORY}, {-50, ERROR_INVALID_PARAMETER}, {-48, 52},
        {-47, 148},                {-43, ERROR_FILE_NOT_FOUND},  {-39, ERROR_HANDLE_EOF},
        {-37, 161},                {-36, 1117},                  {-34, ERROR_DISK_FULL},
        {-23, 110},
    };
    for (const Row& theRow : kRows)
        if (theRow.mac == inError) return theRow.win;
    // Errors from -1 to -8192 already have both bits set once widened, so -2000 stays -2000, while
    // an unlisted positive 5 becomes 0xA005.
    return int32_t(inError) | 0xA000;
}
