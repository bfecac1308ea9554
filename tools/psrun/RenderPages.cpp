#include "tools/psrun/RenderPages.h"

#include <malloc.h>
#include <png.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <string_view>
#include <utility>
#include <vector>

#include "Utilities/Settings/EmbeddedPSResources.h"
#include "pssrc/api/QuennPSContext.h"

namespace {

// The largest raster side psrun makes; the library bounds the raster's memory itself (-B).
constexpr int kMaxSide = 100000;

struct Delivery {
    const char* name;
    QPS_PicType type;
    int components;
    double white[4];  // the backdrop
};

constexpr Delivery kDeliveries[] = {
    {"gray", QPS_PT_Gray, 1, {1, 0, 0, 0}},
    {"rgb", QPS_PT_RGB, 3, {1, 1, 1, 0}},
    {"cmyk", QPS_PT_CMYK, 4, {0, 0, 0, 0}},
    {"mono", QPS_PT_Mono, 1, {1, 0, 0, 0}},
};

const Delivery* findDelivery(const std::string& inName) {
    for (const Delivery& d : kDeliveries) {
        if (inName == d.name) return &d;
    }
    return nullptr;
}

// A whole number from inText within [inLow, inHigh].
bool readInt(const char* inText, long inLow, long inHigh, int& outValue) {
    char* theEnd = nullptr;
    const long theValue = std::strtol(inText, &theEnd, 10);
    if (theEnd == inText || *theEnd != '\0' || theValue < inLow || theValue > inHigh) return false;
    outValue = static_cast<int>(theValue);
    return true;
}

bool readPositive(const char* inText, double inHigh, double& outValue) {
    char* theEnd = nullptr;
    const double theValue = std::strtod(inText, &theEnd);
    if (theEnd == inText || *theEnd != '\0' || !(theValue > 0) || !(theValue <= inHigh)) return false;
    outValue = theValue;
    return true;
}

struct FileCloser {
    void operator()(FILE* inFile) const { std::fclose(inFile); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// A --cmyk-profile value names a file unless it is device or standard (as the library reads them).
bool namesProfileFile(const std::string& inSetting) {
    return !inSetting.empty() && strcasecmp(inSetting.c_str(), "device") != 0 && inSetting != "standard";
}

// The profile file's fault (on stderr, naming the file): false when it cannot be read or its header is
// not a CMYK ICC profile's, which the library would pass over for its standard profile without a word.
bool checkCMYKProfileFile(const std::string& inPath) {
    File theFile(std::fopen(inPath.c_str(), "rb"));
    unsigned char theHeader[128];
    if (!theFile || std::fread(theHeader, 1, sizeof theHeader, theFile.get()) != sizeof theHeader) {
        std::fprintf(stderr, "psrun: cannot read the CMYK profile %s\n", inPath.c_str());
        return false;
    }
    if (std::memcmp(theHeader + 36, "acsp", 4) != 0 || std::memcmp(theHeader + 16, "CMYK", 4) != 0) {
        std::fprintf(stderr, "psrun: %s is not a CMYK ICC profile\n", inPath.c_str());
        return false;
    }
    return true;
}

// Reads row y of the page into the row's bytes at outRow; false when it cannot be read (reported by the reader).
using RowReader = std::function<bool(int, uint8_t*)>;

// Writes rows as PNG, reading them one at a time: 1-bit gray (packed, 0 black), 8- or 16-bit gray or RGB (16-bit samples in
// this machine's order). False when the file cannot be written.
bool writePng(const std::string& inPath, int inWidth, int inHeight, int inDepth, int inComponents, size_t inRowBytes,
              const RowReader& inReadRow) {
    File theFile(std::fopen(inPath.c_str(), "wb"));
    if (!theFile) return false;
    png_structp thePng = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop theInfo = thePng ? png_create_info_struct(thePng) : nullptr;
    if (!theInfo) {
        png_destroy_write_struct(&thePng, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(thePng))) {
        png_destroy_write_struct(&thePng, &theInfo);
        return false;
    }
    png_init_io(thePng, theFile.get());
    png_set_IHDR(thePng, theInfo, static_cast<png_uint_32>(inWidth), static_cast<png_uint_32>(inHeight), inDepth,
                 inComponents == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Rendered pages (large flat areas, sharp edges) compress about as well unfiltered, and the
    // filter search per row took a tenth of a text job's time.
    png_set_filter(thePng, 0, PNG_FILTER_NONE);
    png_write_info(thePng, theInfo);
    if (inDepth == 16) {
        const uint16_t theProbe = 1;
        uint8_t theFirst = 0;
        std::memcpy(&theFirst, &theProbe, 1);
        if (theFirst == 1) png_set_swap(thePng);
    }
    std::vector<uint8_t> theRow(inRowBytes);
    bool theRead = true;
    for (int y = 0; y < inHeight && theRead; ++y) {
        theRead = inReadRow(y, theRow.data());
        if (theRead) png_write_row(thePng, theRow.data());
    }
    if (theRead) png_write_end(thePng, theInfo);
    png_destroy_write_struct(&thePng, &theInfo);
    return theRead && std::fflush(theFile.get()) == 0;
}

// Writes the header, then the rows as they are read (8 or 16 bits a sample, as Netpbm files hold them).
bool writeNetpbm(const std::string& inPath, const std::string& inHeader, int inHeight, int inDepth, size_t inRowBytes,
                 const RowReader& inReadRow) {
    File theFile(std::fopen(inPath.c_str(), "wb"));
    if (!theFile) return false;
    // Rows are read straight into a block of about 32 kB that goes out in one write, with no copy
    // through stdio: a system call per row cost more, and much larger writes cost the kernel more.
    std::setvbuf(theFile.get(), nullptr, _IONBF, 0);
    if (std::fputs(inHeader.c_str(), theFile.get()) == EOF) return false;
    const size_t theRowsPerBlock = std::max<size_t>(1, 32768 / std::max<size_t>(inRowBytes, 1));
    std::vector<uint8_t> theBlock(theRowsPerBlock * inRowBytes);
    for (int y = 0; y < inHeight;) {
        const int theRows = static_cast<int>(std::min<size_t>(theRowsPerBlock, size_t(inHeight - y)));
        for (int i = 0; i < theRows; ++i) {
            if (!inReadRow(y + i, theBlock.data() + size_t(i) * inRowBytes)) return false;
        }
        const size_t theBytes = size_t(theRows) * inRowBytes;
        if (inDepth == 16) {
            // Netpbm samples are most significant byte first.
            for (size_t i = 0; i + 1 < theBytes; i += 2) {
                uint16_t v;
                std::memcpy(&v, &theBlock[i], 2);
                theBlock[i] = static_cast<uint8_t>(v >> 8);
                theBlock[i + 1] = static_cast<uint8_t>(v & 0xff);
            }
        }
        if (std::fwrite(theBlock.data(), 1, theBytes, theFile.get()) != theBytes) return false;
        y += theRows;
    }
    return true;
}

// Reads every row and keeps none: the page's rendering and delivery, timed without a file.
bool readRows(int inHeight, size_t inRowBytes, const RowReader& inReadRow) {
    std::vector<uint8_t> theRow(inRowBytes);
    for (int y = 0; y < inHeight; ++y) {
        if (!inReadRow(y, theRow.data())) return false;
    }
    return true;
}

// CMYK pages as PAM.
bool writePam(const std::string& inPath, int inWidth, int inHeight, int inDepth, size_t inRowBytes,
              const RowReader& inReadRow) {
    const std::string theHeader = "P7\nWIDTH " + std::to_string(inWidth) + "\nHEIGHT " + std::to_string(inHeight) +
                                  "\nDEPTH 4\nMAXVAL " + (inDepth == 16 ? "65535" : "255") + "\nTUPLTYPE CMYK\nENDHDR\n";
    return writeNetpbm(inPath, theHeader, inHeight, inDepth, inRowBytes, inReadRow);
}

// Gray pages as PGM, RGB pages as PPM: uncompressed, for timing the rendering alone.
bool writePnm(const std::string& inPath, int inWidth, int inHeight, int inDepth, int inComponents, size_t inRowBytes,
              const RowReader& inReadRow) {
    const std::string theHeader = std::string(inComponents == 3 ? "P6\n" : "P5\n") + std::to_string(inWidth) + " " +
                                  std::to_string(inHeight) + "\n" + (inDepth == 16 ? "65535" : "255") + "\n";
    return writeNetpbm(inPath, theHeader, inHeight, inDepth, inRowBytes, inReadRow);
}

// Ends the rendering at the deadline: while it lives, a thread of its own waits for the time and then
// asks the context to stop (the one call any thread may make), again and again until it is destroyed,
// for a stop asked between two polls is dropped.
class Deadline {
public:
    Deadline(QuennPSContext& inContext, std::chrono::milliseconds inTime)
        : mWatcher([this, &inContext, inTime] {
              std::unique_lock<std::mutex> theGuard(mLock);
              if (mWake.wait_for(theGuard, inTime, [this] { return mDone; })) return;
              mExpired = true;
              do inContext.stopProcessing();
              while (!mWake.wait_for(theGuard, std::chrono::milliseconds(10), [this] { return mDone; }));
          }) {}
    ~Deadline() {
        {
            const std::lock_guard<std::mutex> theGuard(mLock);
            mDone = true;
        }
        mWake.notify_all();
        mWatcher.join();
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    // True once the time has passed: the job was stopped (the context answers only that it ended).
    bool expired() const { return mExpired; }

private:
    std::mutex mLock;
    std::condition_variable mWake;
    bool mDone = false;  // guarded by mLock
    std::atomic<bool> mExpired{false};
    std::thread mWatcher;
};

}  // namespace

bool readLimit(const std::string& inOption, const char* inValue, RunLimits& ioLimits) {
    // A deadline up to a day; a cap up to a terabyte.
    return inOption == "-t" ? readPositive(inValue, 86400, ioLimits.seconds) : readPositive(inValue, 1 << 20, ioLimits.megabytes);
}

bool checkDocumentFile(const std::string& inPath) {
    std::FILE* theFile = std::fopen(inPath.c_str(), "rb");
    if (!theFile) return true;
    unsigned char theHead[1024];
    const size_t theLength = std::fread(theHead, 1, sizeof theHead, theFile);
    std::fclose(theFile);
    const std::string_view theText(reinterpret_cast<const char*>(theHead), theLength);
    static constexpr unsigned char kDOSEPS[4] = {0xC5, 0xD0, 0xD3, 0xC6};
    if (theText.starts_with("%!") || theText.find("%PDF-") != std::string_view::npos ||
        theText.find("%JTF") == 0 || (theLength >= 4 && std::memcmp(theHead, kDOSEPS, 4) == 0))
        return true;
    // A job's first line is PostScript text: white space, Ctrl-D (a job's end) and ESC (a printer-language
    // prefix) among its control bytes, and binary tokens at 128 and above; never NUL or the other controls.
    // What follows may be data the job reads itself (readstring, image data), so only that line is looked
    // at, and the one picture signature it lets through (PNG's).
    static constexpr unsigned char kPNG[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const size_t theLineEnd = std::min<size_t>(theText.find_first_of("\r\n"), theLength);
    const bool theBinary =
        (theLength >= 8 && std::memcmp(theHead, kPNG, 8) == 0) ||
        std::any_of(theHead, theHead + theLineEnd, [](unsigned char c) {
            return (c < 0x20 && c != '\t' && c != '\f' && c != 0x04 && c != 0x1B) || c == 0x7F;
        });
    if (!theBinary) return true;
    std::fprintf(stderr, "psrun: %s is neither PostScript nor PDF\n", inPath.c_str());
    return false;
}

void reportBadArgument(const std::string& inArg, bool inHasValue) {
    static const std::set<std::string> kTakingValues = {"-c", "-t", "-m", "-r", "-o", "-d", "-a", "-p",
                                                        "-R", "-b", "-B", "-f", "--pages", "--password",
                                                        "--cmyk-profile"};
    if (inArg.size() < 2 || inArg[0] != '-') std::fprintf(stderr, "psrun: unexpected argument %s\n", inArg.c_str());
    else if (kTakingValues.count(inArg) && !inHasValue) std::fprintf(stderr, "psrun: %s needs a value\n", inArg.c_str());
    else std::fprintf(stderr, "psrun: unknown option %s\n", inArg.c_str());
}

bool parseRenderOptions(int argc, char** argv, RenderOptions& outOptions) {
    bool theHaveDpi = false;
    for (int i = 1; i < argc; ++i) {
        const std::string theArg = argv[i];
        const bool theHasValue = i + 1 < argc;
        if (theArg == "--password" && theHasValue) {
            outOptions.password = argv[++i];
            outOptions.hasPassword = true;
        } else if (theArg == "--cmyk-profile" && theHasValue) {
            // An empty value is none, not the standard profile by default.
            outOptions.cmykProfile = argv[++i];
            if (outOptions.cmykProfile.empty()) {
                std::fprintf(stderr, "psrun: --cmyk-profile needs a value\n");
                return false;
            }
        } else if (theArg == "--pages" && theHasValue) {
            // N, or N-M; M may be left out (to the end).
            const std::string theRange = argv[++i];
            const size_t theDash = theRange.find('-');
            const std::string theFirst = theRange.substr(0, theDash);
            const std::string theLast = theDash == std::string::npos ? theFirst : theRange.substr(theDash + 1);
            bool theGood = readInt(theFirst.c_str(), 1, INT32_MAX, outOptions.firstPage);
            if (theGood && !theLast.empty()) theGood = readInt(theLast.c_str(), outOptions.firstPage, INT32_MAX, outOptions.lastPage);
            else if (theGood) outOptions.lastPage = 0;
            if (!theGood) {
                std::fprintf(stderr, "psrun: bad page range %s\n", theRange.c_str());
                return false;
            }
        } else if (theArg.size() == 2 && theArg[0] == '-' && std::strchr("rodapRbBftm", theArg[1]) && theHasValue) {
            const char* theValue = argv[++i];
            bool theGood = true;
            switch (theArg[1]) {
            case 't':
            case 'm':
                theGood = readLimit(theArg, theValue, outOptions.limits);
                break;
            case 'r':
                theGood = readPositive(theValue, 10000, outOptions.dpi);
                theHaveDpi = true;
                break;
            case 'o':
                outOptions.prefix = theValue;
                theGood = !outOptions.prefix.empty();
                break;
            case 'd':
                outOptions.delivery = theValue;
                theGood = findDelivery(outOptions.delivery) != nullptr;
                break;
            case 'a':
                theGood = readInt(theValue, 0, 8, outOptions.antiAlias) &&
                          (outOptions.antiAlias == 0 || outOptions.antiAlias == 7 || outOptions.antiAlias == 8);
                break;
            case 'p': {
                const char* theX = std::strchr(theValue, 'x');
                theGood = theX != nullptr;
                if (theGood) {
                    const std::string theW(theValue, theX);
                    theGood = readPositive(theW.c_str(), 1e6, outOptions.pageWidth) &&
                              readPositive(theX + 1, 1e6, outOptions.pageHeight);
                }
                break;
            }
            case 'R':
                theGood = readInt(theValue, 0, 270, outOptions.rotation) && outOptions.rotation % 90 == 0;
                break;
            case 'b':
                theGood = readInt(theValue, 8, 16, outOptions.bits) && (outOptions.bits == 8 || outOptions.bits == 16);
                break;
            case 'f': {
                static constexpr std::pair<const char*, RenderOptions::Format> kFormats[] = {
                    {"png", RenderOptions::Format::Png}, {"pnm", RenderOptions::Format::Netpbm},
                    {"null", RenderOptions::Format::Null}};
                theGood = false;
                for (const auto& [theName, theFormat] : kFormats) {
                    if (std::strcmp(theValue, theName) == 0) {
                        outOptions.format = theFormat;
                        theGood = true;
                    }
                }
                break;
            }
            default:
                theGood = readInt(theValue, 1, 2047, outOptions.bufferMegabytes);
                break;
            }
            if (!theGood) {
                std::fprintf(stderr, "psrun: bad value %s for %s\n", theValue, theArg.c_str());
                return false;
            }
        } else if (!theArg.empty() && theArg[0] != '-' && outOptions.file.empty()) {
            outOptions.file = theArg;
        } else {
            reportBadArgument(theArg, theHasValue);
            return false;
        }
    }
    const bool theNeedsPrefix = outOptions.format != RenderOptions::Format::Null;
    if (!theHaveDpi || (theNeedsPrefix && outOptions.prefix.empty()) || outOptions.file.empty()) {
        std::fprintf(stderr, "psrun: rendering needs -r, -o (unless -f null) and a file\n");
        return false;
    }
    if (outOptions.delivery == "mono" && outOptions.bits == 16) {
        std::fprintf(stderr, "psrun: -b 16 does not go with -d mono\n");
        return false;
    }
    return !namesProfileFile(outOptions.cmykProfile) || checkCMYKProfileFile(outOptions.cmykProfile);
}

namespace {

// The raster and page box of one page: the -p size, else the page's box (a PDF page's MediaBox, the
// document's bounding box or medium, the size a PostScript job asks for), else Letter; turned
// clockwise by -R plus a PDF page's Rotate. Without -p a PostScript job may size its page.
bool pageSetup(const RenderOptions& inOptions, const QPS_Pageinfo* inPage, bool inPDF, QuennPSDevSetup& outSetup) {
    double theX = 0, theY = 0, theWidthIn = 8.5, theHeightIn = 11;
    int theRotation = inOptions.rotation;
    if (inPage && inPage->boxPresent && inPage->box[2] > inPage->box[0] && inPage->box[3] > inPage->box[1]) {
        theX = inPage->box[0];
        theY = inPage->box[1];
        theWidthIn = inPage->box[2] - inPage->box[0];
        theHeightIn = inPage->box[3] - inPage->box[1];
    }
    if (inPDF && inPage->rotation % 90 == 0) theRotation = ((theRotation + inPage->rotation) % 360 + 360) % 360;
    if (inOptions.pageWidth > 0) {
        theX = theY = 0;
        theWidthIn = inOptions.pageWidth / 72;
        theHeightIn = inOptions.pageHeight / 72;
    }
    const double theWidth = std::round(theWidthIn * inOptions.dpi), theHeight = std::round(theHeightIn * inOptions.dpi);
    if (!(theWidth >= 1 && theHeight >= 1 && theWidth <= kMaxSide && theHeight <= kMaxSide)) {
        std::fprintf(stderr, "psrun: a page of %.0f x %.0f pixels is out of range\n", theWidth, theHeight);
        return false;
    }
    const bool theTurned = theRotation == 90 || theRotation == 270;
    outSetup = QuennPSDevSetup();
    // The box spans the raster's columns and rows before it is turned, at exactly the resolution asked
    // for: the page's far edges may lose or gain a fraction of a pixel, as whole pixels make them.
    outSetup.box[0] = theX;
    outSetup.box[1] = theY;
    outSetup.box[2] = theX + (theTurned ? theHeight : theWidth) / inOptions.dpi;
    outSetup.box[3] = theY + (theTurned ? theWidth : theHeight) / inOptions.dpi;
    outSetup.xResolution = outSetup.yResolution = inOptions.dpi;
    outSetup.width = static_cast<int32_t>(theTurned ? theHeight : theWidth);
    outSetup.height = static_cast<int32_t>(theTurned ? theWidth : theHeight);
    // Page x and y (y up) onto raster columns and rows (row 0 at the top), turned clockwise.
    static constexpr int8_t kOrientation[4][4] = {{1, 0, 0, -1}, {0, 1, 1, 0}, {-1, 0, 0, 1}, {0, -1, -1, 0}};
    std::memcpy(outSetup.orientation, kOrientation[theRotation / 90], 4);
    outSetup.antiAliasLevel = inOptions.antiAlias;
    outSetup.halftone = 1;  // one-bit pages in ordered screens, as Ghostscript's one-bit devices
    // Anti-aliased, a hairline covers a quarter pixel (as Ghostscript's and MuPDF's do), not a whole one.
    if (inOptions.antiAlias) outSetup.minLineWidth = 0.25f;
    outSetup.pageDeviceFlag = !inPDF && !(inOptions.pageWidth > 0);
    return true;
}

// The answer when the document ends before inPage: 0 for a range left open (all pages, or N-), else
// 1, saying so (a page asked for by number must be there).
int pastTheEnd(const RenderOptions& inOptions, int inPage) {
    if (inOptions.lastPage == 0 && (inPage > inOptions.firstPage || inOptions.firstPage == 1)) return 0;
    std::fprintf(stderr, "psrun: page %d is beyond the last page\n", inPage);
    return 1;
}

}  // namespace

int renderPages(const RenderOptions& inOptions) {
    // Memory a page gave back (its restore, its objects) is kept for the next page, not returned to
    // the system after each page and faulted in again.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    const Delivery& theDelivery = *findDelivery(inOptions.delivery);
    QuennPSContext theContext(nullptr, inOptions.file.c_str(), QPS_BC_Stdio, nullptr);
    const auto takesPassword = [&] {
        return theContext.setOwnerPassword(inOptions.password.c_str()) || theContext.setUserPassword(inOptions.password.c_str());
    };
    if (!inOptions.cmykProfile.empty() && !theContext.setCMYKProfile(inOptions.cmykProfile.c_str())) {
        std::fprintf(stderr, "psrun: %s is not a CMYK ICC profile\n", inOptions.cmykProfile.c_str());
        return 1;
    }
    // A PDF file whose page tree is encrypted opens with its password only.
    bool thePasswordTaken = false;
    if (!theContext.hitError() && inOptions.hasPassword) thePasswordTaken = takesPassword();
    if (!theContext.hitError()) {  // 0: the context failed
        std::fprintf(stderr, "psrun: %s\n", theContext.getErrText());
        return 1;
    }
    GetEmbeddedPSResources(
        [](void* inContext, const QPS_EmbeddedFileMap* inTable, int inCount) {
            QuennPSContext::addEmbeddedFiles(inContext, inTable, inCount);
            return 1;
        },
        &theContext);
    // What the interpreter reports along the way (a content stream ended by an error, an operator passed
    // over) goes to stderr: a page drawn in part never passes in silence.
    theContext.registerNotify(nullptr, [](void*, const char* inMessage) {
        const std::string theText = inMessage ? inMessage : "";
        std::fprintf(stderr, "psrun: %s%s", theText.c_str(), !theText.empty() && theText.back() == '\n' ? "" : "\n");
        return 1;
    });
    theContext.setMemoryCap(static_cast<int64_t>(inOptions.limits.megabytes * 1024 * 1024));
    const Deadline theDeadline(theContext, std::chrono::milliseconds(static_cast<int64_t>(inOptions.limits.seconds * 1000)));
    if (inOptions.hasPassword && !thePasswordTaken && !takesPassword()) {
        std::fprintf(stderr, "psrun: the password was not accepted\n");
    }
    QPS_Fileinfo theInfo;
    theContext.getFileinfo(&theInfo);
    const bool thePDF = theInfo.fileType == QPS_FT_PDF || theInfo.fileType == QPS_FT_JTF;
    const int theBits = inOptions.delivery == "mono" ? 1 : inOptions.bits;
    double theWhite[4];
    std::memcpy(theWhite, theDelivery.white, sizeof theWhite);
    if (!theContext.setBufferMem(inOptions.bufferMegabytes * 1024 * 1024) ||
        !theContext.setDelivery(theDelivery.type, 0, theBits) || !theContext.setInitialBackdrop(1.0, theWhite)) {
        std::fprintf(stderr, "psrun: the context refused the set-up\n");
        return 1;
    }
    QuennPSDevSetup theSetup;
    bool theSetupMade = false;
    for (int thePage = inOptions.firstPage; inOptions.lastPage == 0 || thePage <= inOptions.lastPage; ++thePage) {
        // A PDF page brings its own box and rotation; other documents have one for all pages.
        QPS_Pageinfo thePageInfo;
        const QPS_Pageinfo* theBox = &theInfo.page;
        if (thePDF) {
            if (thePage > theInfo.pageCount) return pastTheEnd(inOptions, thePage);
            if (!theContext.getPageinfo(&thePageInfo, thePage, "MediaBox")) {
                std::fprintf(stderr, "psrun: page %d failed: %s\n", thePage, theContext.getErrText());
                return 1;
            }
            theBox = &thePageInfo;
        }
        QuennPSDevSetup thePageSetup;
        if (!pageSetup(inOptions, theBox, thePDF, thePageSetup)) return 1;
        if (!theSetupMade || std::memcmp(&thePageSetup, &theSetup, sizeof theSetup) != 0) {
            if (!theContext.setDeviceInfo(thePageSetup)) {
                std::fprintf(stderr, "psrun: the context refused the set-up\n");
                return 1;
            }
            theSetup = thePageSetup;
            theSetupMade = true;
        }
        const int theStatus = theContext.getPage(thePage);
        if (!thePDF) {
            // A job that sized its page reports that size as the document's page box: its raster has the
            // size the box makes.
            theContext.getFileinfo(&theInfo);
            if (!pageSetup(inOptions, &theInfo.page, false, theSetup)) return 1;
        }
        const int w = theSetup.width, h = theSetup.height;
        const size_t theRowBytes =
            theBits == 1 ? (size_t(w) + 7) / 8 : size_t(w) * theDelivery.components * (theBits / 8);
        if (theDeadline.expired()) {
            std::fprintf(stderr, "psrun: page %d failed: /timeout after %g seconds\n", thePage, inOptions.limits.seconds);
            return 1;
        }
        if (theStatus == QPS_JobDone) return pastTheEnd(inOptions, thePage);
        // A PDF page without contents is written blank, as the peers draw it.
        if (theStatus != QPS_PageDone && !(thePDF && theStatus == QPS_Ok)) {
            std::fprintf(stderr, "psrun: page %d failed: %s\n", thePage, theContext.getErrText());
            return 1;
        }
        // A page of bands is painted as its rows are read, within the job's time.
        const auto rowFailed = [&](int y) {
            if (theDeadline.expired()) {
                std::fprintf(stderr, "psrun: page %d failed: /timeout after %g seconds\n", thePage, inOptions.limits.seconds);
            } else {
                std::fprintf(stderr, "psrun: page %d: row %d cannot be read: %s\n", thePage, y, theContext.getErrText());
            }
        };
        // Rows go to the file as they are read: the page is never held whole here.
        const RowReader theReadRow = [&](int y, uint8_t* outRow) {
            if (!theContext.getScanLine(y, 0, w - 1, outRow)) {
                rowFailed(y);
                return false;
            }
            // One-bit rows carry ink as set bits; a PNG's set bits are white.
            if (theBits == 1) {
                for (size_t i = 0; i < theRowBytes; ++i) outRow[i] = static_cast<uint8_t>(~outRow[i]);
            }
            return true;
        };
        if (inOptions.format == RenderOptions::Format::Null) {
            // Nothing is written: 8-bit rows are taken where the page holds them, without a copy.
            for (int y = 0; theBits == 8 && y < h; ++y) {
                if (!theContext.getScanLine(y)) {
                    rowFailed(y);
                    return 1;
                }
            }
            if (theBits != 8 && !readRows(h, theRowBytes, theReadRow)) return 1;
            continue;
        }
        const bool theCMYK = theDelivery.components == 4;
        // One-bit pages are PNG whatever the format asked.
        const bool theNetpbm = inOptions.format == RenderOptions::Format::Netpbm && theBits != 1;
        const char* theSuffix = theCMYK ? ".pam" : !theNetpbm ? ".png" : theDelivery.components == 3 ? ".ppm" : ".pgm";
        const std::string thePath = inOptions.prefix + "-" + std::to_string(thePage) + theSuffix;
        const bool theWritten = theCMYK      ? writePam(thePath, w, h, theBits, theRowBytes, theReadRow)
                                : theNetpbm ? writePnm(thePath, w, h, theBits, theDelivery.components, theRowBytes, theReadRow)
                                            : writePng(thePath, w, h, theBits, theDelivery.components, theRowBytes, theReadRow);
        if (!theWritten) {
            std::fprintf(stderr, "psrun: cannot write %s\n", thePath.c_str());
            return 1;
        }
    }
    return 0;
}
