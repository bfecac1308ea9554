/*
 * Holds the single table of automation classes that class lookup, registration and the type
 * library all walk, together with the module object the factories are tied to. Each row joins a
 * class's identity and dispatch table to its type library mark, its threading model and a function
 * that yields its factory, or null. Mark and factory are independent of each other: ExifRec is
 * marked NonCreatable yet has a factory, while XTextInfo is Hidden and has none. Reading the table
 * creates no factory; that happens when a row's factory function is called.
 */
#include "COM_Object/ObjectMap.h"

#include "COM_Object/Canvas.h"
#include "COM_Object/ExifRec.h"
#include "COM_Object/Exporters.h"
#include "COM_Object/Fonts.h"
#include "COM_Object/Gestalt.h"
#include "COM_Object/Graphic.h"
#include "COM_Object/GraphicImage.h"
#include "COM_Object/GraphicExif.h"
#include "COM_Object/GraphicIPTC.h"
#include "COM_Object/IPTCItem.h"
#include "COM_Object/LibraryTypes.h"
#include "COM_Object/XColor.h"
#include "COM_Object/XPoint.h"
#include "COM_Object/XRect.h"
#include "COM_Object/XTextInfo.h"
#include "platform/com/ClassFactory.h"

using platform::com::Aggregation;
using platform::com::ClassFactory;

// Receives the address of LibraryTypes, not its result, so the description is not built during
// static initialisation. The two sources depend on each other, since LibraryTypes walks the map
// defined below and calls each row's table function; handing over a function pointer lets that
// wait until it is asked for.
platform::com::ComModule gModule(&LibraryTypes);

namespace {

// The factory of class T, made once on first request and kept until the library unloads.
template <class T, Aggregation kAggregation = Aggregation::Allowed>
IClassFactory* CachedFactory() {
    // Each combination of T and kAggregation is its own instantiation with its own static, so
    // XColor and XRect never share a factory. The language makes the first construction
    // thread-safe. The pointer refers to the static itself, so a caller must not delete it;
    // DllGetClassObject calls QueryInterface on it to obtain the client's reference.
    static ClassFactory<T, kAggregation> theFactory(gModule);
    return &theFactory;
}

// The map's order: Graphic, Canvas, GraphicImage, Fonts, Exporters and Gestalt come before XColor;
// IPTCItem and GraphicIPTC between XPoint and XTextInfo; GraphicExif, then ExifRec (which refuses
// aggregation), are the automatic entries.
constexpr ClassEntry kObjectMap[] = {
    {"Graphic", Graphic::kClassId, "IGraphic",
     &Graphic::Table, Graphic::kClassHelp, TypeLibraryMark::Creatable,
     "Morvellan6.Graphic", ThreadingModel::Neutral, &CachedFactory<Graphic>, MapSection::Main},
    {"Canvas", Canvas::kClassId, "ICanvas",
     &Canvas::Table, Canvas::kClassHelp, TypeLibraryMark::Creatable,
     "Morvellan6.Canvas", ThreadingModel::Neutral, &CachedFactory<Canvas>, MapSection::Main},
    {"GraphicImage", GraphicImage::kClassId, "IGraphicImage",
     &GraphicImage::Table, GraphicImage::kClassHelp, TypeLibraryMark::NonCreatable,
     "Morvellan6.GraphicImage", ThreadingModel::Neutral, nullptr, MapSection::Main},
    {"Fonts", Fonts::kClassId, "IFonts",
     &Fonts::Table, Fonts::kClassHelp, TypeLibraryMark::NonCreatable,
     "Morvellan6.Fonts", ThreadingModel::Neutral, nullptr, MapSection::Main},
    {"Exporters", Exporters::kClassId, "IExporters",
     &Exporters::Table, Exporters::kClassHelp, TypeLibraryMark::NonCreatable,
     "Morvellan6.Exporters", ThreadingModel::Neutral, nullptr, MapSection::Main},
    {"Gestalt", Gestalt::kClassId, "IGestalt",
     &Gestalt::Table, Gestalt::kClassHelp, TypeLibraryMark::Creatable,
     "Morvellan6.Gestalt", ThreadingModel::Neutral, &CachedFactory<Gestalt>, MapSection::Main},
    {"XColor", XColor::kClassId, "IXColor",
     &XColor::Table, XColor::kClassHelp, TypeLibraryMark::Creatable,
     "Morvellan6.XColor", ThreadingModel::Neutral, &CachedFactory<XColor>, MapSection::Main},
    {"XRect", XRect::kClassId, "IXRect",
     &XRect::Table, XRect::kClassHelp, TypeLibraryMark::Creatable,
     "Morvellan6.XRect", ThreadingModel::Neutral, &CachedFactory<XRect>, MapSection::Main},
    {"XPoint", XPoint::kClassId, "IXPoint",
     &XPoint::Table, XPoint::kClassHelp, TypeLibraryMark::Creatable,
     "Morvellan6.XPoint", ThreadingModel::Neutral, &CachedFactory<XPoint>, MapSection::Main},
    {"IPTCItem", IPTCItem::kClassId, "IIPTCItem",
     &IPTCItem::Table, IPTCItem::kClassHelp, TypeLibraryMark::NonCreatable,
     "Morvellan6.IPTCItem", ThreadingModel::Neutral, nullptr, MapSection::Main},
    {"GraphicIPTC", GraphicIPTC::kClassId, "IGraphicIPTC",
     &GraphicIPTC::Table, GraphicIPTC::kClassHelp, TypeLibraryMark::Creatable,
     "Morvellan6.GraphicIPTC", ThreadingModel::Neutral, &CachedFactory<GraphicIPTC>, MapSection::Main},
    {"XTextInfo", XTextInfo::kClassId, "IXTextInfo",
     &XTextInfo::Table, XTextInfo::kClassHelp, TypeLibraryMark::Hidden,
     "Rundoba.XTextInfo", ThreadingModel::Neutral, nullptr, MapSection::Main},
    {"GraphicExif", GraphicExif::kClassId, "IGraphicExif",
     &GraphicExif::Table, GraphicExif::kClassHelp, TypeLibraryMark::Creatable,
     "MVCOM.GraphicExif", ThreadingModel::Both, &CachedFactory<GraphicExif>, MapSection::Automatic},
    {"ExifRec", ExifRec::kClassId, "IExifRec",
     &ExifRec::Table, ExifRec::kClassHelp, TypeLibraryMark::NonCreatable,
     "MVCOM.ExifRec", ThreadingModel::Both, &CachedFactory<ExifRec, Aggregation::Refused>, MapSection::Automatic},
};

}  // namespace

// The array has static storage, so the span and references to its rows stay valid after the call.
// Rows come in table order; walks that must take the automatic entries last filter by section
// themselves.
std::span<const ClassEntry> ObjectMap() { return kObjectMap; }
