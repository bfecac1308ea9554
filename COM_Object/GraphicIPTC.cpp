/*
 * Keeps a picture's IPTC datasets as an ordered list of items that scripts look up, add and delete
 * by key, and writes that list into JPEG pictures. Load, SetData and SetFile all end in
 * ReadStream, which replaces the whole list. Text keys pass through ReadKey, and Matches then
 * compares them by number. For Embed, CharsetToWrite picks a character set, ItemsToWrite makes
 * views of the items in it, and BuildIPTCBlock and EmbedIPTC turn those into the new picture. The
 * views borrow their bytes from the list and from a side store, so both must stay unchanged until
 * the block is built.
 */
#include "COM_Object/GraphicIPTC.h"

#include "COM_Object/CollectionSupport.h"
#include "COM_Object/ObjectMap.h"
#include "Utilities/Automation/VariantBytes.h"
#include "ImportExport/jpeg/IPTCEmbedding.h"
#include "ImportExport/jpeg/PhotoshopSegments.h"
#include "Graphics/Metadata/IPTCUtils.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Files/FileSource.h"
#include "Utilities/Files/MemSource.h"
#include "Utilities/Files/ReplaceFile.h"
#include "Utilities/Files/WholeFiles.h"
#include "Utilities/Text/CodePageText.h"
#include "platform/com/BStr.h"
#include "platform/com/Utf16.h"
#include "platform/kernel/Win32Error.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <string>

using platform::com::ComPtr;
using platform::com::DispatchMember;
using platform::com::DispatchMembers;
using platform::com::DispatchTable;

namespace {

// The failure bit with FACILITY_ITF. SetFile puts the Windows error into the low bits: error 2,
// file not found, is reported as 0x80040002.
constexpr HRESULT kFileErrorBase = HRESULT(0x80040000);
constexpr uint32_t kLatinCodePage = 1252;  // Windows-1252

// The two numbers identify a dataset. The name is only handed on to the item that Add creates and
// takes no part in matching.
struct Key {
    int32_t record = 0, dataSet = 0;
    std::string name;
};

// Gives a key only when the whole parse succeeds, so a half-filled Key never reaches a caller.
// Each caller decides what a text that is no key means: an error in Add and get_Item, an empty
// result in Value and Values, nothing to do in Delete.
std::optional<Key> ReadKey(std::string_view inText) {
    Key theKey;
    if (!ParseIPTCField(inText, theKey.record, theKey.dataSet, theKey.name)) return std::nullopt;
    return theKey;
}

bool IsDeclaration(const EIPTCItem& inItem) {
    return inItem.GetRecord() == kIPTCCharsetRecord && inItem.GetDataSet() == kIPTCCharsetDataSet;
}

std::string_view BytesOf(const EIPTCItem& inItem) {
    return {reinterpret_cast<const char*>(inItem.GetData()), inItem.GetLength()};
}

// The cast is needed because char may be signed: byte 0xE9 would then be -23 and pass for ASCII.
bool BeyondASCII(std::string_view inBytes) {
    return std::ranges::any_of(inBytes, [](char inByte) { return uint8_t(inByte) >= 0x80; });
}

// How a set is written, so that other readers read its texts as a script reads them. A declared UTF-8 set
// is written as it stands. A set declared in another set (an ISO 8859 set, ASCII) stays as it stands
// while the texts the script gave are ASCII; with one beyond ASCII the whole set becomes UTF-8 and is
// declared so: common readers decode no declaration but UTF-8's (they read the rest as Latin), so a
// Cyrillic set in ISO 8859-5 never read right there, and UTF-8 holds every text. A set declaring a
// character set not known here cannot be converted: a text beyond ASCII is refused. A set without a
// declaration whose texts are all UTF-8, some beyond ASCII, is declared UTF-8. One holding other bytes
// (Latin text read from a picture) keeps them, the texts the script gave written in Windows-1252 (which
// such readers assume) when they all fit it; when one does not, the whole set becomes declared UTF-8.
enum class Charset { kAsItStands, kDeclareUtf8, kWindows1252, kConvertToUtf8, kRefused };

// One pass collects the first declaration and three facts about the texts; the declaration decides
// first, and only an undeclared set reaches the tests after the switch. Take an undeclared picture
// text with the lone byte E9 and a script text "é", held as C3 A9: the set is not all UTF-8, the
// script text goes beyond ASCII and fits Windows-1252, so the answer is kWindows1252. With a
// Cyrillic letter in the script text it is kConvertToUtf8. An empty list gives kAsItStands.
Charset CharsetToWrite(const std::vector<ComPtr<IPTCItem>>& inList) {
    const EIPTCItem* theDeclaration = nullptr;
    bool theScriptBeyondASCII = false, theTextBeyondASCII = false, theAllUtf8 = true;
    for (const ComPtr<IPTCItem>& theEntry : inList) {
        const EIPTCItem& theItem = theEntry->Item();
        if (IsDeclaration(theItem) && !theDeclaration) theDeclaration = &theItem;
        // Binary datasets are passed over; their bytes are seldom valid UTF-8 and would spoil
        // theAllUtf8 for a set whose texts are all in order.
        if (!theItem.IsText() && !IsIPTCTextDataSet(theItem.GetRecord(), theItem.GetDataSet())) continue;
        const std::string_view theBytes = BytesOf(theItem);
        const bool theBeyond = BeyondASCII(theBytes);
        theTextBeyondASCII |= theBeyond;
        theScriptBeyondASCII |= theBeyond && theItem.IsText();
        theAllUtf8 = theAllUtf8 && platform::com::IsValidUtf8(theBytes);
    }
    switch (theDeclaration ? ReadIPTCCharset({theDeclaration->GetData(), theDeclaration->GetLength()}).kind
                           : IPTCCharset::kUndeclared) {
    case IPTCCharset::kUtf8: return Charset::kAsItStands;
    // Texts from the script are held as UTF-8. While they are pure ASCII their bytes can stand
    // beside the single-byte texts unchanged; beyond that the two encodings would be mixed under
    // one declaration.
    case IPTCCharset::kSingleByte: return theScriptBeyondASCII ? Charset::kConvertToUtf8 : Charset::kAsItStands;
    case IPTCCharset::kUnknown: return theScriptBeyondASCII ? Charset::kRefused : Charset::kAsItStands;
    case IPTCCharset::kUndeclared: break;
    }
    // Plain ASCII reads the same with or without a declaration, so none is added for it.
    if (theAllUtf8) return theTextBeyondASCII ? Charset::kDeclareUtf8 : Charset::kAsItStands;
    // From here on at least one text is not valid UTF-8. If the script added nothing beyond ASCII,
    // the picture's bytes go back as they came.
    if (!theScriptBeyondASCII) return Charset::kAsItStands;
    for (const ComPtr<IPTCItem>& theEntry : inList) {
        const EIPTCItem& theItem = theEntry->Item();
        // No result means the text has a character that Windows-1252 lacks. One such text is
        // enough to convert the whole set.
        if (theItem.IsText() && !Utf16ToCodePage(kLatinCodePage, platform::com::Utf8ToUtf16(BytesOf(theItem))))
            return Charset::kConvertToUtf8;
    }
    return Charset::kWindows1252;
}

// The items as they are written, with the character set CharsetToWrite chooses (nothing when it refuses
// the set); the texts converted are kept in ioStore, which must outlive the answer.
std::optional<std::vector<IPTCItemView>> ItemsToWrite(const std::vector<ComPtr<IPTCItem>>& inList,
                                                      std::deque<std::string>& ioStore) {
    std::vector<IPTCItemView> theItems;
    for (const ComPtr<IPTCItem>& theItem : inList) {
        const EIPTCItem& theValue = theItem->Item();
        // One view per item, in list order, so index i means the same item in theItems and inList.
        // That holds only until a declaration is inserted at the front.
        theItems.push_back({theValue.GetRecord(), theValue.GetDataSet(), theValue.GetData(), theValue.GetLength()});
    }
    // Points a view at converted bytes kept in ioStore. A deque leaves its elements in place when
    // it grows at the end; a vector would move its strings, and the views of short ones, whose
    // characters lie inside the string object, would dangle.
    auto theReplace = [&](size_t inIndex, std::string inBytes) {
        ioStore.push_back(std::move(inBytes));
        theItems[inIndex].data = reinterpret_cast<const uint8_t*>(ioStore.back().data());
        theItems[inIndex].length = ioStore.back().size();
    };
    const IPTCItemView theUtf8Declaration{kIPTCCharsetRecord, kIPTCCharsetDataSet, kIPTCUtf8Declaration,
                                          sizeof kIPTCUtf8Declaration};
    switch (CharsetToWrite(inList)) {
    case Charset::kAsItStands: break;
    case Charset::kRefused: return std::nullopt;
    // The declaration goes in front so that a reader meets it before the texts it governs.
    case Charset::kDeclareUtf8: theItems.insert(theItems.begin(), theUtf8Declaration); break;
    case Charset::kWindows1252:
        for (size_t i = 0; i < inList.size(); ++i) {
            const EIPTCItem& theValue = inList[i]->Item();
            // Only the script's texts are converted, for example C3 A9 to the single byte E9;
            // texts read from the picture keep their bytes. The dereference below relies on
            // CharsetToWrite having already converted each of these texts successfully before it
            // chose this case.
            if (theValue.IsText())
                theReplace(i, *Utf16ToCodePage(kLatinCodePage, platform::com::Utf8ToUtf16(BytesOf(theValue))));
        }
        break;
    case Charset::kConvertToUtf8: {
        // Every text read from the data in the characters it read as; every declaration UTF-8's.
        bool theDeclared = false;
        for (size_t i = 0; i < inList.size(); ++i) {
            const EIPTCItem& theValue = inList[i]->Item();
            if (IsDeclaration(theValue)) {
                // Each declaration is overwritten, not just the first, so that no later one
                // contradicts the UTF-8 texts.
                theItems[i] = theUtf8Declaration;
                theDeclared = true;
            } else if (!theValue.IsText() && IsIPTCTextDataSet(theValue.GetRecord(), theValue.GetDataSet())) {
                std::string theText = theValue.GetUtf8Value();
                // Texts whose bytes are the same in UTF-8, such as ASCII, keep their view of the
                // item and need no copy. Script texts never get here, being UTF-8 already.
                if (theText != BytesOf(theValue)) theReplace(i, std::move(theText));
            }
        }
        // Inserted only after the loop, because it moves every view up by one and index i would no
        // longer fit inList.
        if (!theDeclared) theItems.insert(theItems.begin(), theUtf8Declaration);
        break;
    }
    }
    return theItems;
}

// Compares numbers only, so an item is found alike by its name and by its record:dataset form.
bool Matches(const ComPtr<IPTCItem>& inItem, const Key& inKey) {
    return inItem->Item().GetRecord() == inKey.record && inItem->Item().GetDataSet() == inKey.dataSet;
}

}  // namespace

const DispatchTable& GraphicIPTC::Table() {
    using M = DispatchMembers<GraphicIPTC>;
    static constexpr DispatchMember kMembers[] = {
        M::PropertyGet<&GraphicIPTC::get__NewEnum>(u"_NewEnum", DISPID_NEWENUM).Help("internal property _NewEnum"),
        M::PropertyGet<&GraphicIPTC::get_Item>(u"Item", 0)
            .Help("Returns a particular IPTC item referenced by name or number"),
        M::PropertyGet<&GraphicIPTC::get_Count>(u"Count", 1).Help("The number of IPTC items available"),
        M::Method<&GraphicIPTC::SetData>(u"SetData", 2).Help("Assign IPTC data"),
        M::Method<&GraphicIPTC::SetFile>(u"SetFile", 3).Help("Assign IPTC data held in a file"),
        M::Method<&GraphicIPTC::Add>(u"Add", 4).Help("Add a new item of IPTC data"),
        M::Method<&GraphicIPTC::Delete>(u"Delete", 5).Help("Delete an item of IPTC data"),
        M::Method<&GraphicIPTC::Embed>(u"Embed", 6).Help("Embed this IPTC data set into a JPEG image"),
        M::Method<&GraphicIPTC::Value>(u"Value", 7).Help("Returns the value of an IPTC item"),
        M::Method<&GraphicIPTC::Values>(u"Values", 8).Help("Returns the values of all matching IPTC items"),
    };
    static constexpr DispatchTable kTable{IGraphicIPTC::kIID, kMembers};
    return kTable;
}

void GraphicIPTC::ReadStream(ByteSource& inSource) {
    // The old items go before the source is looked at, so a source without IPTC data leaves an
    // empty list. A caller that wants to keep the items on failure must find the failure before it
    // calls.
    mItemList.clear();
    if (!inSource.IsOpen() || inSource.GetSize() == 0) return;
    // A JPEG picture's resources may be cut over several APP13 segments: they are searched joined.
    inSource.Seek(0);
    // Taken after the seek to 0, so the span covers the source from its first byte. When the block
    // comes back empty, the search below runs over the source itself.
    const std::vector<uint8_t> theJPEGBlock = ReadJPEGPhotoshopBlock({inSource.GetCurrent(), size_t(inSource.GetSize())});
    MemSource theJPEGSource(theJPEGBlock.data(), theJPEGBlock.size());
    MemSource theResource;
    FindPhotoshopResource(theJPEGBlock.empty() ? inSource : theJPEGSource, kIPTCResourceId, theResource);
    if (theResource.GetSize() == 0) return;
    IPTCCharset theCharset;  // the first declaration's
    EnumIPTCDataSets(theResource, [&](int32_t inRecord, int32_t inDataSet, const char* inName, const uint8_t* inData,
                                      uint32_t inLength) {
        auto theItem = ComPtr<IPTCItem>::Adopt(new IPTCItem(&gModule));
        theItem->Item().Set(inRecord, inDataSet, inName, inData, inLength);
        mItemList.push_back(std::move(theItem));
        // The kind stays kUndeclared until a declaration has been understood as something else,
        // which keeps later ones from replacing it.
        if (theCharset.kind == IPTCCharset::kUndeclared && inRecord == kIPTCCharsetRecord && inDataSet == kIPTCCharsetDataSet)
            theCharset = ReadIPTCCharset({inData, inLength});
    });
    // Done after the walk because a declaration may follow items it applies to; setting it during
    // the walk would miss those.
    for (const ComPtr<IPTCItem>& theItem : mItemList) theItem->Item().SetCharset(theCharset);
}

void GraphicIPTC::Load(const uint8_t* inData, size_t inLength) {
    // A null pointer is given length 0 whatever inLength says, and ReadStream then just empties
    // the list.
    MemSource theSource(inData, inData ? inLength : 0);
    ReadStream(theSource);
}

HRESULT GraphicIPTC::get__NewEnum(IUnknown** outEnum) {
    MV_SE_TRANSLATOR();
    if (!outEnum) return E_POINTER;
    return CallValue([&] {
        std::vector<IDispatch*> theObjects;
        // These pointers are borrowed: mItemList holds the references while the enumerator is
        // made.
        for (const ComPtr<IPTCItem>& theItem : mItemList) theObjects.push_back(theItem.get());
        return NewObjectEnumerator(theObjects, outEnum);
    });
}

HRESULT GraphicIPTC::get_Item(VARIANT inIndex, IDispatch** outItem) {
    MV_SE_TRANSLATOR();
    if (!outItem) return E_POINTER;
    *outItem = nullptr;
    return CallValue([&] {
        ItemKey theIndex;
        ReadItemKey(inIndex, theIndex);
        IPTCItem* theFound = nullptr;
        if (theIndex.isPosition) {
            if (theIndex.position < 1 || size_t(theIndex.position) > mItemList.size())
                return ReportError("IPTC index out of range", E_FAIL);
            theFound = mItemList[size_t(theIndex.position) - 1].get();
        } else if (const std::optional<Key> theKey = ReadKey(theIndex.name)) {
            // A dataset may occur several times and the first in list order wins. The others can
            // be reached by position or through Values.
            for (const ComPtr<IPTCItem>& theItem : mItemList) {
                if (Matches(theItem, *theKey)) {
                    theFound = theItem.get();
                    break;
                }
            }
        }
        // Reached both by a text that is no key and by a valid key without an item; the script
        // sees the same error for the two.
        if (!theFound) return ReportError("IPTC name not found", E_FAIL);
        // The caller gets a reference of its own, so the object outlives a later Delete or reload
        // of the list.
        theFound->AddRef();
        *outItem = static_cast<IIPTCItem*>(theFound);
        return S_OK;
    });
}

HRESULT GraphicIPTC::get_Count(int32_t* outCount) {
    MV_SE_TRANSLATOR();
    if (!outCount) return E_POINTER;
    *outCount = int32_t(mItemList.size());
    return S_OK;
}

HRESULT GraphicIPTC::SetData(VARIANT inData) {
    MV_SE_TRANSLATOR();
    return CallValue([&] {
        VariantBytesLock theBytes(inData);
        // Checked before ReadStream, which would already have emptied the list. theBytes is
        // declared ahead of theSource and so is released after it.
        if (FAILED(theBytes.Result())) return ReportError("Unable to access data", theBytes.Result());
        MemSource theSource(theBytes.Data(), theBytes.Length());
        ReadStream(theSource);
        return S_OK;
    });
}

HRESULT GraphicIPTC::SetFile(BSTR inPath) {
    MV_SE_TRANSLATOR();
    return CallValue([&] {
        FileSource theFile;
        if (theFile.Open(TextOf(inPath).c_str()) != 0 || !theFile.IsOpen())
            return ReportError("Unable to access file", kFileErrorBase | HRESULT(theFile.GetWinError()));
        ReadStream(theFile);
        return S_OK;
    });
}

bool GraphicIPTC::DeleteMatching(std::string_view inKey) {
    const std::optional<Key> theKey = ReadKey(inKey);
    if (!theKey) return false;
    // Drops the list's references to all matching items, not just the first. An item that a script
    // still holds lives on but is no longer part of the set.
    std::erase_if(mItemList, [&](const ComPtr<IPTCItem>& inItem) { return Matches(inItem, *theKey); });
    return true;
}

HRESULT GraphicIPTC::Add(BSTR inField, VARIANT_BOOL inReplace, IDispatch** outItem) {
    MV_SE_TRANSLATOR();
    if (!outItem) return E_POINTER;
    *outItem = nullptr;
    return CallValue([&] {
        const std::string theField = TextOf(inField);
        // Must come before the append, or the new item would be deleted as well. The result can be
        // ignored: a text that is no key removes nothing and is reported just below.
        if (inReplace) DeleteMatching(theField);
        const std::optional<Key> theKey = ReadKey(theField);
        if (!theKey) return ReportError("IPTC name not found", E_FAIL);
        auto theItem = ComPtr<IPTCItem>::Adopt(new IPTCItem(&gModule));
        theItem->Item().Set(theKey->record, theKey->dataSet, theKey->name, nullptr, 0);
        // The list takes a second reference and detach hands the first to the caller. Both refer
        // to one object, so what the script then sets on it is what Embed writes.
        mItemList.push_back(theItem);
        *outItem = static_cast<IIPTCItem*>(theItem.detach());
        return S_OK;
    });
}

HRESULT GraphicIPTC::Delete(BSTR inField) {
    MV_SE_TRANSLATOR();
    return CallValue([&] {
        DeleteMatching(TextOf(inField));
        return S_OK;
    });
}

HRESULT GraphicIPTC::Value(BSTR inIndex, BSTR* outValue) {
    MV_SE_TRANSLATOR();
    if (!outValue) return E_POINTER;
    return CallValue([&] {
        // Stays empty when the text is no key or nothing matches; unlike get_Item, this is not an
        // error.
        std::string theText;
        if (const std::optional<Key> theKey = ReadKey(TextOf(inIndex))) {
            for (const ComPtr<IPTCItem>& theItem : mItemList) {
                if (Matches(theItem, *theKey)) {
                    theText = theItem->Item().GetText();
                    break;
                }
            }
        }
        *outValue = NewResultText(theText);
        return S_OK;
    });
}

HRESULT GraphicIPTC::Values(BSTR inIndex, BSTR inDelimiter, BSTR* outValues) {
    MV_SE_TRANSLATOR();
    if (!outValues) return E_POINTER;
    return CallValue([&] {
        std::string theText;
        if (const std::optional<Key> theKey = ReadKey(TextOf(inIndex))) {
            const std::string theDelimiter = TextOf(inDelimiter);
            bool theFirst = true;
            for (const ComPtr<IPTCItem>& theItem : mItemList) {
                if (!Matches(theItem, *theKey)) continue;
                // The flag, not an empty theText, tells the first match, so empty values keep
                // their place: "" and "b" joined by ";" give ";b".
                if (!theFirst) theText += theDelimiter;
                theFirst = false;
                theText += theItem->Item().GetText();
            }
        }
        *outValues = NewResultText(theText);
        return S_OK;
    });
}

HRESULT GraphicIPTC::Embed(VARIANT inImage, VARIANT* outNewImage) {
    MV_SE_TRANSLATOR();
    if (!outNewImage) return E_POINTER;
    // Done before anything can fail, so the caller gets a valid empty variant and the VariantClear
    // below never sees uninitialised memory.
    VariantInit(outNewImage);
    return CallValue([&] {
        auto theErrors = std::make_unique<ErrorList>();
        VariantBytesLock theBytes(inImage);
        std::span<const uint8_t> theInput;
        std::unique_ptr<uint8_t[]> theFile;
        // Stays empty for byte input. The tests of thePath further down use this to choose between
        // returning an array and replacing the file, and to word the error.
        std::string thePath;
        if (SUCCEEDED(theBytes.Result())) {
            theInput = {theBytes.Data(), theBytes.Length()};
        } else {
            VARIANT theText;
            VariantInit(&theText);
            // Whatever is not readable as bytes is tried as text, so any variant that converts to
            // a string is taken as a path.
            if (VariantChangeType(&theText, &inImage, 0, VT_BSTR) != S_OK)
                return ReportError("Source image is not a path or array of bytes", E_FAIL);
            thePath = platform::com::BStrToUtf8(theText.bstrVal);
            VariantClear(&theText);
            uint64_t theLength = 0;
            if (!ReadWholeFile(thePath.c_str(), theFile, theLength)) {
                // Read at once, since a later call could overwrite the thread's last error.
                theErrors->mWinError = GetLastError();
                theErrors->AddError("Unable to read file.");
                return ReportErrorList(std::move(theErrors), E_FAIL);
            }
            theInput = {theFile.get(), size_t(theLength)};
        }
        // Holds the converted texts that theItems points into, so it must live until
        // BuildIPTCBlock has read them.
        std::deque<std::string> theTexts;
        const std::optional<std::vector<IPTCItemView>> theItems = ItemsToWrite(mItemList, theTexts);
        if (!theItems) {
            theErrors->AddError("A text beyond ASCII cannot be written in the character set the IPTC data declares (1:90).");
            theErrors->AddError(thePath.empty() ? "Unable to embed IPTC information in data."
                                                : "Unable to embed IPTC information in file.");
            return ReportErrorList(std::move(theErrors), E_FAIL);
        }
        std::vector<uint8_t> theOutput;
        const EmbedResult theResult = EmbedIPTC(theInput, BuildIPTCBlock(*theItems), theOutput);
        if (theResult == EmbedResult::kNotJPEG) theErrors->AddError("The image is not a JPEG picture.");
        if (theResult == EmbedResult::kTooLarge) theErrors->AddError("The IPTC data is too large for a JPEG picture.");
        // Output is made only after EmbedIPTC succeeds, so a refused picture leaves the source
        // file untouched.
        if (theResult == EmbedResult::kDone && thePath.empty()) {
            const HRESULT theMade = PtrToVARIANT(theOutput.data(), theOutput.size(), outNewImage);
            // No message is added here: the failure travels in mWinError alone, which the
            // HasErrors test below has to count.
            if (FAILED(theMade)) theErrors->mWinError = theMade;
        } else if (theResult == EmbedResult::kDone && !ReplaceFile(thePath, theOutput.data(), theOutput.size())) {
            theErrors->mWinError = GetLastError();
        }
        if (theErrors->HasErrors())
            theErrors->AddError(thePath.empty() ? "Unable to embed IPTC information in data."
                                                : "Unable to embed IPTC information in file.");
        if (theErrors->HasErrors()) {
            VariantClear(outNewImage);
            return ReportErrorList(std::move(theErrors), E_FAIL);
        }
        // With a path, the result is the caller's own variant copied as given, not the text it was
        // converted to.
        if (!thePath.empty()) VariantCopy(outNewImage, &inImage);
        return S_OK;
    });
}
