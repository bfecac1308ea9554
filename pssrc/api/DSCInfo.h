// What the document structuring comments of a PostScript header say: bounding box, page count, media,
// process colours, image resolution, the one-bit preview and the Illustrator thumbnail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pssrc/api/AIThumbnail.h"

class TextLines;

enum DSCFlag : int32_t {
    kDSCBoundingBox = 0x1,
    kDSCProcessColors = 0x2,
    kDSCConsoleImport = 0x4,
    kDSCPageCount = 0x8,
    kDSCOneBitPreview = 0x10,
    kDSCNeededResources = 0x40,
    kDSCNeededFonts = 0x80,
    kDSCImageData = 0x100,
    kDSCPhotoshop = 0x200,
    kDSCIllustrator = 0x400,
    kDSCCMYKCustom = 0x800,
    kDSCRGBCustom = 0x1000,
    kDSCMedia = 0x2000,
};

// The colour models a process-colour comment selects (indices into the allowed bits 1, 2, 8, 16).
enum DSCColorModel : int32_t { kDSCGray = 1, kDSCRGB = 2, kDSCCMYK = 3 };

class DSCInfo {
public:
    // inAllowed: the allowed colour-model bits (the header scan allows 26: gray, RGB and CMYK).
    DSCInfo(int32_t inAllowed, int32_t inModel) : mAllowed(inAllowed), mModel(inModel) {}

    // Scans the header of the document in ioLines (and, for "(atend)" values, its trailer from the
    // end); the lines are rewound afterwards. True when a valid bounding box was read.
    bool scanHeader(TextLines& ioLines);

    int32_t flags() const { return mFlags; }
    // llx, lly, urx, ury in points.
    double llx() const { return mBox[0]; }
    double lly() const { return mBox[1]; }
    double urx() const { return mBox[2]; }
    double ury() const { return mBox[3]; }
    // The size in points of the medium the header names for its pages (kDSCMedia).
    double mediaWidth() const { return mMediaSize[0]; }
    double mediaHeight() const { return mMediaSize[1]; }
    double pixelsPerPointX() const { return mPixelsPerPoint[0]; }
    double pixelsPerPointY() const { return mPixelsPerPoint[1]; }
    int32_t colorModel() const { return mModel; }
    int32_t pageCount() const { return mPageCount; }
    int32_t previewWidth() const { return mPreviewWidth; }
    int32_t previewHeight() const { return mPreviewHeight; }
    const AIThumbnail& thumbnail() const { return mThumbnail; }
    // Decodes the one-bit preview into RGB pixels (white for 0 bits, black for 1 bits); false without
    // one or when the buffer is too small.
    bool readPreview(TextLines& ioLines, uint8_t* outPixels, size_t inCapacity) const;

private:
    enum Pending { kPendingBox = 1, kPendingPages = 2, kPendingColors = 4 };
    bool parseBox(const std::string& inText);
    void parsePages(const std::string& inText);
    bool parseProcessColors(const std::string& inText);
    int32_t pickProcessColor(int32_t inModel) const;
    // One medium of "%%DocumentMedia:" or its "%%+" lines: name, width and height (points) first.
    void addMedium(const std::string& inText);
    void chooseMedium();
    // Applies a "%%" comment; false when the scan ends here.
    bool applyComment(const std::string& inLine, TextLines& ioLines, int& ioPending, bool& ioBoxRead);
    // The keyword's value after it on the line, or false when the line lacks the keyword.
    static bool valueAfter(const std::string& inLine, const char* inKeyword, std::string& outValue);

    double mBox[4] = {0, 0, 0, 0};
    double mPixelsPerPoint[2] = {0, 0};
    struct Medium {
        std::string name;
        double size[2];
    };
    std::vector<Medium> mMedia;
    std::string mPageMedium;  // the default "%%PageMedia:"
    bool mInMediaList = false;
    double mMediaSize[2] = {0, 0};
    int32_t mAllowed;
    int32_t mModel;
    int32_t mFlags = 0;
    int32_t mConsoleMark = 0;
    int32_t mPageCount = -1;
    int32_t mPreviewWidth = -1;
    int32_t mPreviewHeight = -1;
    int32_t mPreviewLines = 0;
    int64_t mPreviewPosition = -1;
    bool mEndOfComments = false;
    AIThumbnail mThumbnail;
};
