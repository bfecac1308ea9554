// Stand-ins for the GDI+ library, loaded by the helper program (mvgdiplus) in the helper tests: with
// MV_FAKE_HANG its start never returns; with MV_FAKE_FORK its start forks a child that sleeps until
// killed; with MV_FAKE_SETSID a picture's load forks a child that leaves the helper's session and group and
// sleeps; every picture fails to load. The other entries are there only to be found.
#include <signal.h>
#include <unistd.h>

extern "C" {

__attribute__((visibility("default"))) int GdiplusStartup(void*, const void*, void*) {
#if defined(MV_FAKE_HANG)
    for (;;) pause();
#elif defined(MV_FAKE_FORK)
    if (fork() == 0)
        for (;;) pause();
#endif
    return 0;
}

__attribute__((visibility("default"))) int GdipLoadImageFromDelegate_linux() {
#if defined(MV_FAKE_SETSID)
    if (fork() == 0) {
        setsid();
        for (;;) pause();
    }
#endif
    return 2;
}

#define MV_FAKE_ENTRY(name) \
    __attribute__((visibility("default"))) int name() { return 2; }
MV_FAKE_ENTRY(GdipDisposeImage)
MV_FAKE_ENTRY(GdipGetImageRawFormat)
MV_FAKE_ENTRY(GdipGetImagePixelFormat)
MV_FAKE_ENTRY(GdipGetImageType)
MV_FAKE_ENTRY(GdipImageGetFrameCount)
MV_FAKE_ENTRY(GdipImageSelectActiveFrame)
MV_FAKE_ENTRY(GdipGetImageWidth)
MV_FAKE_ENTRY(GdipGetImageHeight)
MV_FAKE_ENTRY(GdipGetImageHorizontalResolution)
MV_FAKE_ENTRY(GdipGetImageVerticalResolution)
MV_FAKE_ENTRY(GdipBitmapLockBits)
MV_FAKE_ENTRY(GdipBitmapUnlockBits)
MV_FAKE_ENTRY(GdipCreateBitmapFromScan0)
MV_FAKE_ENTRY(GdipGetImageGraphicsContext)
MV_FAKE_ENTRY(GdipDeleteGraphics)
MV_FAKE_ENTRY(GdipCreateMatrix2)
MV_FAKE_ENTRY(GdipDeleteMatrix)
MV_FAKE_ENTRY(GdipSetWorldTransform)
MV_FAKE_ENTRY(GdipSetInterpolationMode)
MV_FAKE_ENTRY(GdipDrawImageRectI)
}
