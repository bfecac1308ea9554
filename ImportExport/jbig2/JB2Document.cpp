/*
 * Decodes a whole file in one call, returning a thrown fault as its number; PageComplete collects
 * the finished bitmaps.
 */
#include "ImportExport/jbig2/JB2Document.h"

int JB2Document::DecodeFile() {
    if (!ReadFileHeader()) return kNotJBIG2;
    try {
        if (IsSequential()) DecodeSequential();
        else DecodeRandomAccess();
    } catch (int fault) {
        return fault;
    }
    return 0;
}

void JB2Document::PageComplete() {
    if (PageBitmap()) mPages.push_back(TakePageBitmap());
}
