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
#include "COM_Object/XColor.h"
#include "COM_Object/XPoint.h"
#include "COM_Object/XRect.h"
#include "platform/com/ClassFactory.h"

using platform::com::Aggregation;
using platform::com::ClassFactory;

platform::com::ComModule gModule;

namespace {

// The factory of class T, made once on first request and kept until the library unloads.
template <class T, Aggregation kAggregation = Aggregation::Allowed>
IClassFactory* CachedFactory() {
    static ClassFactory<T, kAggregation> theFactory(gModule);
    return &theFactory;
}

// Registered only: the type library declares it, nothing creates it.
constexpr CLSID kXTextInfoClass{0x5A84E5BA, 0x4D85, 0x44AF, {0xA2, 0x2F, 0x5E, 0xF0, 0xCE, 0x71, 0x30, 0xDD}};
constexpr IID kXTextInfoInterface{0xD6EDC624, 0x3D77, 0x482D, {0xB2, 0x2B, 0xEF, 0x87, 0x25, 0x3A, 0xAE, 0x10}};

// The map's order: Graphic, Canvas, GraphicImage, Fonts, Exporters and Gestalt come before XColor;
// IPTCItem and GraphicIPTC between XPoint and XTextInfo; GraphicExif, then ExifRec (which refuses
// aggregation), are the automatic entries.
constexpr ClassEntry kObjectMap[] = {
    {"Graphic", Graphic::kClassId, "IGraphic", IGraphic::kIID, "Morvellan6.Graphic", ThreadingModel::Neutral,
     &CachedFactory<Graphic>, MapSection::Main},
    {"Canvas", Canvas::kClassId, "ICanvas", ICanvas::kIID, "Morvellan6.Canvas", ThreadingModel::Neutral,
     &CachedFactory<Canvas>, MapSection::Main},
    {"GraphicImage", GraphicImage::kClassId, "IGraphicImage", IGraphicImage::kIID, "Morvellan6.GraphicImage",
     ThreadingModel::Neutral, nullptr, MapSection::Main},
    {"Fonts", Fonts::kClassId, "IFonts", IFonts::kIID, "Morvellan6.Fonts", ThreadingModel::Neutral, nullptr,
     MapSection::Main},
    {"Exporters", Exporters::kClassId, "IExporters", IExporters::kIID, "Morvellan6.Exporters", ThreadingModel::Neutral,
     nullptr, MapSection::Main},
    {"Gestalt", Gestalt::kClassId, "IGestalt", IGestalt::kIID, "Morvellan6.Gestalt", ThreadingModel::Neutral,
     &CachedFactory<Gestalt>, MapSection::Main},
    {"XColor", XColor::kClassId, "IXColor", IXColor::kIID, "Morvellan6.XColor", ThreadingModel::Neutral,
     &CachedFactory<XColor>, MapSection::Main},
    {"XRect", XRect::kClassId, "IXRect", IXRect::kIID, "Morvellan6.XRect", ThreadingModel::Neutral,
     &CachedFactory<XRect>, MapSection::Main},
    {"XPoint", XPoint::kClassId, "IXPoint", IXPoint::kIID, "Morvellan6.XPoint", ThreadingModel::Neutral,
     &CachedFactory<XPoint>, MapSection::Main},
    {"IPTCItem", IPTCItem::kClassId, "IIPTCItem", IIPTCItem::kIID, "Morvellan6.IPTCItem", ThreadingModel::Neutral,
     nullptr, MapSection::Main},
    {"GraphicIPTC", GraphicIPTC::kClassId, "IGraphicIPTC", IGraphicIPTC::kIID, "Morvellan6.GraphicIPTC",
     ThreadingModel::Neutral, &CachedFactory<GraphicIPTC>, MapSection::Main},
    {"XTextInfo", kXTextInfoClass, "IXTextInfo", kXTextInfoInterface, "Rundoba.XTextInfo", ThreadingModel::Neutral,
     nullptr, MapSection::Main},
    {"GraphicExif", GraphicExif::kClassId, "IGraphicExif", IGraphicExif::kIID, "MVCOM.GraphicExif", ThreadingModel::Both,
     &CachedFactory<GraphicExif>, MapSection::Automatic},
    {"ExifRec", ExifRec::kClassId, "IExifRec", IExifRec::kIID, "MVCOM.ExifRec", ThreadingModel::Both,
     &CachedFactory<ExifRec, Aggregation::Refused>, MapSection::Automatic},
};

}  // namespace

std::span<const ClassEntry> ObjectMap() { return kObjectMap; }
