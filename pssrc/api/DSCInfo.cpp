/*
 * Reads the structuring comments at the head of a PostScript document and decodes the one-bit
 * preview they may announce. scanHeader walks the first lines and hands "%%" comments to
 * applyComment, which stores values, sets bits in mFlags, or marks a value as pending when it
 * reads "(atend)"; pending values are then looked up from the end of the document. Some steps test
 * flags set by earlier comments, so their order matters. readPreview relies on the size and
 * position that a scan of the same lines has stored.
 */
#include "pssrc/api/DSCInfo.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "pssrc/base/TextLines.h"

namespace {

constexpr size_t kLineLimit = 400;
constexpr int kHeaderLines = 500;
// Misses add up over the whole scan, and comment lines between them do not reset the count; lines
// that cannot be read count too, so the end of the document also stops the loop.
constexpr int kMissesToStop = 4;
constexpr int kTrailerLines = 100;
// Indexed by DSCColorModel: gray 1 gives bit 2, RGB 2 gives 8 and CMYK 3 gives 16, together 26.
constexpr int32_t kModelBits[4] = {1, 2, 8, 16};

bool contains(const std::string& inLine, const char* inText) { return inLine.find(inText) != std::string::npos; }

std::vector<std::string> words(const std::string& inText, size_t inMaximum) {
    std::vector<std::string> theWords;
    std::istringstream theStream(inText);
    std::string theWord;
    while (theWords.size() < inMaximum && theStream >> theWord) theWords.push_back(theWord);
    return theWords;
}

// A number at the start of the word; an infinite one or one that is not a number ("inf", "nan") is none.
bool toDouble(const std::string& inWord, double& outValue) {
    char* theEnd = nullptr;
    // Text after the number is ignored, so "612pt" gives 612; a number too large for a double
    // comes back infinite and is refused below.
    outValue = std::strtod(inWord.c_str(), &theEnd);
    return theEnd != inWord.c_str() && std::isfinite(outValue);
}

}  // namespace

bool DSCInfo::valueAfter(const std::string& inLine, const char* inKeyword, std::string& outValue) {
    const size_t thePosition = inLine.find(inKeyword);
    if (thePosition == std::string::npos) return false;
    outValue = inLine.substr(thePosition + std::strlen(inKeyword));
    return true;
}

// The numbers go through a local array, so a box with missing or unreadable numbers, or without a
// positive size, leaves mBox and its flag as they were.
bool DSCInfo::parseBox(const std::string& inText) {
    const std::vector<std::string> theWords = words(inText, 4);
    double theBox[4];
    if (theWords.size() < 4) return false;
    for (int i = 0; i < 4; ++i) {
        if (!toDouble(theWords[i], theBox[i])) return false;
    }
    // Width and height must be above zero because scanHeader divides the image size by them.
    if (!(theBox[2] > theBox[0] && theBox[3] > theBox[1])) return false;
    std::memcpy(mBox, theBox, sizeof mBox);
    mFlags |= kDSCBoundingBox;
    return true;
}

void DSCInfo::parsePages(const std::string& inText) {
    const std::vector<std::string> theWords = words(inText, 1);
    if (theWords.empty()) return;
    const long theCount = std::strtol(theWords[0].c_str(), nullptr, 10);
    if (theCount > 0 && theCount <= INT32_MAX) {
        mPageCount = static_cast<int32_t>(theCount);
        mFlags |= kDSCPageCount;
    }
}

// Looks for an allowed model from the wanted one downwards, then from the bottom up. With only
// gray allowed (2), CMYK 3 tries bits 16 and 8 and settles on 1; with only CMYK allowed (16), gray
// 1 finds nothing below and the second loop returns 3. inModel must be 0 to 3, and comes back
// unchanged when no bit matches.
int32_t DSCInfo::pickProcessColor(int32_t inModel) const {
    for (int32_t k = inModel; k >= 0; --k) {
        if (mAllowed & kModelBits[k]) return k;
    }
    for (int32_t k = 0; k < 4; ++k) {
        if (mAllowed & kModelBits[k]) return k;
    }
    return inModel;
}

bool DSCInfo::parseProcessColors(const std::string& inText) {
    const std::vector<std::string> theWords = words(inText, 10);
    int32_t theModel = -1;
    // Black alone means gray, but in a longer list it counts as a CMYK ink. There the first known
    // name decides, so "Cyan Magenta" gives CMYK; other names are passed over, and a list of only
    // such names changes nothing.
    if (theWords.size() == 1 && theWords[0] == "Black") {
        theModel = kDSCGray;
    } else {
        for (const std::string& theWord : theWords) {
            if (theWord == "Cyan" || theWord == "Magenta" || theWord == "Yellow" || theWord == "Black") {
                theModel = kDSCCMYK;
                break;
            }
            if (theWord == "Red" || theWord == "Green" || theWord == "Blue") {
                theModel = kDSCRGB;
                break;
            }
        }
    }
    if (theModel < 0) return false;
    mModel = pickProcessColor(theModel);
    mFlags |= kDSCProcessColors;
    return true;
}

void DSCInfo::addMedium(const std::string& inText) {
    const std::vector<std::string> theWords = words(inText, 3);
    Medium theMedium{theWords.empty() ? std::string() : theWords[0], {0, 0}};
    if (theWords.size() == 3 && toDouble(theWords[1], theMedium.size[0]) && toDouble(theWords[2], theMedium.size[1]) &&
        std::isfinite(theMedium.size[0]) && std::isfinite(theMedium.size[1]) && theMedium.size[0] > 0 &&
        theMedium.size[1] > 0) {
        mMedia.push_back(theMedium);
    }
}

// Runs after the header loop, because "PageMedia:" may follow the media list. Without a usable
// medium the size and kDSCMedia are left as they are.
void DSCInfo::chooseMedium() {
    if (mMedia.empty()) return;
    // The medium the defaults name for the pages, else the first listed.
    const Medium* theChosen = &mMedia.front();
    for (const Medium& theMedium : mMedia) {
        if (theMedium.name == mPageMedium) {
            theChosen = &theMedium;
            break;
        }
    }
    mMediaSize[0] = theChosen->size[0];
    mMediaSize[1] = theChosen->size[1];
    mFlags |= kDSCMedia;
}

bool DSCInfo::applyComment(const std::string& inLine, TextLines& ioLines, int& ioPending, bool& ioBoxRead) {
    std::string theValue;
    // "%%+" continues the comment before it: more media after "%%DocumentMedia:".
    const bool theContinued = inLine.compare(0, 3, "%%+") == 0;
    if (theContinued && mInMediaList) addMedium(inLine.substr(3));
    // Another "%%" comment closes the list, so a "%%+" after, say, "%%DocumentNeededFonts:" is not
    // taken for a medium.
    if (!theContinued) mInMediaList = false;
    // Tested before mEndOfComments, so that a page medium named after the header comments is still
    // found; the first name read stays.
    if (valueAfter(inLine, "PageMedia:", theValue)) {
        const std::vector<std::string> theName = words(theValue, 1);
        if (mPageMedium.empty() && !theName.empty()) mPageMedium = theName[0];
        return true;
    }
    if (mEndOfComments) {
        if (valueAfter(inLine, "BeginPreview: ", theValue)) {
            int theWidth = 0, theHeight = 0, theDepth = 0, theLines = 0;
            if (std::sscanf(theValue.c_str(), "%d %d %d %d", &theWidth, &theHeight, &theDepth, &theLines) == 4 &&
                theDepth == 1) {
                mPreviewWidth = theWidth;
                mPreviewHeight = theHeight;
                mPreviewLines = theLines;
                mPreviewPosition = static_cast<int64_t>(ioLines.position());
                mFlags |= kDSCOneBitPreview;
            }
            // The scan ends at the preview, except for Photoshop documents, where it goes on so
            // that an "ImageData:" line further down can still be read.
            if (!(mFlags & kDSCPhotoshop)) return false;
        }
        return true;
    }
    if (contains(inLine, "Creator: Adobe Photoshop")) {
        mFlags |= kDSCPhotoshop;
    } else if (contains(inLine, "Creator: Adobe Illustrator")) {
        mFlags |= kDSCIllustrator;
    } else if (contains(inLine, "EndComments")) {
        mEndOfComments = true;
    } else if (valueAfter(inLine, "DocumentMedia:", theValue)) {
        addMedium(theValue);
        mInMediaList = true;
    } else if (valueAfter(inLine, "BoundingBox:", theValue)) {
        if (contains(theValue, "(atend)")) ioPending |= kPendingBox;
        else if (parseBox(theValue)) ioBoxRead = true;
    } else if (valueAfter(inLine, "Pages: ", theValue)) {
        if (contains(theValue, "(atend)")) ioPending |= kPendingPages;
        else parsePages(theValue);
    } else if (valueAfter(inLine, "DocumentProcessColors:", theValue)) {
        if (contains(theValue, "(atend)")) ioPending |= kPendingColors;
        else parseProcessColors(theValue);
    } else if ((mFlags & kDSCIllustrator) && valueAfter(inLine, "CMYKCustomColor:", theValue)) {
        if (theValue.size() > 4) mFlags |= kDSCCMYKCustom;
    } else if ((mFlags & kDSCIllustrator) && valueAfter(inLine, "RGBCustomColor", theValue)) {
        if (theValue.size() > 4) mFlags |= kDSCRGBCustom;
    } else if (valueAfter(inLine, "ImportEPS: ", theValue)) {
        if (theValue == "File=Console") {
            mConsoleMark = 1;
            mFlags |= kDSCConsoleImport;
        }
    } else if (contains(inLine, "DocumentNeededResources:")) {
        mFlags |= kDSCNeededResources;
    } else if (contains(inLine, "DocumentNeededFonts:")) {
        mFlags |= kDSCNeededFonts;
    }
    return true;
}

bool DSCInfo::scanHeader(TextLines& ioLines) {
    mFlags = 0;
    mConsoleMark = 0;
    mMedia.clear();
    mPageMedium.clear();
    mInMediaList = false;
    ioLines.seek(0);
    std::string theLine;
    bool theBoxRead = false;
    if (!ioLines.next(theLine, kLineLimit) || !contains(theLine, "PS-Adobe-")) return false;
    int thePending = 0;
    int theMisses = 0;
    std::string theImageData;
    for (int i = 0; i < kHeaderLines; ++i) {
        if (!ioLines.next(theLine, kLineLimit) || theLine.empty() || theLine[0] != '%') {
            if (++theMisses >= kMissesToStop) break;
            continue;
        }
        if (theLine.compare(0, 2, "%%") == 0) {
            if (!applyComment(theLine, ioLines, thePending, theBoxRead)) break;
        } else if (theLine.compare(0, 3, "%AI") == 0) {
            mThumbnail.parseHeader(theLine, ioLines.position());
        } else if (valueAfter(theLine, "ImageData:", theImageData)) {
            const std::vector<std::string> theWords = words(theImageData, 2);
            double theWidth = 0, theHeight = 0;
            // The box must already be known here, since the resolution is pixels over its size:
            // 1224 pixels across a box 612 points wide give 2 per point.
            if (theWords.size() == 2 && toDouble(theWords[0], theWidth) && toDouble(theWords[1], theHeight) &&
                theWidth > 0 && theHeight > 0 && (mFlags & kDSCBoundingBox)) {
                mPixelsPerPoint[0] = theWidth / (mBox[2] - mBox[0]);
                mPixelsPerPoint[1] = theHeight / (mBox[3] - mBox[1]);
                mFlags |= kDSCImageData;
            }
        }
    }
    if (thePending) {
        // "(atend)": the trailer holds the values; read it backwards from the end.
        ioLines.seek(ioLines.size());
        std::string theValue;
        for (int i = 0; i < kTrailerLines && thePending && ioLines.previous(theLine, kLineLimit); ++i) {
            if ((thePending & kPendingBox) && valueAfter(theLine, "BoundingBox:", theValue) && !contains(theValue, "(atend)")) {
                // Cleared before parsing, so only the occurrence nearest the end is tried, even if
                // its box is invalid.
                thePending &= ~kPendingBox;
                if (parseBox(theValue)) theBoxRead = true;
            } else if ((thePending & kPendingPages) && valueAfter(theLine, "Pages: ", theValue) && !contains(theValue, "(atend)")) {
                thePending &= ~kPendingPages;
                parsePages(theValue);
            } else if ((thePending & kPendingColors) && valueAfter(theLine, "DocumentProcessColors:", theValue) &&
                       !contains(theValue, "(atend)")) {
                thePending &= ~kPendingColors;
                parseProcessColors(theValue);
            } else if (contains(theLine, "Trailer") && !contains(theLine, "TrailerLength")) {
                // The start of the trailer is reached; what lies above it is not searched.
                break;
            }
        }
    }
    // Waits for the trailer, which may still have supplied the process colours; only without them
    // do the custom colours decide.
    if ((mFlags & kDSCIllustrator) && !(mFlags & kDSCProcessColors)) {
        mModel = (mFlags & kDSCCMYKCustom) ? kDSCCMYK : kDSCRGB;
        mFlags |= kDSCProcessColors;
    }
    chooseMedium();
    ioLines.seek(0);
    return theBoxRead;
}

bool DSCInfo::readPreview(TextLines& ioLines, uint8_t* outPixels, size_t inCapacity) const {
    if (!(mFlags & kDSCOneBitPreview) || mPreviewWidth <= 0 || mPreviewHeight <= 0) return false;
    // Compared by division: width x height x 3 may pass 64 bits.
    if (int64_t{mPreviewWidth} > static_cast<int64_t>(inCapacity / 3) / mPreviewHeight) return false;
    // Rows are padded to whole bytes: 10 pixels take (10 + 7) / 8 = 2.
    const int64_t theRowBytes = (mPreviewWidth + 7) / 8;
    const int64_t theNeeded = theRowBytes * mPreviewHeight;
    std::vector<uint8_t> theBits;
    theBits.reserve(static_cast<size_t>(theNeeded));
    ioLines.seek(static_cast<size_t>(mPreviewPosition));
    std::string theLine;
    // First digit of an unfinished pair, or -1; kept outside the loop so that a pair may be split
    // across lines.
    int theHigh = -1;
    // Every hexadecimal digit counts, wherever the lines break: the comment mark and spaces are not
    // digits, and a line cut at the length limit goes on in the next piece.
    while (static_cast<int64_t>(theBits.size()) < theNeeded && ioLines.next(theLine, 400)) {
        // Must come before the digits are read, since the E, d and e of this word would count as
        // data.
        if (contains(theLine, "EndPreview")) break;
        for (const char theChar : theLine) {
            int theValue = -1;
            if (theChar >= '0' && theChar <= '9') theValue = theChar - '0';
            else if (theChar >= 'a' && theChar <= 'f') theValue = theChar - 'a' + 10;
            else if (theChar >= 'A' && theChar <= 'F') theValue = theChar - 'A' + 10;
            if (theValue < 0) continue;
            if (theHigh < 0) {
                theHigh = theValue;
            } else {
                theBits.push_back(static_cast<uint8_t>(theHigh * 16 + theValue));
                theHigh = -1;
            }
        }
    }
    // Checked before outPixels is touched, so a preview cut short leaves the buffer unchanged.
    if (static_cast<int64_t>(theBits.size()) < theNeeded) return false;
    // Each row starts on a byte: the bits after its last pixel are skipped.
    for (int32_t y = 0; y < mPreviewHeight; ++y) {
        for (int32_t x = 0; x < mPreviewWidth; ++x) {
            // The highest bit is the leftmost pixel: x = 10 reads byte 1 of the row, shifted right
            // by 7 - 2 = 5.
            const bool theBlack = (theBits[static_cast<size_t>(y * theRowBytes + x / 8)] >> (7 - x % 8)) & 1;
            std::memset(outPixels + 3 * (int64_t{y} * mPreviewWidth + x), theBlack ? 0 : 255, 3);
        }
    }
    return true;
}
