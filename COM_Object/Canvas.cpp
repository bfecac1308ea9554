/*
 * Exposes a canvas engine to COM clients, by dispatch id through a static table or directly
 * through the interface's vtable. Both ways end in the same wrapper, which checks its pointers,
 * then converts arguments and runs the engine inside a callable given to CallEngine. Engine code 0
 * becomes S_OK; another code or an exception becomes a reported failure. Three helpers share the
 * handling of results: text is delivered on success only, while handles and drawing rectangles are
 * delivered after a failing engine code too. All wrappers work on the one mEngine of their object,
 * so a property set in one call is there for the next.
 */
#include "COM_Object/Canvas.h"

#include "platform/com/BStr.h"
#include "platform/com/Variant.h"

#include <string>

using platform::com::BStrView;
using platform::com::DispatchMember;
using platform::com::DispatchMembers;
using platform::com::DispatchTable;

// Gives IDispatch its map from names and ids to member functions. The table is a function-local
// constant, so every Canvas object shares it and the returned reference stays valid after any one
// object is gone.
const DispatchTable& Canvas::Table() {
    using M = DispatchMembers<Canvas>;
    // The number beside each name is its dispatch id. A property uses one id for both read and
    // write, so 40 entries cover the 59 methods of ICanvas: Width is id 3 for get_Width and
    // put_Width alike. A new member needs an entry here as well as its declaration, or clients
    // that call by name will not find it.
    static constexpr DispatchMember kMembers[] = {
        M::Property<&Canvas::get_Depth, &Canvas::put_Depth>(u"Depth", 1).Help("Color depth of the canvas"),
        M::Property<&Canvas::get_BitDepth, &Canvas::put_BitDepth>(u"BitDepth", 2).Help("Bit depth of the canvas"),
        M::Property<&Canvas::get_Width, &Canvas::put_Width>(u"Width", 3).Help("Width of the canvas in pixels"),
        M::Property<&Canvas::get_Height, &Canvas::put_Height>(u"Height", 4).Help("Height of the canvas in pixels"),
        M::Property<&Canvas::get_Color, &Canvas::put_Color>(u"Color", 5).Help("Default color of the canvas"),
        M::Property<&Canvas::get_PaintColor, &Canvas::put_PaintColor>(u"PaintColor", 6)
            .Help("Default color for filling shapes on the canvas"),
        M::Property<&Canvas::get_PenColor, &Canvas::put_PenColor>(u"PenColor", 7)
            .Help("Default color for drawing lines on the canvas"),
        M::Property<&Canvas::get_TextColor, &Canvas::put_TextColor>(u"TextColor", 8)
            .Help("Default color for drawing text on the canvas"),
        M::Property<&Canvas::get_PenSize, &Canvas::put_PenSize>(u"PenSize", 9)
            .Help("Default width of pen (in pixels) when drawing lines"),
        M::Property<&Canvas::get_TextFont, &Canvas::put_TextFont>(u"TextFont", 10)
            .Help("Default font when drawing text"),
        M::Property<&Canvas::get_TextSize, &Canvas::put_TextSize>(u"TextSize", 11)
            .Help("Default font size (in points) when drawing text"),
        M::Property<&Canvas::get_TextStyle, &Canvas::put_TextStyle>(u"TextStyle", 12)
            .Help("Default font style when drawing text"),
        M::Property<&Canvas::get_TextCharset, &Canvas::put_TextCharset>(u"TextCharset", 13)
            .Help("Default font charset to be used when drawing text"),
        M::Property<&Canvas::get_HAlign, &Canvas::put_HAlign>(u"HAlign", 14)
            .Help("Default horizontal alignment for aligned objects"),
        M::Property<&Canvas::get_VAlign, &Canvas::put_VAlign>(u"VAlign", 15)
            .Help("Default vertical alignment for aligned objects"),
        M::Property<&Canvas::get_Dither, &Canvas::put_Dither>(u"Dither", 16).Help("Whether colors are dithered or not"),
        M::Property<&Canvas::get_Pattern, &Canvas::put_Pattern>(u"Pattern", 17)
            .Help("The pattern (HBITMAP or HDC) to use when painting patterns"),
        M::Method<&Canvas::SetChannel>(u"SetChannel", 18)
            .Help("Sets the specied color channel using another canvas as an intensity map"),
        M::Method<&Canvas::Erase>(u"Erase", 19)
            .Help("Erases the whole of the canvas returning it to its natural color"),
        M::Method<&Canvas::Invert>(u"Invert", 20).Help("Inverts the colors on the canvas"),
        M::Method<&Canvas::Clear>(u"Clear", 21).Help("Resets the canvas to a just-created state"),
        M::Method<&Canvas::DrawFile>(u"DrawFile", 22).Help("Draws a graphic held in a file onto the canvas"),
        M::Method<&Canvas::DrawData>(u"DrawData", 23).Help("Draws a graphic held as raw data onto the canvas"),
        M::Method<&Canvas::DrawShape>(u"DrawShape", 24).Help("Draws or paints a shape onto the canvas"),
        M::Method<&Canvas::DrawText>(u"DrawText", 25).Help("Draws a string of text onto the canvas"),
        M::Method<&Canvas::DrawPS>(u"DrawPS", 26).Help("Executes a string of postscript on the canvas"),
        M::Method<&Canvas::DrawCanvas>(u"DrawCanvas", 27).Help("Draws another canvas onto the canvas"),
        M::Method<&Canvas::GetColor>(u"GetColor", 28).Help("Returns the color at a specific location"),
        M::Method<&Canvas::TextArea>(u"TextArea", 29).Help("Returns the area that a string of drawn text would fill"),
        M::Method<&Canvas::TextLength>(u"TextLength", 30)
            .Help("Returns the number of characters that would be drawn into a specified rectangle"),
        M::Method<&Canvas::SaveAs>(u"SaveAs", 31).Help("Saves the canvas as a file in a particular file format"),
        M::Method<&Canvas::GetAs>(u"GetAs", 32).Help("Gets the raw picture data in a particular file format"),
        M::Method<&Canvas::Select>(u"Select", 33).Help("Selects portions of the picture into an alpha channel"),
        M::Method<&Canvas::ReduceColors>(u"ReduceColors", 34).Help("Reduces the number of colors on the canvas"),
        M::Method<&Canvas::GetInfo>(u"GetInfo", 35).Help("Returns selected information about the canvas"),
        M::PropertyGet<&Canvas::get_Image>(u"Image", 36).Help("The image associated with this canvas"),
        M::Property<&Canvas::get_HDC, &Canvas::put_HDC>(u"HDC", 37).Help("The HDC"),
        M::Property<&Canvas::get_HBITMAP, &Canvas::put_HBITMAP>(u"HBITMAP", 38).Help("The HBITMAP"),
        M::Method<&Canvas::GetVanillaHBITMAP>(u"GetVanillaHBITMAP", 39).Help("Obtains a GDI+ safe HBITMAP"),
        M::Method<&Canvas::ReleaseVanillaHBITMAP>(u"ReleaseVanillaHBITMAP", 40).Help("Releases a GDI+ safe HBITMAP"),
    };
    // The table carries the interface's GUID together with the members, so both must describe the
    // same ICanvas.
    static constexpr DispatchTable kTable{ICanvas::kIID, kMembers};
    return kTable;
}

// Runs one of the engine's text getters, chosen by member pointer, and turns its UTF-8 result into
// a BSTR. The parameter type also picks the right overload when an engine name has several. Call
// it only inside CallEngine: it returns the raw engine code, and NewResultText can throw.
int32_t Canvas::GetText(int32_t (ECanvas::*inGet)(std::string&), BSTR* outText) {
    std::string theText;
    int32_t theResult = (mEngine.*inGet)(theText);
    // The string is allocated only on success, so after a failure *outText still holds what the
    // caller put there and there is nothing to free.
    if (theResult == 0) *outText = NewResultText(theText);
    return theResult;
}

// Runs one of the engine's handle getters. Automation has a signed 32-bit integer here, so the
// bits are kept and only the sign reading changes: 0x80000001 goes out as -2147483647, and the
// uint32_t casts in the setters turn it back into 0x80000001.
int32_t Canvas::GetHandle(int32_t (ECanvas::*inGet)(uint32_t&), int32_t* outHandle) {
    uint32_t theHandle = 0;
    int32_t theResult = (mEngine.*inGet)(theHandle);
    *outHandle = int32_t(theHandle);
    // The out-value has already been written at this point, whatever the code. If the engine
    // failed without setting theHandle, the caller reads 0.
    return theResult;
}

// Shared frame of the drawing methods: it lends inCall a local string for the rectangle, then
// hands that string out as a BSTR. As a template defined in this source file, it can be used only
// by the methods below it here.
template <class Call>
HRESULT Canvas::CallWithRect(BSTR* outRect, Call&& inCall) {
    return CallEngine(mEngine, [&] {
        std::string theRect;
        // If inCall throws, the allocation after it is skipped and *outRect stays untouched. With
        // a nonzero code the string is still allocated, so a caller that receives E_FAIL this way
        // also has a BSTR to free.
        int32_t theResult = inCall(theRect);
        *outRect = NewResultText(theRect);
        // The code is returned only after the rectangle is stored, and CallEngine then uses it to
        // choose between S_OK and the engine's error list.
        return theResult;
    });
}

HRESULT Canvas::get_Depth(BSTR* outDepth) {
    // The translator must remain the first statement, because it covers only what runs after it.
    MV_SE_TRANSLATOR();
    if (!outDepth) return E_POINTER;
    // The null test above has to come before this call, since GetText writes through outDepth
    // without testing it again.
    return CallEngine(mEngine, [&] { return GetText(&ECanvas::GetDepth, outDepth); });
}

HRESULT Canvas::put_Depth(BSTR inDepth) {
    MV_SE_TRANSLATOR();
    // TextOf runs inside the callable on purpose: if the conversion throws, CallEngine catches it
    // and answers a failed status. Outside the callable the exception would leave through the COM
    // boundary. The temporary string lives until the engine call has returned.
    return CallEngine(mEngine, [&] { return mEngine.SetDepth(TextOf(inDepth)); });
}

HRESULT Canvas::get_BitDepth(int32_t* outBitDepth) {
    MV_SE_TRANSLATOR();
    if (!outBitDepth) return E_POINTER;
    // The engine writes straight into the caller's variable, with no local copy between, so what
    // it holds after a failure is decided by the engine.
    return CallEngine(mEngine, [&] { return mEngine.GetBitDepth(*outBitDepth); });
}

HRESULT Canvas::put_BitDepth(int32_t inBitDepth) {
    MV_SE_TRANSLATOR();
    // The wrapper tests no range. A zero or negative number goes to the engine as it came, and the
    // engine's code decides between S_OK and E_FAIL.
    return CallEngine(mEngine, [&] { return mEngine.SetBitDepth(inBitDepth); });
}

HRESULT Canvas::get_Width(int32_t* outWidth) {
    MV_SE_TRANSLATOR();
    if (!outWidth) return E_POINTER;
    return CallEngine(mEngine, [&] { return mEngine.GetWidth(*outWidth); });
}

HRESULT Canvas::put_Width(int32_t inWidth) {
    MV_SE_TRANSLATOR();
    return CallEngine(mEngine, [&] { return mEngine.SetWidth(inWidth); });
}

HRESULT Canvas::get_Height(int32_t* outHeight) {
    MV_SE_TRANSLATOR();
    if (!outHeight) return E_POINTER;
    return CallEngine(mEngine, [&] { return mEngine.GetHeight(*outHeight); });
}

HRESULT Canvas::put_Height(int32_t inHeight) {
    MV_SE_TRANSLATOR();
    return CallEngine(mEngine, [&] { return mEngine.SetHeight(inHeight); });
}

HRESULT Canvas::get_Color(BSTR* outColor) {
    MV_SE_TRANSLATOR();
    if (!outColor) return E_POINTER;
    // This reads the canvas's own color property. The method GetColor further down is a separate
    // member that takes a point and calls GetPixelColor.
    return CallEngine(mEngine, [&] { return GetText(&ECanvas::GetColor, outColor); });
}

HRESULT Canvas::put_Color(BSTR inColor) {
    MV_SE_TRANSLATOR();
    // Color text is not parsed here; it only changes from UTF-16 to UTF-8. A null BSTR arrives at
    // the engine as the empty text, just as an empty string would.
    return CallEngine(mEngine, [&] { return mEngine.SetColor(TextOf(inColor)); });
}

HRESULT Canvas::get_PaintColor(BSTR* outPaintColor) {
    MV_SE_TRANSLATOR();
    if (!outPaintColor) return E_POINTER;
    return CallEngine(mEngine, [&] { return GetText(&ECanvas::GetPaintColor, outPaintColor); });
}

HRESULT Canvas::put_PaintColor(BSTR inPaintColor) {
    MV_SE_TRANSLATOR();
    return CallEngine(mEngine, [&] { return mEngine.SetPaintColor(TextOf(inPaintColor)); });
}

HRESULT Canvas::get_PenColor(BSTR* outPenColor) {
    MV_SE_TRANSLATOR();
    if (!outPenColor) return E_POINTER;
    return CallEngine(mEngine, [&] { return GetText(&ECanvas::GetPenColor, outPenColor); });
}

HRESULT Canvas::put_PenColor(BSTR inPenColor) {
    MV_SE_TRANSLATOR();
    return CallEngine(mEngine, [&] { return mEngine.SetPenColor(TextOf(inPenColor)); });
}

HRESULT Canvas::get_TextColor(BSTR* outTextColor) {
    MV_SE_TRANSLATOR();
    if (!outTextColor) return E_POINTER;
    return CallEngine(mEngine, [&] { return GetText(&ECanvas::GetTextColor, outTextColor); });
}

HRESULT Canvas::put_TextColor(BSTR inTextColor) {
    MV_SE_TRANSLATOR();
    return CallEngine(mEngine, [&] { return mEngine.SetTextColor(TextOf(inTextColor)); });
}

HRESULT Canvas::get_PenSize(int32_t* outPenSize) {
    MV_SE_TRANSLATOR();
    if (!outPenSize) return E_POINTER;
    // Integer properties need no helper, as the engine's int32_t reference can bind directly to
    // the out-argument.
    return CallEngine(mEngine, [&] { return mEngine.GetPenSize(*outPenSize); });
}

HRESULT Canvas::put_PenSize(int32_t inPenSize) {
    MV_SE_TRANSLATOR();
    return CallEngine(mEngine, [&] { return mEngine.SetPenSize(inPenSize); });
}

HRESULT Canvas::get_TextFont(BSTR* outTextFont) {
    MV_SE_TRANSLATOR();
    if (!outTextFont) return E_POINTER;
    return CallEngine(mEngine, [&] { return GetText(&ECanvas::GetTextFont, outTextFont); });
}

HRESULT Canvas::put_TextFont(BSTR inTextFont) {
    MV_SE_TRANSLATOR();
    return CallEngine(mEngine, [&] { return mEngine.SetTextFont(TextOf(inTextFont)); });
}

HRESULT Canvas::get_TextSize(int32_t* outTextSize) {
    MV_SE_TRANSLATOR();
    if (!outTextSize) return E_POINTER;
    return CallEngine(mEngine, [&] { return mEngine.GetTextSize(*outTextSize); });
}

HRESULT Canvas::put_TextSize(int32_t inTextSize) {
    MV_SE_TRANSLATOR();
    return CallEngine(mEngine, [&] { return mEngine.SetTextSize(inTextSize); });
}

HRESULT Canvas::get_TextStyle(BSTR* outTextStyle) {
    MV_SE_TRANSLATOR();
    if (!outTextStyle) return E_POINTER;
    return CallEngine(mEngine, [&] { return GetText(&ECanvas::GetTextStyle, outTextStyle); });
}

HRESULT Canvas::put_TextStyle(BSTR inTextStyle) {
    MV_SE_TRANSLATOR();
    // The style travels as text in both directions, so the wrapper needs no table of accepted
    // names, and new ones need no change here.
    return CallEngine(mEngine, [&] { return mEngine.SetTextStyle(TextOf(inTextStyle)); });
}

HRESULT Canvas::get_TextCharset(BSTR* outTextCharset) {
    MV_SE_TRANSLATOR();
    if (!outTextCharset) return E_POINTER;
    return CallEngine(mEngine, [&] { return GetText(&ECanvas::GetTextCharset, outTextCharset); });
}

HRESULT Canvas::put_TextCharset(BSTR inTextCharset) {
    MV_SE_TRANSLATOR();
    return CallEngine(mEngine, [&] { return mEngine.SetTextCharset(TextOf(inTextCharset)); });
}

HRESULT Canvas::get_HAlign(BSTR* outHAlign) {
    MV_SE_TRANSLATOR();
    if (!outHAlign) return E_POINTER;
    // Alignment is read as text through GetText, so a failed read leaves the caller's BSTR as it
    // was.
    return CallEngine(mEngine, [&] { return GetText(&ECanvas::GetHAlign, outHAlign); });
}

HRESULT Canvas::put_HAlign(BSTR inHAlign) {
    MV_SE_TRANSLATOR();
    return CallEngine(mEngine, [&] { return mEngine.SetHAlign(TextOf(inHAlign)); });
}

HRESULT Canvas::get_VAlign(BSTR* outVAlign) {
    MV_SE_TRANSLATOR();
    if (!outVAlign) return E_POINTER;
    return CallEngine(mEngine, [&] { return GetText(&ECanvas::GetVAlign, outVAlign); });
}

HRESULT Canvas::put_VAlign(BSTR inVAlign) {
    MV_SE_TRANSLATOR();
    return CallEngine(mEngine, [&] { return mEngine.SetVAlign(TextOf(inVAlign)); });
}

HRESULT Canvas::get_Dither(VARIANT_BOOL* outDither) {
    MV_SE_TRANSLATOR();
    if (!outDither) return E_POINTER;
    return CallEngine(mEngine, [&] {
        // A local bool is needed because VARIANT_BOOL is a 16-bit integer whose true value is -1,
        // not 1. It starts as false, so a failing getter that does not set it gives VARIANT_FALSE.
        bool theValue = false;
        int32_t theResult = mEngine.GetDither(theValue);
        *outDither = theValue ? VARIANT_TRUE : VARIANT_FALSE;
        return theResult;
    });
}

HRESULT Canvas::put_Dither(VARIANT_BOOL inDither) {
    MV_SE_TRANSLATOR();
    // Comparing with 0 accepts every nonzero value as true, so a client that passes 1 gets the
    // same effect as one that passes VARIANT_TRUE (-1).
    return CallEngine(mEngine, [&] { return mEngine.SetDither(inDither != 0); });
}

HRESULT Canvas::get_Pattern(int32_t* outPattern) {
    MV_SE_TRANSLATOR();
    if (!outPattern) return E_POINTER;
    return CallEngine(mEngine, [&] { return GetHandle(&ECanvas::GetPattern, outPattern); });
}

HRESULT Canvas::put_Pattern(int32_t inPattern) {
    MV_SE_TRANSLATOR();
    // A zero handle is turned away before the engine is asked, with the same status as a null
    // pointer. The HDC and HBITMAP setters have no such test and pass 0 on.
    if (inPattern == 0) return E_POINTER;
    return CallEngine(mEngine, [&] { return mEngine.SetPattern(uint32_t(inPattern)); });
}

HRESULT Canvas::SetChannel(BSTR theChannel, int32_t theImage) {
    MV_SE_TRANSLATOR();
    // theImage is a handle in signed form; the cast restores its bits, so a handle with the top
    // bit set survives the trip through the client.
    return CallEngine(mEngine, [&] { return mEngine.SetChannel(TextOf(theChannel), uint32_t(theImage)); });
}

HRESULT Canvas::Erase() {
    MV_SE_TRANSLATOR();
    return CallEngine(mEngine, [&] { return mEngine.Erase(); });
}

HRESULT Canvas::Invert() {
    MV_SE_TRANSLATOR();
    return CallEngine(mEngine, [&] { return mEngine.Invert(); });
}

HRESULT Canvas::Clear() {
    MV_SE_TRANSLATOR();
    // Clear acts on the engine in place: the Canvas object and its mEngine remain the same, so
    // clients keep their interface pointer.
    return CallEngine(mEngine, [&] { return mEngine.Clear(); });
}

HRESULT Canvas::DrawFile(BSTR thePath, BSTR theParams, BSTR* theRect) {
    MV_SE_TRANSLATOR();
    if (!theRect) return E_POINTER;
    // The parameter outRect is CallWithRect's local UTF-8 string, while theRect is the client's
    // BSTR. The engine fills the first, and the helper converts it into the second.
    return CallWithRect(theRect, [&](std::string& outRect) {
        return mEngine.DrawFile(TextOf(thePath), TextOf(theParams), outRect);
    });
}

HRESULT Canvas::DrawData(VARIANT theData, BSTR theType, BSTR theParams, BSTR* theRect) {
    MV_SE_TRANSLATOR();
    if (!theRect) return E_POINTER;
    return CallWithRect(theRect, [&](std::string& outRect) {
        // theData is handed on as received, without looking at its type here, so deciding which
        // kinds of VARIANT hold usable picture data is left to the engine.
        return mEngine.DrawData(theData, TextOf(theType), TextOf(theParams), outRect);
    });
}

HRESULT Canvas::DrawShape(BSTR theShape, BSTR theParams, BSTR* theRect) {
    MV_SE_TRANSLATOR();
    if (!theRect) return E_POINTER;
    return CallWithRect(theRect, [&](std::string& outRect) {
        return mEngine.DrawShape(TextOf(theShape), TextOf(theParams), outRect);
    });
}

HRESULT Canvas::DrawText(BSTR theText, BSTR theParams, BSTR* theRect) {
    MV_SE_TRANSLATOR();
    if (!theRect) return E_POINTER;
    return CallWithRect(theRect, [&](std::string& outRect) {
        // The drawn text stays UTF-16 all the way, copied into a u16string without passing through
        // UTF-8, while the parameters are converted like other option texts. Changing one of the
        // two conversions means changing the engine's signature too.
        return mEngine.DrawText(std::u16string(BStrView(theText)), TextOf(theParams), outRect);
    });
}

HRESULT Canvas::DrawPS(BSTR thePS, BSTR theParams, BSTR* theRect) {
    MV_SE_TRANSLATOR();
    if (!theRect) return E_POINTER;
    return CallWithRect(theRect, [&](std::string& outRect) {
        // Unlike the text of DrawText, the PostScript source goes to the engine as UTF-8.
        return mEngine.DrawPS(TextOf(thePS), TextOf(theParams), outRect);
    });
}

HRESULT Canvas::DrawCanvas(int32_t theImage, BSTR theParams, BSTR* theRect) {
    MV_SE_TRANSLATOR();
    if (!theRect) return E_POINTER;
    return CallWithRect(theRect, [&](std::string& outRect) {
        // The other canvas is named by a number, not by an interface pointer, so this call takes
        // no COM reference on it.
        return mEngine.DrawCanvas(uint32_t(theImage), TextOf(theParams), outRect);
    });
}

HRESULT Canvas::GetColor(BSTR thePoint, BSTR* theColor) {
    MV_SE_TRANSLATOR();
    if (!theColor) return E_POINTER;
    // GetText cannot serve here because its member pointer has no place for the point argument.
    // The body repeats its rule instead: a string is allocated only when the code is 0.
    return CallEngine(mEngine, [&] {
        std::string theText;
        int32_t theResult = mEngine.GetPixelColor(TextOf(thePoint), theText);
        if (theResult == 0) *theColor = NewResultText(theText);
        return theResult;
    });
}

HRESULT Canvas::TextArea(BSTR theText, BSTR theParams, VARIANT* theWidth, VARIANT* theHeight, VARIANT* theLineHeight,
                         BSTR* theReturn) {
    MV_SE_TRANSLATOR();
    // All six pointers are tested together, before the engine runs, so a refused call writes none
    // of the results. An empty but non-null BSTR passes the test.
    if (!theWidth || !theHeight || !theLineHeight || !theReturn || !theText || !theParams) return E_POINTER;
    return CallEngine(mEngine, [&] {
        std::string theResultText;
        // The engine receives the three VARIANT pointers themselves and fills them, whereas the
        // returned text goes through a local string and is converted afterwards.
        int32_t theResult = mEngine.TextArea(std::u16string(BStrView(theText)), TextOf(theParams), theWidth, theHeight,
                                             theLineHeight, theResultText);
        // After a failing code theReturn is left alone, although the engine may already have
        // written to the VARIANTs.
        if (theResult == 0) *theReturn = NewResultText(theResultText);
        return theResult;
    });
}

HRESULT Canvas::TextLength(BSTR theText, BSTR theParams, VARIANT* theLength1, int32_t* theLength2) {
    MV_SE_TRANSLATOR();
    if (!theLength1 || !theLength2) return E_POINTER;
    return CallEngine(mEngine, [&] {
        // Two outputs leave by different routes: theLength1 as a VARIANT pointer, theLength2 as a
        // reference to the caller's integer. The wrapper sets neither beforehand.
        return mEngine.TextLength(std::u16string(BStrView(theText)), TextOf(theParams), theLength1, *theLength2);
    });
}

HRESULT Canvas::SaveAs(BSTR thePath, BSTR theParams) {
    MV_SE_TRANSLATOR();
    // Both texts are converted before the engine starts, so a conversion that throws means SaveAs
    // never begins.
    return CallEngine(mEngine, [&] { return mEngine.SaveAs(TextOf(thePath), TextOf(theParams)); });
}

HRESULT Canvas::GetAs(BSTR theType, BSTR theParams, VARIANT* theData) {
    MV_SE_TRANSLATOR();
    if (!theData) return E_POINTER;
    // theData goes straight to the engine, and the wrapper neither initializes nor clears it. A
    // VARIANT that is to receive a result has to be initialized by the caller.
    return CallEngine(mEngine, [&] { return mEngine.GetAs(TextOf(theType), TextOf(theParams), theData); });
}

HRESULT Canvas::Select(BSTR theType, BSTR theParams) {
    MV_SE_TRANSLATOR();
    return CallEngine(mEngine, [&] { return mEngine.Select(TextOf(theType), TextOf(theParams)); });
}

HRESULT Canvas::ReduceColors(VARIANT thePalette, int32_t theColors, VARIANT_BOOL theDither) {
    MV_SE_TRANSLATOR();
    // The palette stays a VARIANT for the engine to interpret; only the dither flag is normalized
    // here, any nonzero value counting as true.
    return CallEngine(mEngine, [&] { return mEngine.ReduceColors(thePalette, theColors, theDither != 0); });
}

HRESULT Canvas::GetInfo(BSTR theType, VARIANT* theInfo) {
    MV_SE_TRANSLATOR();
    if (!theInfo) return E_POINTER;
    // The result is a VARIANT because its type can differ with the kind of information asked for
    // in theType.
    return CallEngine(mEngine, [&] { return mEngine.GetInfo(TextOf(theType), theInfo); });
}

HRESULT Canvas::get_Image(int32_t* theImage) {
    MV_SE_TRANSLATOR();
    if (!theImage) return E_POINTER;
    // The read goes to GetHDC, so a change to that engine getter changes this property as well.
    // There is no matching setter under the name Image.
    return CallEngine(mEngine, [&] { return GetHandle(&ECanvas::GetHDC, theImage); });
}

HRESULT Canvas::get_HDC(int32_t* theHDC) {
    MV_SE_TRANSLATOR();
    if (!theHDC) return E_POINTER;
    return CallEngine(mEngine, [&] { return GetHandle(&ECanvas::GetHDC, theHDC); });
}

HRESULT Canvas::put_HDC(int32_t theHDC) {
    MV_SE_TRANSLATOR();
    // Whether 0 is a meaningful value is left to the engine, whose code becomes the status of the
    // property write.
    return CallEngine(mEngine, [&] { return mEngine.SetHDC(uint32_t(theHDC)); });
}

HRESULT Canvas::get_HBITMAP(int32_t* theHBITMAP) {
    MV_SE_TRANSLATOR();
    if (!theHBITMAP) return E_POINTER;
    return CallEngine(mEngine, [&] { return GetHandle(&ECanvas::GetHBITMAP, theHBITMAP); });
}

HRESULT Canvas::put_HBITMAP(int32_t theHBITMAP) {
    MV_SE_TRANSLATOR();
    return CallEngine(mEngine, [&] { return mEngine.SetHBITMAP(uint32_t(theHBITMAP)); });
}

HRESULT Canvas::GetVanillaHBITMAP(int32_t* theHBITMAP) {
    MV_SE_TRANSLATOR();
    if (!theHBITMAP) return E_POINTER;
    // GetHandle stores its number even when the engine fails, so the client should test the status
    // before using the handle.
    return CallEngine(mEngine, [&] { return GetHandle(&ECanvas::GetVanillaHBITMAP, theHBITMAP); });
}

HRESULT Canvas::ReleaseVanillaHBITMAP(int32_t theHBITMAP) {
    MV_SE_TRANSLATOR();
    // Pass the number exactly as GetVanillaHBITMAP gave it: the cast undoes that method's
    // conversion, so a negative value such as -2147483647 becomes 0x80000001 again.
    return CallEngine(mEngine, [&] { return mEngine.ReleaseVanillaHBITMAP(uint32_t(theHBITMAP)); });
}
