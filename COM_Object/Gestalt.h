// Gestalt ("Morvellan6.Gestalt"): "An object that gives general information about the environment": the
// build number, the QuickTime version, the graphics exporters and installed fonts as collections, the
// machine-wide settings LogErrors and MaxSize, a charset selecting the fonts listed, a message into the
// event log, and whole files read and written as byte arrays. Its engine is an EGestalt.
#pragma once

#include "COM_Object/AutomationObject.h"
#include "ESource/EGestalt.h"
#include "platform/com/Dispatch.h"

struct IGestalt : IDispatch {
    static constexpr IID kIID{0x439FA68A, 0x987C, 0x4926, {0x91, 0x22, 0x3D, 0x03, 0x83, 0x60, 0x90, 0x67}};
    virtual HRESULT get_Version(BSTR* outVersion) = 0;
    virtual HRESULT get_QuickTime(BSTR* outVersion) = 0;
    virtual HRESULT get_GraphicsExporters(IDispatch** outExporters) = 0;
    virtual HRESULT get_Fonts(IDispatch** outFonts) = 0;
    virtual HRESULT get_LogErrors(VARIANT_BOOL* outOn) = 0;
    virtual HRESULT put_LogErrors(VARIANT_BOOL inOn) = 0;
    virtual HRESULT get_MaxSize(int32_t* outSize) = 0;
    virtual HRESULT put_MaxSize(int32_t inSize) = 0;
    virtual HRESULT get_TextCharset(BSTR* outCharset) = 0;
    virtual HRESULT put_TextCharset(BSTR inCharset) = 0;
    virtual HRESULT Log(BSTR inMessage) = 0;
    virtual HRESULT Read(BSTR inPath, VARIANT* outData) = 0;
    virtual HRESULT Save(BSTR inPath, VARIANT inData) = 0;

protected:
    ~IGestalt() = default;
};

class Gestalt final : public AutomationObject<Gestalt, IGestalt> {
public:
    static constexpr CLSID kClassId{0x688699B6, 0xDEE9, 0x48BF, {0x8A, 0xD2, 0x08, 0x24, 0xA1, 0x85, 0x05, 0xF7}};
    static constexpr std::string_view kClassHelp = "An object that gives general information about the environment";

    explicit Gestalt(platform::com::ComModule* inModule, IUnknown* inOuter = nullptr);
    static const platform::com::DispatchTable& Table();

    HRESULT get_Version(BSTR* outVersion) override;
    HRESULT get_QuickTime(BSTR* outVersion) override;
    // A new Exporters collection: "Info Exporters" when it cannot be made.
    HRESULT get_GraphicsExporters(IDispatch** outExporters) override;
    // A new Fonts collection of the families of the object's charset: "Info Fonts" when it cannot be made.
    HRESULT get_Fonts(IDispatch** outFonts) override;
    HRESULT get_LogErrors(VARIANT_BOOL* outOn) override;
    HRESULT put_LogErrors(VARIANT_BOOL inOn) override;
    HRESULT get_MaxSize(int32_t* outSize) override;
    // Stores the value as it is; a registry that refuses the write fails the call.
    HRESULT put_MaxSize(int32_t inSize) override;
    HRESULT get_TextCharset(BSTR* outCharset) override;
    HRESULT put_TextCharset(BSTR inCharset) override;
    HRESULT Log(BSTR inMessage) override;
    // The whole file as a byte array; "Gestalt Read", the path and the Windows error when it cannot.
    HRESULT Read(BSTR inPath, VARIANT* outData) override;
    // Writes the byte array as the whole file; "Gestalt Save", the path and the error when it cannot.
    HRESULT Save(BSTR inPath, VARIANT inData) override;

protected:
    ~Gestalt() override;

private:
    EGestalt mEngine;
};
