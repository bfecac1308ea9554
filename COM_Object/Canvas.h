// Canvas ("Morvellan6.Canvas"): "An object that you can draw and paint onto". The automation object
// scripts draw on: every member of its dual interface ICanvas is the wrapper of one ECanvas method
// (ESource/ECanvas.h), which holds all the state. Members come in the order of their dispatch ids, a
// property's read before its write; members whose operations are not built yet fail with a clear error,
// and no dispatch id ever moves.
#pragma once

#include "COM_Object/AutomationObject.h"
#include "ESource/ECanvas.h"
#include "platform/com/Dispatch.h"

#include <string>

// The binary contract with clients that call through the vtable. They find methods by position, so
// the order below is fixed: counting from 0, the three IUnknown and four IDispatch methods come
// first, get_Depth is slot 7 and get_Width slot 11. Inserting, removing or reordering a method
// would make clients already built call the wrong one. Clients that use IDispatch reach the same
// methods by the ids in Canvas::Table.
struct ICanvas : IDispatch {
    // By COM's rules an interface GUID stands for one fixed set of methods and signatures, so a
    // changed vtable needs a new GUID. The dispatch table and the error reports use this same
    // value.
    static constexpr IID kIID{0xE1AD6BA4, 0xA196, 0x43A7, {0x9A, 0xC5, 0xDF, 0x70, 0x7D, 0x84, 0x3D, 0x1B}};
    // The usual COM ownership of strings holds throughout: a BSTR passed in stays the caller's,
    // and a BSTR handed out through a pointer is the caller's to free.
    virtual HRESULT get_Depth(BSTR* outDepth) = 0;
    virtual HRESULT put_Depth(BSTR inDepth) = 0;
    virtual HRESULT get_BitDepth(int32_t* outBitDepth) = 0;
    virtual HRESULT put_BitDepth(int32_t inBitDepth) = 0;
    virtual HRESULT get_Width(int32_t* outWidth) = 0;
    virtual HRESULT put_Width(int32_t inWidth) = 0;
    virtual HRESULT get_Height(int32_t* outHeight) = 0;
    virtual HRESULT put_Height(int32_t inHeight) = 0;
    virtual HRESULT get_Color(BSTR* outColor) = 0;
    virtual HRESULT put_Color(BSTR inColor) = 0;
    virtual HRESULT get_PaintColor(BSTR* outPaintColor) = 0;
    virtual HRESULT put_PaintColor(BSTR inPaintColor) = 0;
    virtual HRESULT get_PenColor(BSTR* outPenColor) = 0;
    virtual HRESULT put_PenColor(BSTR inPenColor) = 0;
    virtual HRESULT get_TextColor(BSTR* outTextColor) = 0;
    virtual HRESULT put_TextColor(BSTR inTextColor) = 0;
    virtual HRESULT get_PenSize(int32_t* outPenSize) = 0;
    virtual HRESULT put_PenSize(int32_t inPenSize) = 0;
    virtual HRESULT get_TextFont(BSTR* outTextFont) = 0;
    virtual HRESULT put_TextFont(BSTR inTextFont) = 0;
    virtual HRESULT get_TextSize(int32_t* outTextSize) = 0;
    virtual HRESULT put_TextSize(int32_t inTextSize) = 0;
    virtual HRESULT get_TextStyle(BSTR* outTextStyle) = 0;
    virtual HRESULT put_TextStyle(BSTR inTextStyle) = 0;
    virtual HRESULT get_TextCharset(BSTR* outTextCharset) = 0;
    virtual HRESULT put_TextCharset(BSTR inTextCharset) = 0;
    virtual HRESULT get_HAlign(BSTR* outHAlign) = 0;
    virtual HRESULT put_HAlign(BSTR inHAlign) = 0;
    virtual HRESULT get_VAlign(BSTR* outVAlign) = 0;
    virtual HRESULT put_VAlign(BSTR inVAlign) = 0;
    // VARIANT_BOOL has 16 bits, with -1 for true and 0 for false. Reads give exactly these two
    // values; writes take every nonzero value as true.
    virtual HRESULT get_Dither(VARIANT_BOOL* outDither) = 0;
    virtual HRESULT put_Dither(VARIANT_BOOL inDither) = 0;
    // Handles cross this interface as int32_t holding the bits of an unsigned number, so a valid
    // handle can look negative. Test it against 0, not for being greater than 0.
    virtual HRESULT get_Pattern(int32_t* outPattern) = 0;
    virtual HRESULT put_Pattern(int32_t inPattern) = 0;
    virtual HRESULT SetChannel(BSTR theChannel, int32_t theImage) = 0;
    virtual HRESULT Erase() = 0;
    virtual HRESULT Invert() = 0;
    virtual HRESULT Clear() = 0;
    // In the six drawing methods theRect is required: a null pointer is refused before anything is
    // drawn, even if the client has no use for the rectangle.
    virtual HRESULT DrawFile(BSTR thePath, BSTR theParams, BSTR* theRect) = 0;
    virtual HRESULT DrawData(VARIANT theData, BSTR theType, BSTR theParams, BSTR* theRect) = 0;
    virtual HRESULT DrawShape(BSTR theShape, BSTR theParams, BSTR* theRect) = 0;
    virtual HRESULT DrawText(BSTR theText, BSTR theParams, BSTR* theRect) = 0;
    virtual HRESULT DrawPS(BSTR thePS, BSTR theParams, BSTR* theRect) = 0;
    virtual HRESULT DrawCanvas(int32_t theImage, BSTR theParams, BSTR* theRect) = 0;
    // Distinct from the Color property: this one reads the color at a point, and theColor is set
    // only on success.
    virtual HRESULT GetColor(BSTR thePoint, BSTR* theColor) = 0;
    virtual HRESULT TextArea(BSTR theText, BSTR theParams, VARIANT* theWidth, VARIANT* theHeight,
                             VARIANT* theLineHeight, BSTR* theReturn) = 0;
    // Both length pointers are required, also when the client wants only one of the two values.
    virtual HRESULT TextLength(BSTR theText, BSTR theParams, VARIANT* theLength1, int32_t* theLength2) = 0;
    virtual HRESULT SaveAs(BSTR thePath, BSTR theParams) = 0;
    virtual HRESULT GetAs(BSTR theType, BSTR theParams, VARIANT* theData) = 0;
    virtual HRESULT Select(BSTR theType, BSTR theParams) = 0;
    virtual HRESULT ReduceColors(VARIANT thePalette, int32_t theColors, VARIANT_BOOL theDither) = 0;
    virtual HRESULT GetInfo(BSTR theType, VARIANT* theInfo) = 0;
    // Read-only, with no put_Image beside it. Since it shares its handle with HDC, put_HDC is the
    // setter that belongs to the same engine value.
    virtual HRESULT get_Image(int32_t* theImage) = 0;
    virtual HRESULT get_HDC(int32_t* theHDC) = 0;
    virtual HRESULT put_HDC(int32_t theHDC) = 0;
    virtual HRESULT get_HBITMAP(int32_t* theHBITMAP) = 0;
    virtual HRESULT put_HBITMAP(int32_t theHBITMAP) = 0;
    // The number obtained here is the one to give to ReleaseVanillaHBITMAP, unchanged.
    virtual HRESULT GetVanillaHBITMAP(int32_t* theHBITMAP) = 0;
    virtual HRESULT ReleaseVanillaHBITMAP(int32_t theHBITMAP) = 0;

protected:
    // Protected, so that nobody can delete an object through an ICanvas pointer; its life ends
    // through Release. It is not virtual either, because a virtual destructor would take up slots
    // in the vtable.
    ~ICanvas() = default;
};

// Implements ICanvas on top of the engine it holds. The base supplies IUnknown, IDispatch and
// error reporting, and finds kClassId and Table by name in this class, so those two must keep
// their names and stay accessible to it. Being final, the class gives its non-virtual parts no
// derived class to reckon with.
class Canvas final : public AutomationObject<Canvas, ICanvas> {
public:
    // Identifies the class, while ICanvas::kIID identifies the interface; an error report carries
    // both. Clients create the object by this value, so changing it would cut off existing
    // registrations.
    static constexpr CLSID kClassId{0xE224980C, 0x50D9, 0x48EF, {0xA9, 0xF9, 0xD0, 0xF3, 0x7E, 0xA0, 0x0D, 0x7C}};
    static constexpr std::string_view kClassHelp = "An object that you can draw and paint onto";

    using AutomationObject::AutomationObject;
    // Static, because the members are the same for every canvas and can be looked up without an
    // object.
    static const platform::com::DispatchTable& Table();

    // The override on each method makes the compiler reject a signature that drifts from ICanvas,
    // but it does not check the order, which only the interface fixes.
    HRESULT get_Depth(BSTR* outDepth) override;
    HRESULT put_Depth(BSTR inDepth) override;
    HRESULT get_BitDepth(int32_t* outBitDepth) override;
    HRESULT put_BitDepth(int32_t inBitDepth) override;
    HRESULT get_Width(int32_t* outWidth) override;
    HRESULT put_Width(int32_t inWidth) override;
    HRESULT get_Height(int32_t* outHeight) override;
    HRESULT put_Height(int32_t inHeight) override;
    HRESULT get_Color(BSTR* outColor) override;
    HRESULT put_Color(BSTR inColor) override;
    HRESULT get_PaintColor(BSTR* outPaintColor) override;
    HRESULT put_PaintColor(BSTR inPaintColor) override;
    HRESULT get_PenColor(BSTR* outPenColor) override;
    HRESULT put_PenColor(BSTR inPenColor) override;
    HRESULT get_TextColor(BSTR* outTextColor) override;
    HRESULT put_TextColor(BSTR inTextColor) override;
    HRESULT get_PenSize(int32_t* outPenSize) override;
    HRESULT put_PenSize(int32_t inPenSize) override;
    HRESULT get_TextFont(BSTR* outTextFont) override;
    HRESULT put_TextFont(BSTR inTextFont) override;
    HRESULT get_TextSize(int32_t* outTextSize) override;
    HRESULT put_TextSize(int32_t inTextSize) override;
    HRESULT get_TextStyle(BSTR* outTextStyle) override;
    HRESULT put_TextStyle(BSTR inTextStyle) override;
    HRESULT get_TextCharset(BSTR* outTextCharset) override;
    HRESULT put_TextCharset(BSTR inTextCharset) override;
    HRESULT get_HAlign(BSTR* outHAlign) override;
    HRESULT put_HAlign(BSTR inHAlign) override;
    HRESULT get_VAlign(BSTR* outVAlign) override;
    HRESULT put_VAlign(BSTR inVAlign) override;
    HRESULT get_Dither(VARIANT_BOOL* outDither) override;
    HRESULT put_Dither(VARIANT_BOOL inDither) override;
    HRESULT get_Pattern(int32_t* outPattern) override;
    HRESULT put_Pattern(int32_t inPattern) override;
    HRESULT SetChannel(BSTR theChannel, int32_t theImage) override;
    HRESULT Erase() override;
    HRESULT Invert() override;
    HRESULT Clear() override;
    HRESULT DrawFile(BSTR thePath, BSTR theParams, BSTR* theRect) override;
    HRESULT DrawData(VARIANT theData, BSTR theType, BSTR theParams, BSTR* theRect) override;
    HRESULT DrawShape(BSTR theShape, BSTR theParams, BSTR* theRect) override;
    HRESULT DrawText(BSTR theText, BSTR theParams, BSTR* theRect) override;
    HRESULT DrawPS(BSTR thePS, BSTR theParams, BSTR* theRect) override;
    HRESULT DrawCanvas(int32_t theImage, BSTR theParams, BSTR* theRect) override;
    HRESULT GetColor(BSTR thePoint, BSTR* theColor) override;
    // A null text or parameter string is refused with E_POINTER.
    HRESULT TextArea(BSTR theText, BSTR theParams, VARIANT* theWidth, VARIANT* theHeight, VARIANT* theLineHeight,
                     BSTR* theReturn) override;
    HRESULT TextLength(BSTR theText, BSTR theParams, VARIANT* theLength1, int32_t* theLength2) override;
    HRESULT SaveAs(BSTR thePath, BSTR theParams) override;
    HRESULT GetAs(BSTR theType, BSTR theParams, VARIANT* theData) override;
    HRESULT Select(BSTR theType, BSTR theParams) override;
    HRESULT ReduceColors(VARIANT thePalette, int32_t theColors, VARIANT_BOOL theDither) override;
    HRESULT GetInfo(BSTR theType, VARIANT* theInfo) override;
    // Image and HDC give the same handle.
    HRESULT get_Image(int32_t* theImage) override;
    HRESULT get_HDC(int32_t* theHDC) override;
    HRESULT put_HDC(int32_t theHDC) override;
    HRESULT get_HBITMAP(int32_t* theHBITMAP) override;
    HRESULT put_HBITMAP(int32_t theHBITMAP) override;
    HRESULT GetVanillaHBITMAP(int32_t* theHBITMAP) override;
    HRESULT ReleaseVanillaHBITMAP(int32_t theHBITMAP) override;

    // Direct access for C++ code that already holds the object. Calls made this way skip
    // CallEngine, so the caller must handle the engine's codes, errors and exceptions itself. The
    // reference is good only while the Canvas lives.
    ECanvas& Engine() { return mEngine; }

private:
    // An engine read of a text or a handle, stored into the out-argument.
    int32_t GetText(int32_t (ECanvas::*inGet)(std::string&), BSTR* outText);
    // Unlike GetText, it writes its out-argument after a failing code too.
    int32_t GetHandle(int32_t (ECanvas::*inGet)(uint32_t&), int32_t* outHandle);
    // A drawing call's rectangle text goes out whether the call succeeded or not.
    template <class Call>
    HRESULT CallWithRect(BSTR* outRect, Call&& inCall);

    // Held by value, so each Canvas has an engine of its own that is built and destroyed with it.
    ECanvas mEngine;
};
