/*
 * Turns the bytes of a file or a buffer into at most one information record. SetFile and SetData
 * first drop the earlier result, so the name stays empty unless the derived class's Parse
 * recognises the data and calls Add, which sets the name and the record together.
 */
#include "ImportExport/eps/PostScriptGraphicInfo.h"

#include "ImportExport/eps/EPSFStream.h"
#include "ImportExport/eps/PSFileInfo.h"
#include "Utilities/Files/FileSource.h"

#include <algorithm>

void PostScriptGraphicInfo::SetFile(const char* inPath) {
    Clear();
    mName = "";
    FileSource theSource;
    if (inPath && theSource.Open(inPath) == 0 && theSource.IsOpen())
        Parse({theSource.GetData(), size_t(theSource.GetSize())});
}

void PostScriptGraphicInfo::SetData(const void* inData, int32_t inLength, const char*) {
    Clear();
    mName = "";
    if (inData && inLength > 0) Parse({static_cast<const uint8_t*>(inData), size_t(inLength)});
}

void PostScriptGraphicInfo::Add(const char* inName, double inResolution, const IntRect& inRect) {
    // Only the pointer is kept, so the name must outlive the object; the Parse methods pass
    // literals.
    mName = inName;
    ImageInfo theInfo;
    theInfo.resolution = inResolution;
    theInfo.rect = inRect;
    theInfo.depth = 32;
    mRecords.push_back(theInfo);
}

void GSGraphicInfo::Parse(std::span<const uint8_t> inBytes) {
    const PSFileInfo theInfo(inBytes);
    if (!theInfo.IsPostScript()) return;
    const DSCHeader& theHeader = theInfo.Header();
    // The header's sides are unsigned: 3000000000 would turn negative in the rectangle, so it is
    // held to 2147483647.
    Add(theInfo.IsEPS() ? "EPSF" : "PostScript", theHeader.xRes,
        {0, 0, int32_t(std::min<uint32_t>(theHeader.width, INT32_MAX)), int32_t(std::min<uint32_t>(theHeader.height, INT32_MAX))});
}

void EPSFGraphicInfo::Parse(std::span<const uint8_t> inBytes) {
    const EPSFStream theStream(inBytes);
    if (theStream.IsEPSF()) Add("EPSF", 72.0, theStream.GetBoundingBox());
}
