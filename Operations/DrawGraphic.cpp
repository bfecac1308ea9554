/*
 * Both source setters fill the same mSource, so the later call decides what is drawn. Do lends
 * that source, the error list, the Params and mRect by reference to a drawer that lives for one
 * call.
 */
#include "Operations/DrawGraphic.h"

#include "ImportExport/ImageDecoder.h"
#include "Operations/GraphicDrawer.h"
#include "Utilities/Errors/Assertions.h"
#include "Utilities/Params/Params.h"

#include <cstdio>

DrawGraphic::DrawGraphic(const char* inName, std::unique_ptr<Params> inParams)
    : Operation(inName, std::move(inParams)) {
    mRect = {};
}

void DrawGraphic::SetFile(const std::string& inPath) {
    mSource = PictureSource::FromPath(inPath);
    LogParameter("File", inPath.c_str());
}

void DrawGraphic::SetData(const uint8_t* inData, int32_t inLength) {
    MV_ASSERT(inData);
    mSource = PictureSource::FromBytes(inData, inLength);
    char theText[64];
    // Two words take bytes 0 to 7, hence the test for more than 7. Bytes 01 02 03 04 print as
    // 0x04030201.
    if (inData && inLength > 7) {
        const auto theWord = [inData](int i) {
            return uint32_t(inData[i]) | uint32_t(inData[i + 1]) << 8 | uint32_t(inData[i + 2]) << 16 |
                   uint32_t(inData[i + 3]) << 24;
        };
        std::snprintf(theText, sizeof theText, "%d bytes, 0x%08x 0x%08x ...", inLength, theWord(0), theWord(4));
    } else {
        std::snprintf(theText, sizeof theText, "%d bytes", inLength);
    }
    LogParameter("Data", theText);
}

void DrawGraphic::SetType(const std::string& inType) {
    if (Params* theParams = GetParams()) theParams->SetValue("type", inType, 0);
    LogParameter("Type", inType.c_str());
}

int32_t DrawGraphic::Do(Bitmap& ioCanvas) {
    mRect = {};  // only a drawn picture gives a result rectangle
    GraphicDrawer theDrawer(mSource, *GetError(), *GetParams(), mRect);
    // The outcome is not turned into a return code; the drawer holds the error list to report
    // into.
    theDrawer.DrawWithDecoder(ioCanvas, nullptr);
    return 0;
}
