// The document handler: turns a document into pages for the context implementation.
#pragma once

#include <cstdint>

#include "pssrc/api/QuennPSContext.h"
#include "pssrc/base/RefCounted.h"
#include "pssrc/device/DeviceOutput.h"

// Ownership: made by the ContextImpl when a document is opened and deleted when another is opened or
// the context ends; it borrows the interpreter context and the context's file information, which
// outlive it.
class DocHandler {
public:
    virtual ~DocHandler() = default;
    // The page information of a page and box name into outInfo; the result of the handler.
    virtual int pageInfo(QPS_Fileinfo& outInfo, int32_t inPage, const char* inBox) = 0;
    // Runs the job up to the page (pages before it are rendered and dropped; 0 or less: the next one).
    // The run keeps the device it paints into, whatever the context does with its own.
    virtual QPS_Stat runToPage(Ref<DeviceOutput> inDevice, int32_t inPage) = 0;
    // The document's thumbnail or preview as RGB bytes; non-zero on success.
    virtual int thumbnail(uint8_t*, int32_t) { return 0; }
    virtual int preview(uint8_t*, int32_t) { return 0; }
    virtual bool ownerPassword(const char*) { return true; }
    virtual bool userPassword(const char*) { return true; }
    // Whether the page (0 or less: the next one) paints transparency, so that it needs a device with
    // transparency groups.
    virtual bool usesTransparency(int32_t) { return false; }
    // Whether the job may size its page (setpagedevice's PageSize): a PostScript job may, an EPS
    // keeps its bounding box.
    virtual bool jobSizesPage() const { return false; }
};
