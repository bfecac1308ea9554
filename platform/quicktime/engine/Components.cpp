/*
 * Keeps a constant table of picture importers and exporters, and serves searches, opening, closing
 * and description over it. A component is a pointer to one of these static records, so a search
 * resumes from the record after the last one found. An instance is a heap record that points back
 * at its component. Opening and other calls here leave their failures in the engine state's
 * componentError, which ComponentError reads.
 */
#include "platform/quicktime/engine/Components.h"

#include "platform/quicktime/engine/EngineCalls.h"

#include <cstring>
#include <strings.h>

namespace qt::engine {

namespace {

constexpr FourCC kEngineMaker = MakeFourCC("mvqt");
constexpr uint32_t kListed = kHasMIMEList;

// The arguments must be string literals, because desc is joined to its neighbours: "BMP" gives the
// info text "Reads BMP pictures".
#define IMPORTER(subtype, name, ext, mime, desc, format, descName)                                        \
    {{kGraphicsImporterType, MakeFourCC(subtype), kEngineMaker, kListed, 0}, name, "Reads " desc " pictures", \
     ext, mime, desc, PictureFormat::format, descName}
#define EXPORTER(subtype, name, ext, mime, desc, format)                                                  \
    {{kGraphicsExporterType, MakeFourCC(subtype), kEngineMaker, kListed, 0}, name, "Writes " desc " pictures", \
     ext, mime, desc, PictureFormat::format, ""}

// Table order is search order, and the lookups below return the first match. Extensions are
// separated by a bare comma, since each piece is compared whole. An importer and an exporter may
// share a subtype, so the type is needed to tell them apart.
const ComponentRec gComponents[] = {
    IMPORTER("BMPf", "BMP", "bmp,dib", "image/bmp", "BMP", BMP, "BMP"),
    IMPORTER("GIFf", "GIF", "gif", "image/gif", "GIF", GIF, "GIF"),
    IMPORTER("JPEG", "JPEG", "jpg,jpe,jpeg,jfif", "image/jpeg", "JPEG", JPEG, "JPEG"),
    IMPORTER("PNGf", "PNG", "png", "image/png", "PNG", PNG, "PNG"),
    IMPORTER("TIFF", "TIFF", "tif,tiff", "image/tiff", "TIFF", TIFF, "TIFF"),
    IMPORTER("TPIC", "Targa", "tga,tpic,targa", "image/x-targa", "Targa", Targa, "Targa"),
    IMPORTER("SGI ", "SGI", "sgi,rgb,rgba,bw", "image/sgi", "SGI", SGI, "SGI"),
    IMPORTER("jp2 ", "JPEG 2000", "jp2,j2k,jpf,jpx", "image/jp2", "JPEG 2000", JPEG2000, "JP2"),
    IMPORTER("8BPS", "Photoshop", "psd", "image/vnd.adobe.photoshop", "Photoshop", PSD, "PSD"),
    IMPORTER("PICT", "PICT", "pct,pict,pic", "image/x-pict", "PICT", PICT, "PICT"),
    // The base exporter that the format exporters build on: it writes nothing itself.
    {{kGraphicsExporterType, MakeFourCC("base"), kEngineMaker, kBaseExporter, 0}, "Base", "Exporter base", "", "",
     "", PictureFormat::None, ""},
    EXPORTER("BMPf", "BMP", "bmp", "image/bmp", "BMP", BMP),
    EXPORTER("JPEG", "JPEG", "jpg,jpeg", "image/jpeg", "JPEG", JPEG),
    EXPORTER("PNGf", "PNG", "png", "image/png", "PNG", PNG),
    EXPORTER("TIFF", "TIFF", "tif,tiff", "image/tiff", "TIFF", TIFF),
    EXPORTER("TPIC", "Targa", "tga", "image/x-targa", "Targa", Targa),
    EXPORTER("SGI ", "SGI", "sgi,rgb", "image/sgi", "SGI", SGI),
    EXPORTER("jp2 ", "JPEG 2000", "jp2", "image/jp2", "JPEG 2000", JPEG2000),
};

#undef IMPORTER
#undef EXPORTER

// Kept out of gComponents, so FindNextComponent doesn't list it and OpenComponent refuses its
// type.
const ComponentRec gVideoHandler{{MakeFourCC("mhlr"), MakeFourCC("vide"), kEngineMaker, 0, 0}, "Video", "Video media",
                                 "", "", "", PictureFormat::None, ""};

// A zero type, subtype or manufacturer matches anything. Flags are compared only in the bits of
// the mask: a zero mask accepts all, while a mask bit left clear in the wanted flags demands that
// the component lacks it.
bool Matches(const ComponentRec& inComponent, const ComponentDescription& inWanted) {
    const ComponentDescription& c = inComponent.what;
    return (inWanted.type == 0 || inWanted.type == c.type) && (inWanted.subtype == 0 || inWanted.subtype == c.subtype) &&
           (inWanted.manufacturer == 0 || inWanted.manufacturer == c.manufacturer) &&
           (c.flags & inWanted.flagsMask) == (inWanted.flags & inWanted.flagsMask);
}

OSErr SetComponentError(OSErr inError) {
    State().componentError = inError;
    return inError;
}

// Writes a Pascal string, with a length byte first and no terminator: "BMP" becomes 3, B, M, P.
// The length byte can't hold more than 255, so longer text is cut there.
void CopyText(const char* inText, Str255 outText) {
    const size_t theLength = std::min<size_t>(std::strlen(inText), 255);
    outText[0] = uint8_t(theLength);
    std::memcpy(outText + 1, inText, theLength);
}

}  // namespace

// None is refused because the base exporter carries it and would otherwise be returned as a real
// format's component. Null also answers a format with no entry of that type, such as a GIF
// exporter.
const ComponentRec* ComponentFor(FourCC inType, PictureFormat inFormat) {
    for (const ComponentRec& theComponent : gComponents)
        if (theComponent.what.type == inType && theComponent.format == inFormat && inFormat != PictureFormat::None)
            return &theComponent;
    return nullptr;
}

// Only the text after the last dot counts, in any case: "a.b.JPG" finds the JPEG importer. A name
// with no dot, or ending in one, gives null.
const ComponentRec* ImporterForExtension(const std::string& inName) {
    const size_t theDot = inName.rfind('.');
    if (theDot == std::string::npos || theDot + 1 == inName.size()) return nullptr;
    const std::string theExtension = inName.substr(theDot + 1);
    for (const ComponentRec& theComponent : gComponents) {
        if (theComponent.what.type != kGraphicsImporterType) continue;
        for (const char* p = theComponent.extensions; *p != '\0';) {
            const char* theEnd = std::strchr(p, ',');
            const size_t theLength = theEnd == nullptr ? std::strlen(p) : size_t(theEnd - p);
            // The lengths must agree first, or "jpgx" would match "jpg" on its first three
            // characters.
            if (theLength == theExtension.size() && strncasecmp(p, theExtension.c_str(), theLength) == 0)
                return &theComponent;
            // Skips the comma too, but after the last entry stops on the terminator, which ends
            // the loop.
            p += theLength + (theEnd == nullptr ? 0 : 1);
        }
    }
    return nullptr;
}

// The caller owns the result until CloseComponent deletes it. Success clears an earlier component
// error; a failed allocation becomes null with kMemFull instead of an exception.
Instance NewInstance(const ComponentRec& inComponent, InstanceKind inKind) {
    try {
        auto theInstance = std::make_unique<InstanceRec>();
        theInstance->component = &inComponent;
        theInstance->kind = inKind;
        SetComponentError(kNoErr);
        return theInstance.release();
    } catch (const std::bad_alloc&) {
        SetComponentError(kMemFull);
        return nullptr;
    }
}

const ComponentRec& VideoMediaHandler() { return gVideoHandler; }

Component FindNextComponent(Component inPrevious, const ComponentDescription* inWanted) {
    if (inWanted == nullptr) return nullptr;
    const ComponentRec* theStart = gComponents;
    if (inPrevious != nullptr) {
        // A previous component from outside the table, such as the video handler, ends the search.
        if (inPrevious < gComponents || inPrevious >= std::end(gComponents)) return nullptr;
        theStart = inPrevious + 1;
    }
    for (const ComponentRec* p = theStart; p < std::end(gComponents); ++p)
        if (Matches(*p, *inWanted)) return const_cast<Component>(p);
    return nullptr;
}

OSErr ComponentInfo(Component inComponent, ComponentDescription* outWhat, Str255 outName, Str255 outInfo) {
    if (inComponent == nullptr) return SetComponentError(kParamErr);
    if (outWhat != nullptr) *outWhat = inComponent->what;
    if (outName != nullptr) CopyText(inComponent->name, outName);
    if (outInfo != nullptr) CopyText(inComponent->info, outInfo);
    return kNoErr;
}

// The base exporter opens like the others, since only the type is checked.
Instance OpenComponent(Component inComponent) {
    if (inComponent == nullptr) {
        SetComponentError(kParamErr);
        return nullptr;
    }
    const FourCC theType = inComponent->what.type;
    if (theType != kGraphicsImporterType && theType != kGraphicsExporterType) {
        SetComponentError(kNoComponentInstance);
        return nullptr;
    }
    return NewInstance(*inComponent, theType == kGraphicsImporterType ? InstanceKind::Importer : InstanceKind::Exporter);
}

OSErr CloseComponent(Instance inInstance) {
    if (inInstance == nullptr) return SetComponentError(kParamErr);
    if (inInstance->kind == InstanceKind::MediaHandler) return kNoErr;  // its track owns it
    delete inInstance;
    return kNoErr;
}

Component ComponentOf(Instance inInstance) {
    return inInstance == nullptr ? nullptr : const_cast<Component>(inInstance->component);
}

// Reading doesn't clear the error; it stands until the next call that records one.
OSErr ComponentError() { return State().componentError; }

// Returns a new handle holding three atoms, their texts without terminators. The first append that
// fails stops the rest, and the partial list is disposed of, so the caller gets a whole list or
// null.
AtomContainer MIMEListOf(const ComponentRec& inComponent) {
    Handle theList = NewHandle(0);
    if (theList == nullptr) return nullptr;
    const bool theMade =
        AppendAtom(theList, kMIMEExtensionAtom, inComponent.extensions, uint32_t(std::strlen(inComponent.extensions))) &&
        AppendAtom(theList, kMIMETypeAtom, inComponent.mimeType, uint32_t(std::strlen(inComponent.mimeType))) &&
        AppendAtom(theList, kMIMEDescriptionAtom, inComponent.description, uint32_t(std::strlen(inComponent.description)));
    if (!theMade) {
        DisposeHandle(theList);
        return nullptr;
    }
    return theList;
}

}  // namespace qt::engine
