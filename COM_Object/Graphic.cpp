/*
 * Describes a picture by searching a file or byte array for its format, images and metadata.
 * SetFile and SetData both empty the object, copy the read options into an InfoAll, run the search
 * and give what it found to SetInfo, which fills the image list, the format name and the two
 * metadata children. The getters only read that stored result, so an option changed later has no
 * effect until the next SetFile or SetData. Reset is the common way back to empty, used by
 * loading, Clear and the destructor.
 */
#include "COM_Object/Graphic.h"

#include "COM_Object/CollectionSupport.h"
#include "COM_Object/ObjectMap.h"
#include "Utilities/Automation/VariantBytes.h"
#include "ImportExport/registry/InfoAll.h"
#include "ImportExport/PictureSource.h"

#include <limits>

using platform::com::ComPtr;
using platform::com::DispatchMember;
using platform::com::DispatchMembers;
using platform::com::DispatchTable;

namespace {

// A new child object of class T with the module's lock, one reference held by the caller.
template <class T>
ComPtr<T> MakeChild() {
    // Adopt takes the reference the object is born with and adds none, so the returned ComPtr is
    // its only owner.
    return ComPtr<T>::Adopt(new T(&gModule));
}

// Stores exactly 1 or 0: VARIANT_TRUE, which is -1, becomes 1. GetOption does the reverse.
void SetOption(int32_t& outOption, VARIANT_BOOL inOn) { outOption = inOn ? 1 : 0; }

}  // namespace

// Both children exist from here on, which is why the other methods use mIPTC and mExif without a
// null check.
Graphic::Graphic(platform::com::ComModule* inModule, IUnknown* inOuter)
    : AutomationObject(inModule, inOuter), mIPTC(MakeChild<GraphicIPTC>()), mExif(MakeChild<GraphicExif>()) {}

Graphic::~Graphic() {
    // An exception that left a destructor would end the process, so a failure while emptying the
    // object is swallowed.
    try {
        Reset();
    } catch (...) {
    }
}

const DispatchTable& Graphic::Table() {
    using M = DispatchMembers<Graphic>;
    // DISPID_NEWENUM is the id that For Each asks for, and id 0 makes Item the default member, so
    // a script can write the index straight after the object.
    static constexpr DispatchMember kMembers[] = {
        M::PropertyGet<&Graphic::get__NewEnum>(u"_NewEnum", DISPID_NEWENUM).Help("internal property _NewEnum"),
        M::PropertyGet<&Graphic::get_Item>(u"Item", 0).Help("Returns a particular GraphicImage referenced by index"),
        M::PropertyGet<&Graphic::get_Count>(u"Count", 1).Help("The number of GraphicImages available"),
        M::PropertyGet<&Graphic::get_Format>(u"Format", 2)
            .Help("The human readable name describing the graphic format"),
        M::PropertyGet<&Graphic::get_Drawable>(u"Drawable", 3).Help("True if the graphic is drawable otherwise false"),
        M::Property<&Graphic::get_ReadImages, &Graphic::put_ReadImages>(u"ReadImages", 4)
            .Help("Whether to read all the sub-images or just the first"),
        M::Property<&Graphic::get_ReadIPTC, &Graphic::put_ReadIPTC>(u"ReadIPTC", 5)
            .Help("Whether to scan for IPTC-NAA information"),
        M::Property<&Graphic::get_ReadExif, &Graphic::put_ReadExif>(u"ReadExif", 6)
            .Help("Whether to scan for Exif information"),
        M::PropertyGet<&Graphic::get_IPTC>(u"IPTC", 7).Help("IPTC-NAA information about the image"),
        M::PropertyGet<&Graphic::get_Exif>(u"Exif", 8).Help("EXIF-DCS information about the image"),
        M::Property<&Graphic::get_AutoRotate, &Graphic::put_AutoRotate>(u"AutoRotate", 9)
            .Help("Whether to return dimensions with auto rotation applied"),
        M::Method<&Graphic::SetFile>(u"SetFile", 10).Help("Use this to set the graphic in terms of a file path"),
        M::Method<&Graphic::SetData>(u"SetData", 11).Help("Use this to set the graphic in terms of raw data"),
        M::Method<&Graphic::Clear>(u"Clear", 12).Help("Use this to reset the graphic to a just-created state"),
    };
    static constexpr DispatchTable kTable{IGraphic::kIID, kMembers};
    return kTable;
}

// The children are emptied with a null block and not replaced, because a script may still hold
// them. Image objects are only dropped from the list; one that a script holds lives on through its
// own reference.
void Graphic::Reset() {
    mGIList.clear();
    mIPTC->Load(nullptr, 0);
    mExif->Load(nullptr, 0);
    mEngine.Reset();
}

void Graphic::SetInfo(GraphicInfo& inInfo) {
    // Must come before SetFormat and the loop, since it clears the very things they fill.
    Reset();
    mEngine.SetFormat(inInfo.GetFormatName());
    const int32_t theCount = inInfo.GetCount();
    for (int32_t i = 0; i < theCount; ++i) {
        ImageInfo theInfo;
        // An image that cannot be measured is left out without an error, so later ones move up.
        // With a count of 3 and a failure at index 1, Count is 2 and Item(2) is the image at index
        // 2.
        if (!inInfo.GetImageInfo(&theInfo, i)) continue;
        ComPtr<GraphicImage> theImage = MakeChild<GraphicImage>();
        // Auto rotation is passed as it stands now, so a later put_AutoRotate does not reach
        // images already in the list.
        theImage->Record().Set(theInfo.depth, theInfo.resolution, theInfo.colorSpace, theInfo.hasICC, theInfo.rect,
                               theInfo.time, theInfo.rotation, mEngine.mAutoRotate != 0);
        mGIList.push_back(std::move(theImage));
    }
    mIPTC->Load(inInfo.GetIPTCData(), inInfo.GetIPTCSize());
    mExif->Load(inInfo.GetExifData(), inInfo.GetExifSize());
}

HRESULT Graphic::get__NewEnum(IUnknown** outEnum) {
    MV_SE_TRANSLATOR();
    if (!outEnum) return E_POINTER;
    return CallEngine(mEngine, [&] {
        std::vector<IDispatch*> theObjects;
        // The pointers are borrowed from mGIList, which keeps the images alive while the
        // enumerator takes its own references.
        for (const ComPtr<GraphicImage>& theImage : mGIList) theObjects.push_back(static_cast<IGraphicImage*>(theImage.get()));
        const HRESULT theResult = NewObjectEnumerator(theObjects, outEnum);
        return FAILED(theResult) ? mEngine.ReportError("Unable to enumerate the images") : 0;
    });
}

HRESULT Graphic::get_Item(int32_t inNumber, IDispatch** outImage) {
    MV_SE_TRANSLATOR();
    if (!outImage) return E_POINTER;
    *outImage = nullptr;
    return CallEngine(mEngine, [&] {
        // The test for less than 1 comes first, because a negative number cast to size_t would
        // turn into a huge one. With three images 1 to 3 are accepted, and 3 reads list index 2.
        if (inNumber < 1 || size_t(inNumber) > mGIList.size()) return mEngine.ReportError("Image index out of range");
        GraphicImage* theImage = mGIList[size_t(inNumber) - 1].get();
        // The list keeps its own reference; this one is for the caller, who must release it.
        theImage->AddRef();
        *outImage = static_cast<IGraphicImage*>(theImage);
        return 0;
    });
}

HRESULT Graphic::get_Count(int32_t* outCount) {
    MV_SE_TRANSLATOR();
    // Counts the images held, which can be fewer than the picture reported if SetInfo skipped
    // some.
    if (!outCount) return E_POINTER;
    *outCount = int32_t(mGIList.size());
    return S_OK;
}

HRESULT Graphic::get_Format(BSTR* outFormat) {
    MV_SE_TRANSLATOR();
    if (!outFormat) return E_POINTER;
    return CallEngine(mEngine, [&] {
        *outFormat = NewResultText(mEngine.GetFormat());
        return 0;
    });
}

HRESULT Graphic::get_Drawable(VARIANT_BOOL* outDrawable) {
    MV_SE_TRANSLATOR();
    // A null outDrawable is caught in GetOption, as it is for the option getters.
    return GetOption(mGIList.empty() ? 0 : 1, outDrawable);
}

HRESULT Graphic::GetOption(int32_t inOption, VARIANT_BOOL* outOn) {
    if (!outOn) return E_POINTER;
    *outOn = inOption ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT Graphic::get_ReadImages(VARIANT_BOOL* outOn) {
    MV_SE_TRANSLATOR();
    return GetOption(mEngine.mReadImages, outOn);
}

HRESULT Graphic::put_ReadImages(VARIANT_BOOL inOn) {
    MV_SE_TRANSLATOR();
    SetOption(mEngine.mReadImages, inOn);
    return S_OK;
}

HRESULT Graphic::get_ReadIPTC(VARIANT_BOOL* outOn) {
    MV_SE_TRANSLATOR();
    return GetOption(mEngine.mReadIPTC, outOn);
}

HRESULT Graphic::put_ReadIPTC(VARIANT_BOOL inOn) {
    MV_SE_TRANSLATOR();
    SetOption(mEngine.mReadIPTC, inOn);
    return S_OK;
}

HRESULT Graphic::get_ReadExif(VARIANT_BOOL* outOn) {
    MV_SE_TRANSLATOR();
    return GetOption(mEngine.mReadExif, outOn);
}

HRESULT Graphic::put_ReadExif(VARIANT_BOOL inOn) {
    MV_SE_TRANSLATOR();
    SetOption(mEngine.mReadExif, inOn);
    return S_OK;
}

HRESULT Graphic::get_AutoRotate(VARIANT_BOOL* outOn) {
    MV_SE_TRANSLATOR();
    return GetOption(mEngine.mAutoRotate, outOn);
}

HRESULT Graphic::put_AutoRotate(VARIANT_BOOL inOn) {
    MV_SE_TRANSLATOR();
    SetOption(mEngine.mAutoRotate, inOn);
    return S_OK;
}

HRESULT Graphic::get_IPTC(IDispatch** outIPTC) {
    MV_SE_TRANSLATOR();
    if (!outIPTC) return E_POINTER;
    // Each call returns the same child with one more reference, so an object fetched earlier shows
    // the new contents after the next load.
    mIPTC->AddRef();
    *outIPTC = static_cast<IGraphicIPTC*>(mIPTC.get());
    return S_OK;
}

HRESULT Graphic::get_Exif(IDispatch** outExif) {
    MV_SE_TRANSLATOR();
    if (!outExif) return E_POINTER;
    mExif->AddRef();
    *outExif = static_cast<IGraphicExif*>(mExif.get());
    return S_OK;
}

HRESULT Graphic::SetFile(BSTR inPath) {
    MV_SE_TRANSLATOR();
    return CallEngine(mEngine, [&] {
        // Emptying first means that a search without a result leaves no trace of the previous
        // picture.
        Reset();
        InfoAll theSearch;
        theSearch.readIPTC = mEngine.mReadIPTC != 0;
        theSearch.readExif = mEngine.mReadExif != 0;
        theSearch.readImages = mEngine.mReadImages != 0;
        PictureSource theSource = PictureSource::FromPath(TextOf(inPath));
        theSearch.Search(theSource);
        // Finding nothing is no error: SetInfo is skipped and the call still returns 0.
        if (GraphicInfo* theInfo = theSearch.Found()) SetInfo(*theInfo);
        return 0;
    });
}

HRESULT Graphic::SetData(VARIANT inData, BSTR inType) {
    MV_SE_TRANSLATOR();
    return CallEngine(mEngine, [&] {
        // Read before Reset, so if this conversion throws, the previous picture is still in place.
        const std::string theType = TextOf(inType);
        Reset();
        // Declared outside the block below, so it outlives the source that is built on its
        // pointer.
        VariantBytesLock theBytes(inData);
        if (FAILED(theBytes.Result())) return mEngine.ReportError("Unable to access data");
        // The source takes a 32-bit length. Data of more than 2147483647 bytes is not searched,
        // and the object stays empty without an error.
        if (theBytes.Length() <= size_t(std::numeric_limits<int32_t>::max())) {
            InfoAll theSearch;
            theSearch.readIPTC = mEngine.mReadIPTC != 0;
            theSearch.readExif = mEngine.mReadExif != 0;
            theSearch.readImages = mEngine.mReadImages != 0;
            PictureSource theSource =
                PictureSource::FromBytes(static_cast<const uint8_t*>(theBytes.Data()), int32_t(theBytes.Length()));
            // Unlike SetFile, this passes the caller's type text to the search, as there is no
            // path to go with the bytes.
            theSearch.Search(theSource, theType.c_str());
            if (GraphicInfo* theInfo = theSearch.Found()) SetInfo(*theInfo);
        }
        return 0;
    });
}

HRESULT Graphic::Clear() {
    MV_SE_TRANSLATOR();
    return CallEngine(mEngine, [&] {
        Reset();
        return 0;
    });
}
