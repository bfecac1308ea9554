/*
 * Adds up the pixels that a GIF, PNM or TIFF file states for its images by walking its headers,
 * without decoding samples. CountStatedImages picks the walker from the first bytes; the walker
 * reports each image to an ImageCounter, which keeps the totals and answers when to stop.
 * StatedImagesRefusal compares the total with a budget and turns an excess into a message. Damaged
 * or cut-off bytes end a walk quietly, and what was counted so far stands.
 */
#include "ImportExport/StatedImages.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <unordered_set>

namespace {

// A side beyond this is counted as this (an area that passes any budget).
constexpr int64_t kLargestStatedSide = int64_t(1) << 31;
// The most TIFF directories walked (and an end to a chain that loops).
constexpr int64_t kMostStatedDirectories = 65536;

// The limits and running totals shared by the walkers. A limit of 0 or less does not apply; images
// refers to the caller's record, which must outlive the counter.
struct ImageCounter {
    int64_t upTo;
    int64_t stopAt;
    StatedImages& images;

    // Adds one image; false once no more are to be counted.
    bool Add(int64_t inWidth, int64_t inHeight) {
        const int64_t theArea =
            std::clamp<int64_t>(inWidth, 0, kLargestStatedSide) * std::clamp<int64_t>(inHeight, 0, kLargestStatedSide);
        // One area is at most 2^62, so a second such area would pass INT64_MAX; comparing against
        // the room left avoids the overflow.
        images.pixels = theArea > INT64_MAX - images.pixels ? INT64_MAX : images.pixels + theArea;  // saturated
        ++images.images;
        // With upTo 3 the third image answers false; with stopAt 100 a total of 100 goes on and
        // 101 stops.
        return (upTo <= 0 || images.images < upTo) && (stopAt <= 0 || images.pixels <= stopAt);
    }
};

// --- GIF: the logical screen, then blocks: image descriptors, extensions, the trailer ---

void CountGIF(std::span<const uint8_t> inBytes, ImageCounter& ioCounter) {
    const size_t theEnd = inBytes.size();
    const auto Word = [&](size_t inAt) { return int64_t(inBytes[inAt]) | int64_t(inBytes[inAt + 1]) << 8; };
    // Size of a colour table in bytes, 0 when bit 7 is clear: 0x87 gives 3 << 8 = 768, for 256
    // colours of three bytes.
    const auto Table = [](uint8_t inPacked) { return (inPacked & 0x80) != 0 ? size_t(3) << ((inPacked & 7) + 1) : 0; };
    // Passes length-prefixed sub-blocks up to the zero length. The result may lie past the end,
    // which the block loop's condition catches.
    const auto SkipBlocks = [&](size_t inAt) {
        while (inAt < theEnd) {
            const size_t theLength = inBytes[inAt++];
            if (theLength == 0) break;
            inAt += theLength;
        }
        return inAt;
    };
    if (theEnd < 13) return;
    const int64_t theScreen = Word(6) * Word(8);
    for (size_t at = 13 + Table(inBytes[10]); at < theEnd;) {
        const uint8_t theBlock = inBytes[at];
        if (theBlock == 0x2C) {
            if (at + 10 > theEnd) return;
            const int64_t theArea = Word(at + 5) * Word(at + 7);
            const uint8_t thePacked = inBytes[at + 9];
            // A frame counts as at least the whole screen: a 10 x 10 frame on a 500 x 400 screen
            // adds 200000. The area goes in as a height with width 1.
            if (!ioCounter.Add(1, std::max(theArea, theScreen))) return;
            at = SkipBlocks(at + 10 + Table(thePacked) + 1);
        } else if (theBlock == 0x21) {
            at = SkipBlocks(at + 2);
        } else {
            return;  // the trailer, or bytes no reader goes past
        }
    }
}

// --- PNM: images one after another, each a header of numbers (a PAM's of named lines) and its samples ---

class PNMCursor {
public:
    explicit PNMCursor(std::span<const uint8_t> inBytes) : mBytes(inBytes) {}

    size_t& At() { return mAt; }
    bool Ended() const { return mAt >= mBytes.size(); }
    uint8_t Peek() const { return mBytes[mAt]; }

    // Passes white space and comments (from '#' to the line's end).
    void SkipSpace() {
        while (mAt < mBytes.size()) {
            const uint8_t c = mBytes[mAt];
            if (c == '#') {
                while (mAt < mBytes.size() && mBytes[mAt] != '\n' && mBytes[mAt] != '\r') ++mAt;
            } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
                ++mAt;
            } else {
                return;
            }
        }
    }
    // The next decimal number; -1 when none is there.
    int64_t Number() {
        SkipSpace();
        if (Ended() || Peek() < '0' || Peek() > '9') return -1;
        int64_t theValue = 0;
        while (!Ended() && Peek() >= '0' && Peek() <= '9') {
            // Capped at every digit, so a long run of digits cannot overflow.
            theValue = std::min(theValue * 10 + (Peek() - '0'), kLargestStatedSide);
            ++mAt;
        }
        return theValue;
    }
    // The next word (letters, digits, underscores).
    std::string_view Word() {
        SkipSpace();
        const size_t theStart = mAt;
        while (!Ended() && (std::isalnum(Peek()) || Peek() == '_')) ++mAt;
        return {reinterpret_cast<const char*>(mBytes.data()) + theStart, mAt - theStart};
    }
    // Passes inCount samples written as text (a plain PBM's digits need no space between them).
    void SkipTextSamples(int64_t inCount, bool inDigits) {
        for (int64_t i = 0; i < inCount && !Ended(); ++i) {
            SkipSpace();
            if (inDigits) {
                if (!Ended()) ++mAt;
            } else if (Number() < 0) {
                // A missing number leaves the cursor in place, so going on would not advance.
                return;
            }
        }
    }
    // Stops at the end of the bytes, so mAt does not exceed their size; inCount must not be
    // negative.
    void Skip(int64_t inCount) { mAt = size_t(std::min<uint64_t>(uint64_t(mAt) + uint64_t(inCount), mBytes.size())); }

private:
    std::span<const uint8_t> mBytes;
    size_t mAt = 0;
};

bool IsPNM(std::span<const uint8_t> inBytes) {
    return inBytes.size() >= 3 && inBytes[0] == 'P' && inBytes[1] >= '1' && inBytes[1] <= '7';
}

void CountPNM(std::span<const uint8_t> inBytes, ImageCounter& ioCounter) {
    PNMCursor theCursor(inBytes);
    for (;;) {
        theCursor.SkipSpace();
        if (!IsPNM(inBytes.subspan(std::min(theCursor.At(), inBytes.size())))) return;
        const char theFormat = char(inBytes[theCursor.At() + 1]);
        theCursor.Skip(2);
        // -1 marks a size not yet read, which ends the walk below if a PAM header lacks it.
        // Bitmaps have no maximum in the header and keep 1.
        int64_t theWidth = -1, theHeight = -1, theDepth = theFormat == '3' || theFormat == '6' ? 3 : 1, theMax = 1;
        if (theFormat == '7') {
            // An unknown key is passed as a word; TUPLTYPE's value is read here so that it is not
            // taken for a key.
            for (std::string_view theKey = theCursor.Word(); !theKey.empty() && theKey != "ENDHDR"; theKey = theCursor.Word()) {
                if (theKey == "WIDTH") theWidth = theCursor.Number();
                else if (theKey == "HEIGHT") theHeight = theCursor.Number();
                else if (theKey == "DEPTH") theDepth = theCursor.Number();
                else if (theKey == "MAXVAL") theMax = theCursor.Number();
                else if (theKey == "TUPLTYPE") theCursor.Word();
            }
        } else {
            theWidth = theCursor.Number();
            theHeight = theCursor.Number();
            if (theFormat != '1' && theFormat != '4') theMax = theCursor.Number();
        }
        if (theWidth < 0 || theHeight < 0 || theDepth < 0 || theMax < 0) return;
        if (!ioCounter.Add(theWidth, theHeight)) return;
        theCursor.Skip(1);  // the one white space byte before the samples
        // The caps keep the products small: at most 2^31 samples times 16 channels times 2 bytes
        // is 2^36.
        const int64_t theSamples = std::min(theWidth * theHeight, kLargestStatedSide) * std::min(theDepth, int64_t(16));
        const int64_t theSampleBytes = theMax > 255 ? 2 : 1;
        switch (theFormat) {
            case '1': theCursor.SkipTextSamples(theSamples, true); break;
            case '2':
            case '3': theCursor.SkipTextSamples(theSamples, false); break;
            // Packed rows start on a byte: a width of 10 takes 2 bytes a row, so 4 rows take 8
            // bytes.
            case '4': theCursor.Skip((theWidth + 7) / 8 * theHeight); break;
            default: theCursor.Skip(theSamples * theSampleBytes); break;
        }
    }
}

// --- TIFF: the chain of directories, each with its ImageWidth and ImageLength ---

void CountTIFF(std::span<const uint8_t> inBytes, ImageCounter& ioCounter) {
    const size_t theEnd = inBytes.size();
    const bool theLittle = inBytes[0] == 'I';
    // Reads inCount bytes in the file's order without a range check, so the range must be checked
    // first. Bytes 01 02 give 513 for II and 258 for MM.
    const auto Read = [&](uint64_t inAt, int inCount) -> uint64_t {
        uint64_t theValue = 0;
        for (int i = 0; i < inCount; ++i)
            theValue |= uint64_t(inBytes[size_t(inAt) + size_t(i)]) << (8 * (theLittle ? i : inCount - 1 - i));
        return theValue;
    };
    const bool theBig = Read(2, 2) == 43;
    if (theBig && theEnd < 16) return;
    const int theOffset = theBig ? 8 : 4, theCountBytes = theBig ? 8 : 2, theEntry = theBig ? 20 : 12;
    std::unordered_set<uint64_t> theSeen;
    for (uint64_t theDirectory = Read(theBig ? 8 : 4, theOffset);
         theDirectory != 0 && int64_t(theSeen.size()) < kMostStatedDirectories && theSeen.insert(theDirectory).second;) {
        if (theDirectory > theEnd || theEnd - theDirectory < uint64_t(theCountBytes)) return;
        const uint64_t theCount = Read(theDirectory, theCountBytes);
        const uint64_t theEntries = theDirectory + uint64_t(theCountBytes);
        // Dividing the room left avoids a product that could wrap with a 64-bit count: 1000 bytes
        // hold at most 83 classic entries.
        if (theCount > (theEnd - theEntries) / uint64_t(theEntry)) return;
        int64_t theWidth = 0, theHeight = 0;
        for (uint64_t i = 0; i < theCount; ++i) {
            const uint64_t theAt = theEntries + i * uint64_t(theEntry);
            const uint64_t theTag = Read(theAt, 2), theType = Read(theAt + 2, 2);
            if (theTag != 256 && theTag != 257) continue;
            const uint64_t theValueAt = theAt + 4 + uint64_t(theOffset);
            // An 8-byte value (LONG8) lies in the entry only in a BigTIFF; a classic entry holds 4 bytes.
            const int theSize = theType == 3 ? 2 : theType == 16 && theBig ? 8 : 4;
            // A SHORT sits in the first two bytes of its field: reading four would turn a
            // big-endian 640 into 41943040. The cap comes before the cast to a signed type.
            const auto theValue = int64_t(std::min<uint64_t>(Read(theValueAt, theSize), uint64_t(kLargestStatedSide)));
            (theTag == 256 ? theWidth : theHeight) = theValue;
        }
        if (!ioCounter.Add(theWidth, theHeight)) return;
        const uint64_t theNextAt = theEntries + theCount * uint64_t(theEntry);
        if (theEnd - theNextAt < uint64_t(theOffset)) return;
        theDirectory = Read(theNextAt, theOffset);
    }
}

}  // namespace

// True means the format is one the walkers know, even if the bytes broke off early; it says
// nothing about the limits.
bool CountStatedImages(std::span<const uint8_t> inBytes, int64_t inUpTo, int64_t inStopAt, StatedImages& outImages) {
    outImages = StatedImages{};
    ImageCounter theCounter{inUpTo, inStopAt, outImages};
    const auto StartsWith = [&](std::string_view inStart) {
        return inBytes.size() >= inStart.size() && std::equal(inStart.begin(), inStart.end(), inBytes.begin());
    };
    if (StartsWith("GIF87a") || StartsWith("GIF89a")) {
        CountGIF(inBytes, theCounter);
    } else if (IsPNM(inBytes)) {
        CountPNM(inBytes, theCounter);
    } else if (inBytes.size() >= 8 && (StartsWith("II") || StartsWith("MM")) &&
               ((inBytes[0] == 'I' ? inBytes[2] : inBytes[3]) == 42 || (inBytes[0] == 'I' ? inBytes[2] : inBytes[3]) == 43) &&
               (inBytes[0] == 'I' ? inBytes[3] : inBytes[2]) == 0) {
        CountTIFF(inBytes, theCounter);
    } else {
        return false;
    }
    return true;
}

const char* StatedImagesRefusal(std::span<const uint8_t> inBytes, int64_t inUpTo, int64_t inMaxPixels) {
    if (inMaxPixels <= 0) return nullptr;
    const int64_t theBudget = kStatedImagesWorkPictures * inMaxPixels;
    StatedImages theImages;
    // The walk stops on passing the budget, so the total is then above it, though perhaps not the
    // file's full sum. Unknown formats are not refused.
    if (!CountStatedImages(inBytes, inUpTo, theBudget, theImages) || theImages.pixels <= theBudget) return nullptr;
    return "The images of the file together are larger than twice the maximum we allow (MaxSize).";
}
