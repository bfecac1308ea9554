/*
 * Opens two shared libraries at run time and forwards calls to functions found in them by name. A
 * macro list expands once into cache slots and once into forwarding functions, and each of these
 * goes through Lookup, which reads the library handle and keeps the address it finds. LoadOpenGL
 * has to succeed first, since Lookup finds nothing new without a handle. The context functions
 * take the same path to OSMesa, and ThreadGLContext keeps one context per thread, tied to the
 * library handle it was made under.
 */
#include "Graphics/OpenGLBinding.h"

#include "Utilities/Errors/ErrorList.h"

#include <GL/osmesa.h>
#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <string>
#include <type_traits>

namespace {

// The values index gNames and gLibraries, and the macro list passes these names as its first
// argument.
enum Library { GLU = 0, GL = 1 };

// One cache slot per listed function, plus three for the OSMesa calls, which are looked up by
// hand; kEntryCount sizes gEntries.
enum EntryPoint {
#define MV_GL_ENUM(lib, result, name, params, args) k_##name,
    MV_GL_ENTRY_POINTS(MV_GL_ENUM)
#undef MV_GL_ENUM
        kOSMesaCreateContextExt,
    kOSMesaDestroyContext,
    kOSMesaMakeCurrent,
    kEntryCount
};

// Serialises loading and resetting, and guards gNames. Lookup does not take it and relies on the
// atomics instead.
std::mutex gLoadLock;
std::string gNames[2] = {"libGLU.so.1", "libOSMesa.so.8"};
std::atomic<void*> gLibraries[2];
std::atomic<void*> gEntries[kEntryCount];

// The address of the name in the library: cached, or looked up when the library is loaded; null else.
void* Lookup(EntryPoint inEntry, Library inLibrary, const char* inName) {
    if (void* theAddress = gEntries[inEntry].load(std::memory_order_acquire)) return theAddress;
    void* theLibrary = gLibraries[inLibrary].load(std::memory_order_acquire);
    if (theLibrary == nullptr) return nullptr;
    void* theAddress = dlsym(theLibrary, inName);
    // Only a found address is cached, so a missing name is searched for again on each call.
    if (theAddress != nullptr) gEntries[inEntry].store(theAddress, std::memory_order_release);
    return theAddress;
}

// What an entry point answers when its function is missing: 0, null or nothing.
template <class Result>
Result Nothing() {
    if constexpr (!std::is_void_v<Result>) return Result{};
}

const char* GLUText(uint32_t inCode) {
    return reinterpret_cast<const char*>(mvgl::gluErrorString(GLenum(inCode)));
}

}  // namespace

namespace mvgl {
// For glEnable this makes mvgl::glEnable, which uses slot k_glEnable and looks up the string
// "glEnable".
#define MV_GL_DEFINE(lib, result, name, params, args)                                 \
    result name params {                                                              \
        using Proc = result(*) params;                                                \
        auto theProc = reinterpret_cast<Proc>(Lookup(k_##name, lib, #name));          \
        if (theProc == nullptr) return Nothing<result>();                                      \
        return theProc args;                                                          \
    }
MV_GL_ENTRY_POINTS(MV_GL_DEFINE)
#undef MV_GL_DEFINE
}  // namespace mvgl

int32_t LoadOpenGL() {
    std::lock_guard theGuard(gLoadLock);
    if (gLibraries[GLU].load() == nullptr) {
        void* theGLU = dlopen(gNames[GLU].c_str(), RTLD_NOW | RTLD_LOCAL);
        if (theGLU == nullptr) return 0;
        gLibraries[GLU].store(theGLU);
    }
    if (gLibraries[GL].load() == nullptr) {
        void* theGL = dlopen(gNames[GL].c_str(), RTLD_NOW | RTLD_LOCAL);
        if (theGL == nullptr) {
            dlclose(gLibraries[GLU].exchange(nullptr));
            return 0;
        }
        gLibraries[GL].store(theGL);
        // Registered only once both libraries are open; GLUText then reaches gluErrorString
        // through its forwarding function.
        SetGLUErrorString(&GLUText);
    }
    return 1;
}

GLContext wglCreateContext() {
    using Proc = OSMesaContext (*)(GLenum, GLint, GLint, GLint, OSMesaContext);
    auto theProc = reinterpret_cast<Proc>(Lookup(kOSMesaCreateContextExt, GL, "OSMesaCreateContextExt"));
    // The three zeros ask for no depth, stencil or accumulation bits, and the null shares no
    // display lists with another context.
    return theProc ? theProc(OSMESA_BGRA, 0, 0, 0, nullptr) : nullptr;
}

int32_t wglDeleteContext(GLContext inContext) {
    using Proc = void (*)(OSMesaContext);
    auto theProc = reinterpret_cast<Proc>(Lookup(kOSMesaDestroyContext, GL, "OSMesaDestroyContext"));
    if (theProc == nullptr || inContext == nullptr) return 0;
    theProc(static_cast<OSMesaContext>(inContext));
    return 1;
}

int32_t wglMakeCurrent(GLContext inContext, void* inPixels, int32_t inWidth, int32_t inHeight) {
    using Proc = GLboolean (*)(OSMesaContext, void*, GLenum, GLsizei, GLsizei);
    auto theProc = reinterpret_cast<Proc>(Lookup(kOSMesaMakeCurrent, GL, "OSMesaMakeCurrent"));
    if (theProc == nullptr) return 0;
    if (inContext == nullptr) return theProc(nullptr, nullptr, 0, 0, 0) ? 1 : 0;
    return theProc(static_cast<OSMesaContext>(inContext), inPixels, GL_UNSIGNED_BYTE, inWidth, inHeight) ? 1 : 0;
}

GLContext ThreadGLContext() {
    // Owned by its thread; freed by the library that made it (which stays mapped) when the thread ends.
    struct Owned {
        GLContext context = nullptr;
        void* library = nullptr;
        // Kept beside the context because, after a switch of libraries, Lookup would answer the
        // new library's function for an old context.
        void (*destroy)(OSMesaContext) = nullptr;
        void Free() {
            if (context != nullptr && destroy != nullptr) destroy(static_cast<OSMesaContext>(context));
            context = nullptr;
        }
        ~Owned() { Free(); }
    };
    thread_local Owned tOwned;
    void* theLibrary = gLibraries[GL].load(std::memory_order_acquire);
    if (theLibrary == nullptr) return nullptr;
    // A failed creation leaves the context null, so the next call tries again. A changed handle
    // means the context belongs to an earlier library.
    if (tOwned.context == nullptr || tOwned.library != theLibrary) {
        // Must run before destroy is overwritten, so that the old context goes to its own
        // library's function.
        tOwned.Free();
        using Proc = void (*)(OSMesaContext);
        tOwned.destroy = reinterpret_cast<Proc>(Lookup(kOSMesaDestroyContext, GL, "OSMesaDestroyContext"));
        tOwned.context = wglCreateContext();
        tOwned.library = theLibrary;
    }
    return tOwned.context;
}

void UseOpenGLLibraries(const char* inGLU, const char* inOpenGL) {
    std::lock_guard theGuard(gLoadLock);
    if (inGLU != nullptr) gNames[GLU] = inGLU;
    if (inOpenGL != nullptr) gNames[GL] = inOpenGL;
    gLibraries[GLU].store(nullptr);  // what was loaded stays mapped: addresses may still be in use
    gLibraries[GL].store(nullptr);
    // Lookup tries this cache before the library handle, so addresses left here would keep calls
    // going to the old library.
    for (auto& theEntry : gEntries) theEntry.store(nullptr);
    SetGLUErrorString(nullptr);
}

bool IsGLULoaded() { return gLibraries[GLU].load() != nullptr; }
bool IsOpenGLLoaded() { return gLibraries[GL].load() != nullptr; }
