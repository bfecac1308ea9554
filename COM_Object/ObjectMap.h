// The object map: every automation class of the library with what registration writes for it, what the
// type library says of it and, for the classes a client may create, its class factory. A class joins the
// library by adding its row.
//
// Rows sit in the order of the map; the automatic entries come after all the others wherever a walk
// over the map is made (class objects, registration, unregistration). The table is constant; the
// factories live as long as the library (function-local statics, made on first request).
#pragma once

#include "platform/com/ComModule.h"
#include "platform/com/DispatchTable.h"
#include "platform/com/Guid.h"

#include <span>
#include <string_view>

struct IClassFactory;

// The lock count of the library (every live object, every LockServer(TRUE) and every holder of the type
// library holds one) and the library's type library (COM_Object/LibraryTypes.h).
extern platform::com::ComModule gModule;

// The type library: its name, LIBID, version 1.0 and locale 0x409 (as numbers, and as the registry
// writes them), and its help text.
inline constexpr std::string_view kTypeLibName = "Morvellan6";
inline constexpr GUID kTypeLibId{0x7C4EED07, 0xC8BC, 0x4CD3, {0x96, 0x69, 0x87, 0xDF, 0xFC, 0x38, 0x4B, 0x3C}};
inline constexpr uint16_t kTypeLibMajor = 1;
inline constexpr uint16_t kTypeLibMinor = 0;
inline constexpr LCID kTypeLibLcid = 0x409;
inline constexpr std::string_view kTypeLibVersion = "1.0";
inline constexpr std::string_view kTypeLibLocale = "409";
inline constexpr std::string_view kTypeLibHelp = "Morvellan 6.0 Image Manipulation Library";

enum class ThreadingModel {
    Neutral,  // "Neutral" with Synchronization "Required": one call at a time per object
    Both,     // "Both", no Synchronization value
};

enum class MapSection { Main, Automatic };

// How the type library marks the class (which need not match whether a client can create it).
enum class TypeLibraryMark { Creatable, NonCreatable, Hidden };

struct ClassEntry {
    std::string_view className;      // "XColor": default values read "XColor Class"
    CLSID clsid;
    std::string_view interfaceName;  // "IXColor"
    const platform::com::DispatchTable& (*table)();  // the interface: its IID and members
    std::string_view help;           // the class's help text in the type library
    TypeLibraryMark mark;
    std::string_view progId;         // version-independent; the version-dependent one adds ".1"
    ThreadingModel threading;
    IClassFactory* (*factory)();     // the cached class factory; null: registered, never made by a client
    MapSection section;
};

std::span<const ClassEntry> ObjectMap();
