/*
 * Saves a bitmap through an engine exporter. Write finds the exporter, opens it, wraps the bitmap
 * as its input, applies the options and then exports either into a memory handle or straight into
 * a temporary file. Engine results pass through osErr, often by way of Took, and file failures go
 * to winErr; each stage runs only while both are 0. The input and the exporter are released at the
 * end of Write, while the memory handle stays until destruction.
 */
#include "ImportExport/quicktime/QTExporter.h"

#include "Graphics/Bitmap.h"
#include "ImportExport/quicktime/QTLookup.h"
#include "Utilities/Errors/Assertions.h"
#include "Utilities/Files/ReplaceFile.h"
#include "Utilities/Settings/Settings.h"
#include "platform/kernel/Win32Error.h"
#include "platform/quicktime/QTErrors.h"

#include <algorithm>

QTExporter::QTExporter() : mMemoryOutput(ReadSetting(Setting::QTMemoryOP) != 0) {}

QTExporter::~QTExporter() {
    if (mDataHand && HasEngine()) {
        // Write leaves the handle locked so that the data pointer stays valid; here it is unlocked
        // and freed, which ends that pointer's life.
        QT().unlockHandle(mDataHand);
        QT().disposeHandle(mDataHand);
    }
}

bool QTExporter::Took(qt::ComponentResult inResult, bool inOptional) {
    if (inResult == 0) return true;
    if (inOptional && (inResult == qt::kParamErr || inResult == qt::kSelectorNotSupported)) return true;
    // Codes outside the 16-bit range are replaced by kParamErr, not truncated: a result of 65536
    // cut to 16 bits would read as 0, no error.
    osErr = inResult >= INT16_MIN && inResult <= INT16_MAX ? inResult : qt::kParamErr;
    return false;
}

bool QTExporter::SetOptions(qt::Instance inExporter) {
    if (!Took(QT().exporterSetQuality(inExporter, quality), true)) return false;
    if (!Took(QT().exporterSetInterlace(inExporter, uint32_t(interlace)), true)) return false;
    const int32_t theDepth = depth == 32 && !alpha ? 24 : depth;
    if (!Took(QT().exporterSetDepth(inExporter, theDepth), true)) return false;
    if (hres || vres) {
        // The setter takes both values, so the one not given must come from the exporter, or be 72
        // if it cannot tell. With hres 300 and vres 0, only the horizontal value is replaced.
        qt::Fixed theH = 72 * qt::kFixedOne, theV = 72 * qt::kFixedOne;
        const qt::ComponentResult theRead = QT().exporterResolution(inExporter, &theH, &theV);
        if (!Took(theRead, true)) return false;
        if (hres) theH = QT().intToFixed(hres);
        if (vres) theV = QT().intToFixed(vres);
        if (!Took(QT().exporterSetResolution(inExporter, theH, theV), true)) return false;
    }
    return true;
}

int32_t QTExporter::Write() {
    if (HasError()) return 1;
    MV_ASSERT(bitmap);
    if (!bitmap || !bitmap->GetHDC()) {
        winErr = ERROR_INVALID_PARAMETER;
        return 1;
    }
    const char* theType = type ? type : "";
    qt::Component theComponent = nullptr;
    osErr = FindGraphicsExporter(theType, theType, theType, &theComponent);
    // The path is tried only when the type search succeeded without a match; an error from that
    // search stands.
    if (!HasError() && !theComponent && toFile) osErr = FindGraphicsExporter(path, "", "", &theComponent);
    if (!HasError() && !theComponent) osErr = qt::kCantFindHandler;
    if (HasError()) return 1;

    qt::Instance theExporter = nullptr;
    qt::GWorld theInput = nullptr;
    osErr = OpenComponentChecked(theComponent, &theExporter);
    if (!HasError()) osErr = QT().newGWorldFromBitmap(&theInput, bitmap->GetHBITMAP(), bitmap->GetHDC(), nullptr, nullptr, 0);
    if (!HasError() && Took(QT().exporterSetInputGWorld(theExporter, theInput), false) && SetOptions(theExporter)) {
        uint64_t theWritten = 0;
        if (!toFile || mMemoryOutput) {
            // Starts empty; the size is asked for after the export, when the block holds the
            // finished picture.
            mDataHand = QT().newHandle(0);
            MV_ASSERT(mDataHand);
            if (!mDataHand) {
                osErr = QT().memError() ? QT().memError() : qt::kMemFull;
            } else if (Took(QT().exporterSetOutputHandle(theExporter, mDataHand), false) &&
                       Took(QT().exporterExport(theExporter, &theWritten), false)) {
                data = static_cast<const uint8_t*>(QT().lockHandle(mDataHand));
                dataSize = int32_t(std::min<int64_t>(QT().handleSize(mDataHand), INT32_MAX));
                // Falls back to a fixed code when the system reports 0, so that a failed write
                // cannot pass for success.
                if (toFile && !ReplaceFile(path, data, size_t(dataSize))) winErr = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
            }
        } else {
            // The engine writes the file, into a new file beside the target that then replaces it.
            const bool theWrote = ReplaceFileBy(path, [&](const std::string& inTemp) {
                qt::FileRef theFile = nullptr;
                qt::OSErr theError = QT().fileRefFromPath(inTemp.c_str(), &theFile);
                // The temporary file need not exist yet, so a not-found answer is accepted and the
                // reference is used for the output.
                if (theError == qt::kFileNotFound) theError = qt::kNoErr;
                if (theError == qt::kNoErr) {
                    const qt::ComponentResult theResult = QT().exporterSetOutputFile(theExporter, theFile);
                    if (Took(theResult, false)) Took(QT().exporterExport(theExporter, &theWritten), false);
                } else {
                    osErr = theError;
                }
                if (theFile) QT().disposeFileRef(theFile);
                if (HasError()) SetLastError(0);
                return !HasError();
            });
            // An engine error has already set osErr in the callback; winErr is filled only when
            // the replacement itself failed.
            if (!theWrote && !HasError()) winErr = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
        }
    }
    if (theInput) QT().disposeGWorld(theInput);
    CloseComponentRef(&theExporter);
    return HasError() ? 1 : 0;
}
