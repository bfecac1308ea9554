/*
 * Offers the Exif records of one picture to scripts as a collection that can be counted, indexed
 * and enumerated, and as two texts for the whole set. Load fills the engine first and then builds
 * a list of ExifRec objects in the order of the engine's record map, so a place in the one is the
 * same place in the other. get_Item depends on that pairing to get from a record name to its
 * object, while the two text getters go straight to the engine.
 */
#include "COM_Object/GraphicExif.h"

#include "COM_Object/CollectionSupport.h"
#include "COM_Object/ObjectMap.h"
#include "Utilities/Automation/VariantBytes.h"
#include "platform/com/TypeInfo.h"

#include <ctime>

using platform::com::ComPtr;
using platform::com::DispatchMember;
using platform::com::DispatchMembers;
using platform::com::DispatchTable;

const DispatchTable& GraphicExif::Table() {
    using M = DispatchMembers<GraphicExif>;
    // DISPID 0 is the automation default member, so a script can index the object without naming
    // Item. DISPID_NEWENUM is the id a For Each loop asks for.
    static constexpr DispatchMember kMembers[] = {
        M::PropertyGet<&GraphicExif::get__NewEnum>(u"_NewEnum", DISPID_NEWENUM).Help("internal property _NewEnum"),
        M::PropertyGet<&GraphicExif::get_Item>(u"Item", 0)
            .Help("Returns a particular Exif record referenced by name or number"),
        M::PropertyGet<&GraphicExif::get_Count>(u"Count", 1).Help("The number of Exif records available"),
        M::PropertyGet<&GraphicExif::get_Xml>(u"Xml", 2).Help("XML formatted Exif data"),
        M::PropertyGet<&GraphicExif::get_Text>(u"Text", 3).Help("Text formatted Exif data"),
    };
    static constexpr DispatchTable kTable{IGraphicExif::kIID, kMembers, TYPEFLAG_FNONEXTENSIBLE};
    return kTable;
}

void GraphicExif::Load(const uint8_t* inData, size_t inLength) {
    mExifList.clear();
    mEngine.Load(inData, inLength);
    for (const auto& [theKey, theRecord] : mEngine.GetRecords()) {
        auto theObject = ComPtr<ExifRec>::Adopt(new ExifRec(&gModule));
        theObject->SetRecord(theRecord);
        // One object is appended per record, in map order. Skipping a record here would shift
        // every later object against its record and make lookups by name return the wrong one.
        mExifList.push_back(std::move(theObject));
    }
}

HRESULT GraphicExif::get__NewEnum(IUnknown** outEnum) {
    MV_SE_TRANSLATOR();
    if (!outEnum) return E_POINTER;
    return CallValue([&] {
        std::vector<IDispatch*> theObjects;
        for (const ComPtr<ExifRec>& theRecord : mExifList) theObjects.push_back(theRecord.get());
        return NewObjectEnumerator(theObjects, outEnum);
    });
}

HRESULT GraphicExif::get_Item(VARIANT inIndex, IDispatch** outRecord) {
    MV_SE_TRANSLATOR();
    if (!outRecord) return E_POINTER;
    *outRecord = nullptr;
    return CallValue([&] {
        ItemKey theKey;
        ReadItemKey(inIndex, theKey);
        ExifRec* theFound = nullptr;
        if (theKey.isPosition) {
            // Values below 1 are refused before the cast, as a negative number would turn into a
            // huge size_t. With 3 records, positions 1 to 3 reach indexes 0 to 2.
            if (theKey.position < 1 || size_t(theKey.position) > mExifList.size())
                return ReportError("ExifRec index out of range", E_FAIL);
            theFound = mExifList[size_t(theKey.position) - 1].get();
        } else {
            const ExifRecord* theRecord = mEngine.FindRecord(theKey.name);
            if (!theRecord) return ReportError("ExifRec name not found", E_FAIL);
            // The records and the objects are in the same order: find the object by its place.
            size_t thePlace = 0;
            for (const auto& [theMapKey, theMapRecord] : mEngine.GetRecords()) {
                // Compares addresses, not contents, so FindRecord has to return a pointer into the
                // very map that GetRecords exposes.
                if (&theMapRecord == theRecord) break;
                ++thePlace;
            }
            // Should no record match, thePlace equals the map's size and at() throws instead of
            // reading past the list.
            theFound = mExifList.at(thePlace).get();
        }
        theFound->AddRef();
        *outRecord = theFound;
        return S_OK;
    });
}

HRESULT GraphicExif::get_Count(int32_t* outCount) {
    MV_SE_TRANSLATOR();
    if (!outCount) return E_POINTER;
    *outCount = int32_t(mExifList.size());
    return S_OK;
}

HRESULT GraphicExif::get_Xml(BSTR* outXml) {
    MV_SE_TRANSLATOR();
    if (!outXml) return E_POINTER;
    return CallValue([&] {
        // The text is converted below with an explicit length and as Windows-1252, unlike
        // get_Text, which leaves the conversion to NewResultText.
        const std::string theXml = mEngine.GetXml(std::time(nullptr));
        *outXml = MultiByteToBSTR(1252, theXml.data(), int64_t(theXml.size()));
        return *outXml ? S_OK : E_OUTOFMEMORY;
    });
}

HRESULT GraphicExif::get_Text(BSTR* outText) {
    MV_SE_TRANSLATOR();
    if (!outText) return E_POINTER;
    return CallValue([&] {
        *outText = NewResultText(mEngine.GetText());
        return S_OK;
    });
}
