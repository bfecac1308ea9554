// GraphicIPTC and IPTCItem: keys, adding, replacing and deleting items, values, loading from data and
// files, embedding into JPEG data and files, long values and the texts' character sets.
#include "COM_Object/GraphicIPTC.h"

#include "Utilities/Automation/VariantBytes.h"
#include "ImportExport/jpeg/IPTCEmbedding.h"
#include "tests/COM_Object/AutomationTestSupport.h"
#include "tests/ImportExport/jpeg/JpegFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

using platform::com::ComPtr;
using platform::com::UniqueBStr;

namespace {

// Holds one VARIANT for the length of a scope, so a test can return early through an ASSERT
// without leaking its string or array. The other constructors delegate to the default one, which
// runs VariantInit before a type or value is stored.
struct Variant {
    Variant() { VariantInit(&value); }
    explicit Variant(const char16_t* inText) : Variant() {
        value.vt = VT_BSTR;
        value.bstrVal = SysAllocString(inText);
    }
    explicit Variant(int32_t inNumber) : Variant() {
        value.vt = VT_I4;
        value.lVal = inNumber;
    }
    // Takes the length from the string, so zero bytes inside a picture or an IPTC block are kept.
    // Literals with zeros must therefore reach std::string with an explicit count, or they end at
    // the first zero.
    explicit Variant(const std::string& inBytes) : Variant() { PtrToVARIANT(inBytes.data(), inBytes.size(), &value); }
    ~Variant() { VariantClear(&value); }
    // The bytes are copied between AccessVARIANT and UnaccessVARIANT, because the pointer belongs
    // to the variant's own data. A variant that holds no bytes gives a marker text, so a
    // comparison fails with a readable message instead of looking like an empty result.
    std::string Bytes() {
        const uint8_t* theData = nullptr;
        size_t theLength = 0;
        if (FAILED(AccessVARIANT(&value, theData, theLength))) return "<not bytes>";
        std::string theBytes(reinterpret_cast<const char*>(theData), theLength);
        UnaccessVARIANT(&value);
        return theBytes;
    }
    VARIANT value;
};

std::string Text(const ComPtr<IIPTCItem>& inItem) {
    BSTR theText = nullptr;
    inItem->get_Text(&theText);
    return automationtest::Text(theText);
}

// Each test runs on a fresh fixture and so starts with a new, empty set in mIPTC. Within one test
// the set persists, and loops over several cases have to replace items or call SetData again.
class IPTCObjects : public testing::Test {
protected:
    // Expects success, so keys that must be refused go to mIPTC->Add directly. Without inText the
    // new item is left as Add made it, which lets a test look at its initial text.
    ComPtr<IIPTCItem> Add(const char16_t* inKey, bool inReplace, const char16_t* inText = nullptr) {
        UniqueBStr theKey(SysAllocString(inKey));
        ComPtr<IDispatch> theItem;
        EXPECT_EQ(mIPTC->Add(theKey.get(), inReplace ? VARIANT_TRUE : VARIANT_FALSE, theItem.put()), S_OK);
        ComPtr<IIPTCItem> theResult = theItem.As<IIPTCItem>();
        if (inText && theResult) {
            UniqueBStr theText(SysAllocString(inText));
            theResult->put_Text(theText.get());
        }
        return theResult;
    }
    // Starts at -1 so that a failing get_Count cannot pass for an empty set.
    int32_t Count() {
        int32_t theCount = -1;
        mIPTC->get_Count(&theCount);
        return theCount;
    }
    // Joins the texts of the items under the key in their order in the set, for example "one;two"
    // for two keywords.
    std::string Values(const char16_t* inKey, const char16_t* inDelimiter) {
        UniqueBStr theKey(SysAllocString(inKey)), theDelimiter(SysAllocString(inDelimiter));
        BSTR theText = nullptr;
        EXPECT_EQ(mIPTC->Values(theKey.get(), theDelimiter.get(), &theText), S_OK);
        return automationtest::Text(theText);
    }
    // Expects S_OK even where the key is absent or is no key at all: Value answers those with an
    // empty text, unlike get_Item, which fails.
    std::string Value(const char16_t* inKey) {
        UniqueBStr theKey(SysAllocString(inKey));
        BSTR theText = nullptr;
        EXPECT_EQ(mIPTC->Value(theKey.get(), &theText), S_OK);
        return automationtest::Text(theText);
    }
    // The index may be a number or a text. Callers that expect a failure pass its code and leave
    // the returned pointer alone.
    ComPtr<IIPTCItem> Item(Variant& inIndex, HRESULT inExpected = S_OK) {
        ComPtr<IDispatch> theItem;
        EXPECT_EQ(mIPTC->get_Item(inIndex.value, theItem.put()), inExpected);
        return theItem.As<IIPTCItem>();
    }

    // The picture with the items embedded, and a new set loaded from it.
    std::string EmbedAndReload(const std::string& inPicture, ComPtr<IGraphicIPTC>& outCopy) {
        // What is embedded is the present content of mIPTC; inPicture supplies the image around
        // it. Tests often pass the picture the set was loaded from, and its old IPTC data must
        // then be replaced, not joined by a second copy.
        Variant theInput(inPicture), theOutput;
        EXPECT_EQ(mIPTC->Embed(theInput.value, &theOutput.value), S_OK);
        // A new object for each call, so nothing from an earlier round of a loop can stand in for
        // data that was not written.
        outCopy = automationtest::Make<GraphicIPTC, IGraphicIPTC>();
        EXPECT_EQ(outCopy->SetData(theOutput.value), S_OK);
        return theOutput.Bytes();
    }
    // Reads through Values and not Value, so a dataset written twice shows up as "after;after"
    // instead of hiding behind its first item.
    std::string ValueOf(const ComPtr<IGraphicIPTC>& inSet, const char16_t* inKey, const char16_t* inDelimiter = u";") {
        UniqueBStr theKey(SysAllocString(inKey)), theDelimiter(SysAllocString(inDelimiter));
        BSTR theText = nullptr;
        EXPECT_EQ(inSet->Values(theKey.get(), theDelimiter.get(), &theText), S_OK);
        return automationtest::Text(theText);
    }

    ComPtr<IGraphicIPTC> mIPTC = automationtest::Make<GraphicIPTC, IGraphicIPTC>();
};

const char kExiv2[] = "/usr/bin/exiv2";

// Start of image plus one APP0 segment: 2 bytes, then a 2-byte marker and the 16 bytes its length
// field counts, 20 in all. The end marker is missing on purpose, so that segments can be appended
// before it.
const std::string kJFIF("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);

// A JPEG whose APP13 segment holds the IPTC block as its Photoshop resource.
std::string WithIPTC(const std::string& inBlock) {
    // The signature, the resource number 0x0404 and an empty name padded to two bytes. The count
    // of 8 keeps the two zeros in the string.
    std::string theResource = std::string("8BIM\x04\x04\0\0", 8);
    // The size goes out high byte first and counts the block without padding: 27 bytes give 00 00
    // 00 1B.
    for (const int theShift : {24, 16, 8, 0}) theResource += char((inBlock.size() >> theShift) & 0xFF);
    // Resource data is padded to an even length. A block of 27 bytes gets one zero, which makes
    // the resource 8 + 4 + 27 + 1 = 40 bytes long.
    theResource += inBlock + (inBlock.size() % 2 ? std::string(1, '\0') : "");
    // A JPEG segment's length counts its own two bytes but not the marker. With the 40-byte
    // resource that is 2 + 14 + 40 = 56, written as 00 38. The field has two bytes, so the total
    // must not exceed 65535.
    const size_t theLength = 2 + 14 + theResource.size();
    return kJFIF + "\xFF\xED" + char(theLength >> 8) + char(theLength & 0xFF) + std::string("Photoshop 3.0\0", 14) +
           theResource + "\xFF\xD9";
}

// What exiftool reads of the tag in the picture.
std::string ExifToolTag(const std::string& inPicture, const std::string& inTag) {
    // The tool needs a real file, so the picture is written to a temporary folder that lives until
    // the output has been returned. With "-s3" the value comes without its tag name but with a
    // line end, which is why the expected texts finish in a newline.
    mvtest::TempDir theDir;
    mvtest::WriteFileBytes(theDir / "iptc.jpg", inPicture);
    return jpegtest::RunTool(jpegtest::kExifTool, {"-s3", "-sep", ";", inTag, (theDir / "iptc.jpg").string()}, theDir.path());
}

TEST_F(IPTCObjects, AddGivesNamedItemsAndReplaceKeepsOne) {
    ComPtr<IIPTCItem> theCaption = Add(u"caption", false);
    ASSERT_TRUE(theCaption);
    int32_t theRecord = 0, theDataSet = 0;
    theCaption->get_Record(&theRecord);
    theCaption->get_DataSet(&theDataSet);
    BSTR theName = nullptr;
    theCaption->get_Name(&theName);
    // The key was given in lower case, yet the item has the numbers 2:120 and the name in its
    // standard spelling: names are matched without regard to case.
    EXPECT_EQ(std::tie(theRecord, theDataSet), std::make_tuple(2, 120));
    EXPECT_EQ(automationtest::Text(theName), "Caption");
    EXPECT_EQ(Text(theCaption), "");
    Add(u"Keyword", false, u"one");
    // The same dataset, this time addressed by number. Replacing removes the first caption and
    // puts the new item at the end, so the order is now keyword, caption, and index 2 gives "new".
    Add(u"2:120", true, u"new");
    EXPECT_EQ(Count(), 2);
    Variant theLast(2);
    EXPECT_EQ(Text(Item(theLast)), "new");

    // A numeric key within range is accepted even if the dataset has no known name; the item's
    // name is then empty. An unknown name, as below, is refused.
    ComPtr<IIPTCItem> theOther = Add(u"9:5", false);
    theOther->get_Name(&theName);
    EXPECT_EQ(automationtest::Text(theName), "");
    UniqueBStr theBogus(SysAllocString(u"Bogus"));
    ComPtr<IDispatch> theItem;
    EXPECT_EQ(mIPTC->Add(theBogus.get(), VARIANT_FALSE, theItem.put()), E_FAIL);
    EXPECT_EQ(automationtest::TakeErrorDetails().description.find("IPTC name not found") != std::string::npos, true);
}

TEST_F(IPTCObjects, ItemsValuesAndDelete) {
    Add(u"Keyword", false, u"one");
    Add(u"City", false, u"Oslo");
    ComPtr<IIPTCItem> theSecond = Add(u"Keyword", false, u"two");
    // A name that occurs twice gives the first item; the second keyword is reached by number or
    // through Values.
    Variant theKeyword(u"Keyword");
    EXPECT_EQ(Text(Item(theKeyword)), "one");
    // A text holding just a number counts as an index and not as a key, so "2" gives the second
    // item, the city.
    Variant theTwo(u"2");
    EXPECT_EQ(Text(Item(theTwo)), "Oslo");
    EXPECT_EQ(Values(u"keyword", u";"), "one;two");
    EXPECT_EQ(Value(u"Keyword"), "one");
    EXPECT_EQ(Value(u"Headline"), "");
    EXPECT_EQ(Value(u"not a key"), "");
    // Indexes start at 1, so zero is out of range. A known name without an item fails as well, but
    // with the message for names.
    Variant theZero(0), theMissing(u"Headline");
    Item(theZero, E_FAIL);
    EXPECT_NE(automationtest::TakeErrorDetails().description.find("IPTC index out of range"), std::string::npos);
    Item(theMissing, E_FAIL);
    EXPECT_NE(automationtest::TakeErrorDetails().description.find("IPTC name not found"), std::string::npos);

    UniqueBStr theKey(SysAllocString(u"Keyword"));
    // Delete takes away both keywords at once, not just the first, which leaves the city alone.
    EXPECT_EQ(mIPTC->Delete(theKey.get()), S_OK);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Text(theSecond), "two");  // a removed item a script holds stays usable
    UniqueBStr theBogus(SysAllocString(u"Bogus"));
    // Deleting by an unknown name is no error, although adding by one is.
    EXPECT_EQ(mIPTC->Delete(theBogus.get()), S_OK);
}

TEST_F(IPTCObjects, EmbedsIntoDataAndLoadsItBack) {
    Add(u"Caption", false, u"Hello");
    Add(u"Keyword", false, u"one");
    const std::string kJPEG("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xFF\xD9", 22);
    Variant theInput(kJPEG), theOutput;
    ASSERT_EQ(mIPTC->Embed(theInput.value, &theOutput.value), S_OK);
    const std::string theBytes = theOutput.Bytes();
    // The IPTC segment goes in directly after APP0: the first 20 bytes are unchanged and the APP13
    // marker follows where the end marker stood.
    EXPECT_EQ(theBytes.substr(0, 20), kJPEG.substr(0, 20));
    EXPECT_EQ(theBytes.substr(20, 2), "\xFF\xED");

    ComPtr<IGraphicIPTC> theCopy = automationtest::Make<GraphicIPTC, IGraphicIPTC>();
    ASSERT_EQ(theCopy->SetData(theOutput.value), S_OK);
    int32_t theCount = 0;
    theCopy->get_Count(&theCount);
    // Two items were added and three come back, because Embed writes a version dataset for the
    // record ahead of them. Its dataset number is 0, which the next checks confirm.
    ASSERT_EQ(theCount, 3);  // the record version dataset comes first
    Variant theFirst(1), theCaption(u"Caption");
    ComPtr<IDispatch> theItem;
    theCopy->get_Item(theFirst.value, theItem.put());
    int32_t theDataSet = -1;
    theItem.As<IIPTCItem>()->get_DataSet(&theDataSet);
    EXPECT_EQ(theDataSet, 0);
    theCopy->get_Item(theCaption.value, theItem.put());
    EXPECT_EQ(Text(theItem.As<IIPTCItem>()), "Hello");

    // Bare IPTC data without its resource gives no items; a text is no byte array.
    Variant theBare(std::string("\x1C\x02\x78\x00\x01x", 6));
    // Succeeds, yet empties the set: the three items loaded before are gone, so SetData replaces
    // the content even when it finds nothing to load.
    ASSERT_EQ(theCopy->SetData(theBare.value), S_OK);
    theCopy->get_Count(&theCount);
    EXPECT_EQ(theCount, 0);
    Variant theWord(u"word");
    // SetData does not take a text as a path; files are loaded with SetFile. Embed differs here,
    // as it accepts a path in its variant.
    EXPECT_EQ(theCopy->SetData(theWord.value), E_INVALIDARG);
    EXPECT_NE(automationtest::TakeErrorDetails().description.find("Unable to access data"), std::string::npos);
}

TEST_F(IPTCObjects, LongValuesAreWrittenWhole) {
    const std::string kJPEG = kJFIF + "\xFF\xD9";
    // A standard dataset header has 15 bits for the length, so 32767 is the longest value it can
    // state and 32768 needs the extended form. The first three lengths lie on either side of that
    // limit, and 65000 comes close to the 65535 bytes one JPEG segment can count.
    for (const size_t theLength : {32766, 32767, 32768, 40000, 65000}) {
        SCOPED_TRACE(theLength);
        const std::u16string theCaption(theLength, u'c');
        // Must replace, since mIPTC is kept from round to round. Otherwise the second round would
        // hold two captions, and ValueOf would give 32766 + 1 + 32767 characters.
        Add(u"Caption", true, theCaption.c_str());
        // A short value behind the long one: if the caption's length were written wrongly, reading
        // would go on at the wrong byte and miss this keyword.
        Add(u"Keyword", true, u"after");
        ComPtr<IGraphicIPTC> theCopy;
        EmbedAndReload(kJPEG, theCopy);
        EXPECT_EQ(ValueOf(theCopy, u"Caption").size(), theLength);
        EXPECT_EQ(ValueOf(theCopy, u"Keyword"), "after");
    }
}

TEST_F(IPTCObjects, TextsWithoutACharacterSetThatAreNotUtf8ReadAsWindows1252) {
    MV_REQUIRE_ORACLES(jpegtest::kExifTool);
    // Latin-1 caption and keyword, no 1:90 dataset.
    const std::string kLatinIPTC("\x1C\x02\x00\x00\x02\x00\x04" "\x1C\x02\x78\x00\x04" "Caf\xE9"
                                 "\x1C\x02\x19\x00\x06" "Z\xFCrich", 27);
    const std::string kLatin = WithIPTC(kLatinIPTC);
    // First makes sure that the hand-built picture is well formed and that exiftool, too, reads
    // the lone byte E9 as an accented e. The expectations on the library below rest on that.
    ASSERT_EQ(ExifToolTag(kLatin, "-IPTC:Caption-Abstract"), "Caf\xC3\xA9\n");
    Variant theInput(kLatin);
    ASSERT_EQ(mIPTC->SetData(theInput.value), S_OK);
    EXPECT_EQ(Value(u"Caption"), "Caf\xC3\xA9");
    EXPECT_EQ(Value(u"Keyword"), "Z\xC3\xBCrich");

    // Embedded unchanged, every byte stays.
    ComPtr<IGraphicIPTC> theCopy;
    // The search is for the whole 27-byte block, so neither the texts nor the version dataset may
    // be rewritten merely because they were decoded for reading.
    EXPECT_NE(EmbedAndReload(kLatin, theCopy).find(kLatinIPTC), std::string::npos);

    // The caption written back is the text read, in Windows-1252 like the rest of the set; the untouched
    // keyword keeps its bytes.
    const std::string theCaption = Value(u"Caption");
    // The accented e exists in Windows-1252, so the set can stay undeclared. Switching to UTF-8
    // here would force the untouched keyword to be converted too.
    Add(u"Caption", true, std::u16string(u"Caf\u00E9").c_str());
    const std::string theOutput = EmbedAndReload(kLatin, theCopy);
    EXPECT_EQ(ValueOf(theCopy, u"Caption"), theCaption);
    EXPECT_EQ(ValueOf(theCopy, u"Keyword"), "Z\xC3\xBCrich");
    EXPECT_NE(theOutput.find("\x1C\x02\x19\x00\x06" "Z\xFCrich" "\x1C\x02\x78\x00\x04" "Caf\xE9"), std::string::npos);
    // These three bytes are the UTF-8 form of the replacement character; finding them would mean
    // that a Latin byte had been decoded as UTF-8 and the loss written out.
    EXPECT_EQ(theOutput.find("\xEF\xBF\xBD"), std::string::npos);
    EXPECT_EQ(ExifToolTag(theOutput, "-IPTC:Caption-Abstract"), "Caf\xC3\xA9\n");
}

TEST_F(IPTCObjects, Utf8TextsAreDeclaredWhenWritten) {
    MV_REQUIRE_ORACLES(jpegtest::kExifTool);
    const std::string kJPEG = kJFIF + "\xFF\xD9";
    // The accented letters alone would fit Windows-1252, but the two Chinese characters do not, so
    // the set has to be written as UTF-8.
    Add(u"Caption", false, u"Caf\u00E9 \u00E0 \u6771\u4EAC");
    Add(u"Keyword", false, u"plain");
    ComPtr<IGraphicIPTC> theCopy;
    const std::string theOutput = EmbedAndReload(kJPEG, theCopy);
    EXPECT_NE(theOutput.find("\x1C\x01\x5A\x00\x03\x1B%G"), std::string::npos);
    EXPECT_EQ(ExifToolTag(theOutput, "-IPTC:Caption-Abstract"), "Caf\xC3\xA9 \xC3\xA0 \xE6\x9D\xB1\xE4\xBA\xAC\n");
    EXPECT_EQ(ValueOf(theCopy, u"Caption"), "Caf\xC3\xA9 \xC3\xA0 \xE6\x9D\xB1\xE4\xBA\xAC");
    // The declaration comes back as an ordinary item with the key 1:90, whose text is the
    // three-byte escape sequence for UTF-8.
    EXPECT_EQ(ValueOf(theCopy, u"1:90"), "\x1B%G");

    // ASCII alone needs no declaration; a declared set reads its texts as UTF-8 whatever their bytes.
    UniqueBStr theCaption(SysAllocString(u"Caption"));
    // With the caption gone just "plain" is left, whose bytes are the same in ASCII, Windows-1252
    // and UTF-8.
    mIPTC->Delete(theCaption.get());
    EXPECT_EQ(EmbedAndReload(kJPEG, theCopy).find("\x1C\x01\x5A"), std::string::npos);
    Variant theLatin(WithIPTC(std::string("\x1C\x01\x5A\x00\x03\x1B%G" "\x1C\x02\x78\x00\x01\xE9", 14)));
    ASSERT_EQ(theCopy->SetData(theLatin.value), S_OK);
    // A single E9 is not valid UTF-8, so it becomes the replacement character. The declaration
    // rules out the fallback to Windows-1252 that an undeclared set gets.
    EXPECT_EQ(ValueOf(theCopy, u"Caption"), "\xEF\xBF\xBD");
}

// Every IPTC tag exiftool reads in the picture ("-S": name and value), a tag's values joined by ";".
std::map<std::string, std::string> ExifToolTags(const std::string& inPicture) {
    mvtest::TempDir theDir;
    mvtest::WriteFileBytes(theDir / "iptc.jpg", inPicture);
    std::istringstream theLines(
        jpegtest::RunTool(jpegtest::kExifTool, {"-S", "-sep", ";", "-IPTC:all", (theDir / "iptc.jpg").string()}, theDir.path()));
    std::map<std::string, std::string> theTags;
    for (std::string theLine; std::getline(theLines, theLine);) {
        // Cuts at the first ": ", so a value that contains the same pair of characters stays
        // whole. Lines without it are skipped.
        const size_t theColon = theLine.find(": ");
        if (theColon != std::string::npos) theTags[theLine.substr(0, theColon)] = theLine.substr(theColon + 2);
    }
    return theTags;
}

// Every IPTC dataset exiv2 reads in the picture (its key and its value bytes as they stand, the values
// of a repeated key joined by ";").
std::map<std::string, std::string> Exiv2DataSets(const std::string& inPicture) {
    mvtest::TempDir theDir;
    mvtest::WriteFileBytes(theDir / "iptc.jpg", inPicture);
    std::istringstream theLines(jpegtest::RunTool(kExiv2, {"-PIkv", (theDir / "iptc.jpg").string()}, theDir.path()));
    std::map<std::string, std::string> theDataSets;
    for (std::string theLine; std::getline(theLines, theLine);) {
        // exiv2 pads the key with spaces to line up the values, as in "Iptc.Envelope.UNO   uno".
        // The key ends at the first space and the value starts at the next other character; spaces
        // inside the value are kept.
        const size_t theEnd = theLine.find(' ');
        const size_t theValue = theLine.find_first_not_of(' ', theEnd);
        std::string& theEntry = theDataSets[theLine.substr(0, theEnd)];
        if (!theEntry.empty()) theEntry += ';';
        // A line with a key and no value gives npos, which substr would answer with an exception,
        // so it is taken as an empty value.
        theEntry += theValue == std::string::npos ? "" : theLine.substr(theValue);
    }
    return theDataSets;
}

// A record or a dataset beyond a byte is no key: it would be written as another dataset (2:376 as 2:120).
TEST_F(IPTCObjects, KeysBeyondAByteAreRefusedAndNothingIsWritten) {
    MV_REQUIRE_ORACLES(jpegtest::kExifTool, kExiv2);
    // The refused numbers are chosen by what their low byte would be: 376 - 256 = 120 is the
    // caption, 361 - 256 = 105 the headline, 346 - 256 = 90 the character set. 4294967416 is 2 to
    // the power of 32 plus 120 and would wrap to the caption in 32 bits. The accepted rows include
    // the upper limit, 2:255.
    const struct {
        const char16_t* key;
        const char16_t* text;  // null: refused
    } kCases[] = {
        {u"2:376", nullptr},        {u"2:361", nullptr}, {u"2:256", nullptr},   {u"1:346", nullptr},
        {u"0:5", nullptr},          {u"2:-1", nullptr},  {u"2:4294967416", nullptr},
        {u"2:5", u"object"},        {u"2:255", u"set"},  {u"1:100", u"uno"},    {u"Headline", u"headline"},
        {u"caption", u"caption"},
    };
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(std::string(theCase.key, theCase.key + std::char_traits<char16_t>::length(theCase.key)));
        UniqueBStr theKey(SysAllocString(theCase.key));
        ComPtr<IDispatch> theItem;
        // The refused rows come first, so the set is still empty while they run and a wrongly
        // added item shows in the count at once.
        const int32_t theCount = Count();
        if (theCase.text) {
            Add(theCase.key, false, theCase.text);
            EXPECT_EQ(Count(), theCount + 1);
            continue;
        }
        // Called directly because the fixture's Add expects success. The count is checked after
        // the refused Add and again after Delete, so neither may touch the set.
        EXPECT_EQ(mIPTC->Add(theKey.get(), VARIANT_TRUE, theItem.put()), E_FAIL);
        EXPECT_NE(automationtest::TakeErrorDetails().description.find("IPTC name not found"), std::string::npos);
        EXPECT_EQ(Count(), theCount);
        EXPECT_EQ(Value(theCase.key), "");
        EXPECT_EQ(mIPTC->Delete(theKey.get()), S_OK);  // no key: nothing removed
        EXPECT_EQ(Count(), theCount);
    }
    ComPtr<IGraphicIPTC> theCopy;
    const std::string theOutput = EmbedAndReload(kJFIF + "\xFF\xD9", theCopy);
    EXPECT_EQ(ValueOf(theCopy, u"Caption"), "caption");
    EXPECT_EQ(ValueOf(theCopy, u"Headline"), "headline");
    EXPECT_EQ(ValueOf(theCopy, u"2:255"), "set");
    // The whole map is compared, so an extra dataset fails the test as much as a missing one. The
    // two version entries are not added by the test: Embed writes one for each record in use, here
    // 1 and 2.
    const std::map<std::string, std::string> kExifTool = {
        {"EnvelopeRecordVersion", "4"},    {"UniqueObjectName", "uno"}, {"ApplicationRecordVersion", "4"},
        {"ObjectName", "object"},          {"CatalogSets", "set"},      {"Headline", "headline"},
        {"Caption-Abstract", "caption"},
    };
    EXPECT_EQ(ExifToolTags(theOutput), kExifTool);
    // exiv2 leaves out the datasets it has no name for (2:255).
    const std::map<std::string, std::string> kExiv2 = {
        {"Iptc.Envelope.ModelVersion", "4"},      {"Iptc.Envelope.UNO", "uno"},
        {"Iptc.Application2.RecordVersion", "4"}, {"Iptc.Application2.ObjectName", "object"},
        {"Iptc.Application2.Headline", "headline"}, {"Iptc.Application2.Caption", "caption"},
    };
    EXPECT_EQ(Exiv2DataSets(theOutput), kExiv2);
}

// Made by tests/COM_Object/make-iptc-charset-fixtures.py with exiftool: a caption and a keyword in a
// character set that a 1:90 dataset declares (or not).
std::string CharsetFixture(const std::string& inName) {
    // The path starts at the source folder, so the fixtures are found whatever the working
    // directory is.
    return mvtest::ReadFileBytes(std::filesystem::path(MV_SOURCE_DIR) / "tests/COM_Object/iptc-charsets" / inName);
}

TEST_F(IPTCObjects, TextsAreReadInTheCharacterSetTheDataDeclares) {
    // The expected texts are UTF-8, whatever bytes the file holds. The file with the unknown
    // declaration has plain ASCII texts, which can be read without knowing the set.
    const struct {
        const char* file;
        const char* caption;
        const char* keyword;
    } kCases[] = {
        {"latin1-declared.jpg", "Crème", "Zürich"},   {"latin2-declared.jpg", "Łódź", "Kraków"},
        {"cyrillic-declared.jpg", "Крем", "Москва"},  {"utf8-declared.jpg", "Crème", "東京"},
        {"latin-undeclared.jpg", "Crème", "Zürich"},  {"unknown-declared.jpg", "Cream", "Tokyo"},
    };
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(theCase.file);
        Variant theInput(CharsetFixture(theCase.file));
        // Loading replaces the items of the previous file; if they stayed, Value would go on
        // giving the first file's caption.
        ASSERT_EQ(mIPTC->SetData(theInput.value), S_OK);
        EXPECT_EQ(Value(u"Caption"), theCase.caption);
        EXPECT_EQ(Value(u"Keyword"), theCase.keyword);
    }
}

// A new text is written so that the whole set reads as the script reads it, in exiftool (which decodes a
// UTF-8 declaration and reads anything else as Latin) and in exiv2 (which shows the bytes as they stand).
TEST_F(IPTCObjects, ANewTextIsWrittenSoThatTheWholeSetReadsAsOne) {
    MV_REQUIRE_ORACLES(jpegtest::kExifTool, kExiv2);
    const std::string kUtf8 = "\x1B%G";
    // The exiv2 columns hold raw bytes and so show which encoding was really written: the Cyrillic
    // keyword keeps its six single bytes beside an ASCII caption, but appears as UTF-8 once the
    // caption needs it. One Latin literal is split before its last "e", which the hex escape would
    // otherwise swallow.
    const struct {
        const char* file;
        const char16_t* caption;
        const char* declaration;  // the 1:90 bytes written, empty for none
        const char* keyword;      // as read before and after
        const char* exiv2Caption;
        const char* exiv2Keyword;
        bool exifToolKeyword;  // whether exiftool reads the keyword right
    } kCases[] = {
        // Another set is converted whole to UTF-8 and declared so when a new text goes beyond ASCII.
        {"latin1-declared.jpg", u"Crème brûlée", "\x1B%G", "Zürich", "Crème brûlée", "Zürich", true},
        {"latin2-declared.jpg", u"Gdańsk", "\x1B%G", "Kraków", "Gdańsk", "Kraków", true},
        {"cyrillic-declared.jpg", u"Сметана", "\x1B%G", "Москва", "Сметана", "Москва", true},
        // An ASCII text leaves the set as it stands.
        {"cyrillic-declared.jpg", u"Cream", "\x1B-L", "Москва", "Cream", "\xBC\xDE\xE1\xDA\xD2\xD0", false},
        {"utf8-declared.jpg", u"Crème brûlée", "\x1B%G", "東京", "Crème brûlée", "東京", true},
        // Undeclared Latin: a new text in Windows-1252 while it fits, else the set becomes declared UTF-8.
        {"latin-undeclared.jpg", u"Crème brûlée", "", "Zürich", "Cr\xE8me br\xFBl\xE9" "e", "Z\xFCrich", true},
        {"latin-undeclared.jpg", u"Сметана", "\x1B%G", "Zürich", "Сметана", "Zürich", true},
        {"unknown-declared.jpg", u"Cream cheese", "\x1B$B", "Tokyo", "Cream cheese", "Tokyo", true},
    };
    for (const auto& theCase : kCases) {
        // Some files occur in two rows, so the caption is needed to tell which one failed.
        SCOPED_TRACE(theCase.file + std::string(" ") + theCase.exiv2Caption);
        const std::string theFixture = CharsetFixture(theCase.file);
        Variant theInput(theFixture);
        ASSERT_EQ(mIPTC->SetData(theInput.value), S_OK);
        Add(u"Caption", true, theCase.caption);
        ComPtr<IGraphicIPTC> theCopy;
        const std::string theOutput = EmbedAndReload(theFixture, theCopy);
        EXPECT_EQ(ValueOf(theCopy, u"Caption"), Value(u"Caption"));
        // The test never touches the keyword, but the set may have been converted around it. It
        // has to read the same whether its bytes were kept or recoded.
        EXPECT_EQ(ValueOf(theCopy, u"Keyword"), theCase.keyword);
        EXPECT_EQ(ValueOf(theCopy, u"1:90"), theCase.declaration);

        const std::map<std::string, std::string> theDataSets = Exiv2DataSets(theOutput);
        // at() throws for a missing key, so a set written without a declaration is turned into the
        // empty text that its row expects.
        EXPECT_EQ(theDataSets.contains("Iptc.Envelope.CharacterSet") ? theDataSets.at("Iptc.Envelope.CharacterSet") : "",
                  theCase.declaration);
        EXPECT_EQ(theDataSets.at("Iptc.Application2.Caption"), theCase.exiv2Caption);
        EXPECT_EQ(theDataSets.at("Iptc.Application2.Keywords"), theCase.exiv2Keyword);
        const std::map<std::string, std::string> theTags = ExifToolTags(theOutput);
        EXPECT_EQ(theTags.at("Caption-Abstract"), Value(u"Caption"));
        // exiftool reads a set that is not declared as UTF-8 as Latin, so it cannot show the kept
        // Cyrillic bytes correctly. That row is checked through exiv2 alone.
        if (theCase.exifToolKeyword) {
            EXPECT_EQ(theTags.at("Keywords"), theCase.keyword);
        }
        EXPECT_EQ(theOutput.find(kUtf8) != std::string::npos, theCase.declaration == kUtf8);
    }

    // A set declaring a character set not known here cannot take a text beyond ASCII: nothing is made.
    Variant theInput(CharsetFixture("unknown-declared.jpg")), theOutput;
    ASSERT_EQ(mIPTC->SetData(theInput.value), S_OK);
    // Adding the text works; the failure comes when the set is embedded, because that is where the
    // text has to be put into the declared character set.
    Add(u"Caption", true, u"Crème");
    EXPECT_EQ(mIPTC->Embed(theInput.value, &theOutput.value), E_FAIL);
    EXPECT_NE(automationtest::TakeErrorDetails().description.find("character set the IPTC data declares"), std::string::npos);
    // The output variant must still be empty, so a caller cannot mistake a half-made picture for a
    // result.
    EXPECT_EQ(theOutput.value.vt, VT_EMPTY);
}

TEST_F(IPTCObjects, EmbedsIntoAFileByReplacingIt) {
    mvtest::TempDir theDir;
    // Has no APP0 segment, just an APP1 with a two-byte payload between the start and end markers,
    // so it shows where the IPTC segment goes when there is no JFIF header.
    const std::string kJPEG("\xFF\xD8\xFF\xE1\x00\x04xx\xFF\xD9", 10);
    const std::string thePath = (theDir / "photo.jpg").string();
    mvtest::WriteFileBytes(thePath, kJPEG);
    Add(u"Headline", false, u"News");
    Variant theInput(std::u16string(thePath.begin(), thePath.end()).c_str()), theOutput;
    ASSERT_EQ(mIPTC->Embed(theInput.value, &theOutput.value), S_OK);
    // For a path the result is again a text and not the picture's bytes; the picture itself is
    // written back to the file.
    EXPECT_EQ(theOutput.value.vt, VT_BSTR);
    const std::string theFile = mvtest::ReadFileBytes(thePath);
    // Without APP0 the new segment follows the start marker directly. The old APP1 and the end
    // marker, 8 bytes together, must still close the file.
    EXPECT_EQ(theFile.substr(0, 4), "\xFF\xD8\xFF\xED");
    EXPECT_EQ(theFile.substr(theFile.size() - 8), kJPEG.substr(2));

    UniqueBStr thePathText(SysAllocString(std::u16string(thePath.begin(), thePath.end()).c_str()));
    ComPtr<IGraphicIPTC> theCopy = automationtest::Make<GraphicIPTC, IGraphicIPTC>();
    ASSERT_EQ(theCopy->SetFile(thePathText.get()), S_OK);
    BSTR theText = nullptr;
    UniqueBStr theKey(SysAllocString(u"Headline"));
    theCopy->Value(theKey.get(), &theText);
    EXPECT_EQ(automationtest::Text(theText), "News");

    // A file that is not a JPEG is left alone; a missing one cannot be read.
    VariantClear(&theOutput.value);
    mvtest::WriteFileBytes(thePath, "GIF89a");
    EXPECT_EQ(mIPTC->Embed(theInput.value, &theOutput.value), E_FAIL);
    EXPECT_NE(automationtest::TakeErrorDetails().description.find("Unable to embed IPTC information in file."), std::string::npos);
    // The refused embedding must leave the file's content as it was.
    EXPECT_EQ(mvtest::ReadFileBytes(thePath), "GIF89a");
    Variant theMissing(u"/no/such/folder/photo.jpg");
    EXPECT_EQ(mIPTC->Embed(theMissing.value, &theOutput.value), E_FAIL);
    EXPECT_NE(automationtest::TakeErrorDetails().description.find("Unable to read file."), std::string::npos);
    UniqueBStr theMissingPath(SysAllocString(u"/no/such/folder/photo.jpg"));
    const HRESULT theResult = theCopy->SetFile(theMissingPath.get());
    // The upper half marks a failure in the interface's own facility. The lower half carries a
    // detail code that the test merely requires to be nonzero, so it does not depend on a
    // particular value. Embed reports the same missing path as plain E_FAIL.
    EXPECT_EQ(uint32_t(theResult) & 0xFFFF0000u, 0x80040000u);
    EXPECT_NE(uint32_t(theResult) & 0xFFFFu, 0u);
    EXPECT_NE(automationtest::TakeErrorDetails().description.find("Unable to access file"), std::string::npos);
    Variant theObject;
    // An object is neither a path nor a byte array, and the type alone is enough for the refusal,
    // so the pointer can stay null.
    theObject.value.vt = VT_DISPATCH;
    theObject.value.pdispVal = nullptr;
    EXPECT_EQ(mIPTC->Embed(theObject.value, &theOutput.value), E_FAIL);
    EXPECT_NE(automationtest::TakeErrorDetails().description.find("Source image is not a path or array of bytes"), std::string::npos);
}

}  // namespace
