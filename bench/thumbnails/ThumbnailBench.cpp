// The thumbnail job of a server, in one process: each of N threads makes its own canvases and, picture
// after picture, draws the photo at 400 pixels wide (DrawFile "width=400") and saves a JPEG.
//   thumbnail_bench <threads> <pictures per thread> <photo> <output folder>
// Prints "<pictures> <seconds>": every picture made, and the wall time from the first start to the last
// save. A failed draw or save ends the run with its error text.
#include "COM_Object/Canvas.h"
#include "COM_Object/ObjectMap.h"
#include "platform/com/BStr.h"
#include "platform/com/ComPtr.h"
#include "platform/com/DispatchObject.h"
#include "platform/com/ErrorInfo.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::com::AllocBStrUtf8;
using platform::com::ComPtr;
using platform::com::UniqueBStr;

std::atomic<bool> gFailed{false};

void Fail(const char* inWhat) {
    std::string theText = inWhat;
    ComPtr<IErrorInfo> theInfo;
    if (GetErrorInfo(0, theInfo.put()) == S_OK && theInfo) {
        UniqueBStr theDescription;
        theInfo->GetDescription(theDescription.out());
        theText += ": " + theDescription.utf8();
    }
    std::fprintf(stderr, "%s\n", theText.c_str());
    gFailed = true;
}

void MakeThumbnails(int inThread, int inCount, const std::string& inPhoto, const std::string& inFolder) {
    UniqueBStr thePhoto(AllocBStrUtf8(inPhoto));
    UniqueBStr theDrawParams(AllocBStrUtf8("width=400"));
    UniqueBStr theSaveParams(AllocBStrUtf8(""));
    for (int i = 0; i < inCount && !gFailed; ++i) {
        ComPtr<ICanvas> theCanvas;
        if (platform::com::CreateDispatchObject<Canvas>(&gModule, nullptr, ICanvas::kIID, theCanvas.putVoid()) != S_OK)
            return Fail("cannot make a canvas");
        BSTR theRect = nullptr;
        if (theCanvas->DrawFile(thePhoto.get(), theDrawParams.get(), &theRect) != S_OK) return Fail("DrawFile");
        UniqueBStr theRectHolder(theRect);
        const std::string theOutput = inFolder + "/t" + std::to_string(inThread) + "-" + std::to_string(i) + ".jpg";
        UniqueBStr theOutputPath(AllocBStrUtf8(theOutput));
        if (theCanvas->SaveAs(theOutputPath.get(), theSaveParams.get()) != S_OK) return Fail("SaveAs");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: thumbnail_bench <threads> <pictures per thread> <photo> <output folder>\n");
        return 2;
    }
    const int theThreads = std::atoi(argv[1]);
    const int theCount = std::atoi(argv[2]);
    if (theThreads < 1 || theCount < 1) return 2;
    const auto theStart = std::chrono::steady_clock::now();
    std::vector<std::thread> theWorkers;
    for (int t = 0; t < theThreads; ++t) theWorkers.emplace_back(MakeThumbnails, t, theCount, argv[3], argv[4]);
    for (std::thread& theWorker : theWorkers) theWorker.join();
    const std::chrono::duration<double> theElapsed = std::chrono::steady_clock::now() - theStart;
    if (gFailed) return 1;
    std::printf("%d %.3f\n", theThreads * theCount, theElapsed.count());
    return 0;
}
