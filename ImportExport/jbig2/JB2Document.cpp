#include "ImportExport/jbig2/JB2Document.h"

int JB2Document::DecodeFile() {
    if (!ReadFileHeader()) return kNotJBIG2;
    try {
        if (IsSequential()) DecodeSequential();
        else DecodeRandomAccess();
    } catch (const JBIG2Error& inError) {
        return inError.fault;
    }
    return 0;
}

void JB2Document::PageComplete() {
    if (PageBitmap()) mPages.push_back(TakePageBitmap());
}
