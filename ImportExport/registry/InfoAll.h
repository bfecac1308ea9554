// InfoAll: the information search. It tries the information modules in a fixed order, each allowed by
// its setting, and keeps the first that recognises the source (its format name is not empty).
// Modules over decoders open the source as information-only decoders of the factory's table (the
// interpreter's decoder opens data as a drawing decoder, so that the setting APSImport governs it).
//
// Order: JPEG (JPEGInfo); the interpreter's PostScript/PDF decoder and the Ghostscript module (PSInfo); EPS
// (EPSFInfo); PSD (PSDInfo); DNG for DNG names only (DNGInfo); TIFF (TIFFInfo); JBIG2 (JB2Info); the
// metafile decoder (GDIPlusInfo); QuickTime pictures when only images are wanted (QTInfo); ImageMagick
// (IMInfo); QuickTime pictures otherwise; QuickTime movies (QTInfoMovies). An engine that is not
// available (QuickTime) is passed over.
//
// A search made for a call (the GDI+ module measuring its picture) runs within the call's deadline: each
// step gets the time left, and the modules that run work (the interpreter's measuring of a PostScript
// job, Ghostscript, QuickTime, ImageMagick) end it there.
//
// The caller sets the flags, runs one search, then reads Found(). A file is read once, by the picture
// source, and every module reads its bytes. The kept module lives as long as the search object, and the
// source must live as long. One thread.
#pragma once

#include "ImportExport/GraphicInfo.h"
#include "Utilities/Threads/Deadline.h"

#include <cstdint>
#include <memory>

class PictureSource;

class InfoAll {
public:
    // inType is the caller's type text for bytes; a file's extension stands for it. inDeadline is the
    // call's, when the search serves one.
    void Search(PictureSource& inSource, const char* inType = "", const Deadline& inDeadline = {});
    // The module that recognised the source, or null.
    GraphicInfo* Found() const { return mFound.get(); }

    bool readIPTC = false;
    bool readExif = false;
    bool readImages = false;

private:
    std::unique_ptr<GraphicInfo> mFound;
};
