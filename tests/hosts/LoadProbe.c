/* A host that links none of the project's libraries: it loads the graphics library by path with
 * dlopen (RTLD_NOW), as an in-process server is loaded, calls a settings export and asks
 * DllGetClassObject for the class factory of the class named on the command line.
 *
 *   mvloadprobe <library> <CLSID as 32 hexadecimal digits>
 *
 * Prints "MaxSize <n>" and "DllGetClassObject <hresult>"; exits 0 when both calls were made and the
 * factory was handed out, else 1 with the reason on standard error. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

typedef struct {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
} Guid;

/* IUnknown's slots: QueryInterface, AddRef, Release. */
typedef struct Unknown {
    struct {
        int32_t (*QueryInterface)(struct Unknown*, const Guid*, void**);
        uint32_t (*AddRef)(struct Unknown*);
        uint32_t (*Release)(struct Unknown*);
    } * vtable;
} Unknown;

static const Guid kIIDUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

static int ParseGuid(const char* inText, Guid* outGuid) {
    unsigned int theBytes[16];
    if (strlen(inText) != 32) return 0;
    for (int i = 0; i < 16; ++i)
        if (sscanf(inText + 2 * i, "%2x", &theBytes[i]) != 1) return 0;
    outGuid->data1 = (uint32_t)theBytes[0] << 24 | theBytes[1] << 16 | theBytes[2] << 8 | theBytes[3];
    outGuid->data2 = (uint16_t)(theBytes[4] << 8 | theBytes[5]);
    outGuid->data3 = (uint16_t)(theBytes[6] << 8 | theBytes[7]);
    for (int i = 0; i < 8; ++i) outGuid->data4[i] = (uint8_t)theBytes[8 + i];
    return 1;
}

int main(int argc, char** argv) {
    Guid theClass;
    if (argc != 3 || !ParseGuid(argv[2], &theClass)) {
        fprintf(stderr, "usage: mvloadprobe <library> <CLSID as 32 hexadecimal digits>\n");
        return 1;
    }
    void* theLibrary = dlopen(argv[1], RTLD_NOW);
    if (!theLibrary) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    int32_t (*theAttach)(void) = (int32_t (*)(void))dlsym(theLibrary, "DllModuleAttach");
    void (*theDetach)(void) = (void (*)(void))dlsym(theLibrary, "DllModuleDetach");
    int32_t (*theMaxSize)(void) = (int32_t (*)(void))dlsym(theLibrary, "_NSettings_get_MaxSize");
    int32_t (*theGetClassObject)(const Guid*, const Guid*, void**) =
        (int32_t (*)(const Guid*, const Guid*, void**))dlsym(theLibrary, "DllGetClassObject");
    if (!theAttach || !theDetach || !theMaxSize || !theGetClassObject) {
        fprintf(stderr, "missing export\n");
        return 1;
    }
    if (theAttach() == 0) {
        fprintf(stderr, "DllModuleAttach refused the load\n");
        return 1;
    }
    printf("MaxSize %d\n", (int)theMaxSize());
    Unknown* theFactory = NULL;
    int32_t theResult = theGetClassObject(&theClass, &kIIDUnknown, (void**)&theFactory);
    printf("DllGetClassObject 0x%08x\n", (unsigned)theResult);
    if (theResult == 0 && theFactory) theFactory->vtable->Release(theFactory);
    theDetach();
    return theResult == 0 && theFactory ? 0 : 1;
}
