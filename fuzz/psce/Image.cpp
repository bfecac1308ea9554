// Image dictionaries and operands built from the input, with the rest of the input as their samples:
// every ImageType (1, 3 with each interleave, 4), imagemask, colorimage with one or several sources,
// depths valid and not, sizes from 0 to past any cap, Decode and MaskColor of any length, under
// rotated or singular matrices, on gray, RGB and CMYK pages aliased and anti-aliased. Each run ends
// within the job's short deadline and memory cap.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/psce/FuzzInput.h"
#include "pssrc/api/ContextImpl.h"
#include "pssrc/core/PSContext.h"

namespace {

// Turns the leading input bytes into choices about one image and later ones into its samples,
// writes both as a complete PostScript program, and paints that program three times. The helpers
// that build the text consume one shared FuzzInput, so the order of their calls decides what each
// byte means, and reordering them changes what saved inputs test. Painting takes only the finished
// text and makes a new ContextImpl for each delivery. Short input still gives a whole program,
// because reads past the end yield 0.
constexpr int kWidth = 48, kHeight = 40;

void render(const std::string& inProgram, QPS_PicType inType, int inLevel) {
    PSJobLimits theLimits;
    theLimits.memoryCap = 64 << 20;
    theLimits.maxOperandStack = 100000;
    theLimits.timeLimit = std::chrono::milliseconds(50);
    ContextImpl theImpl(nullptr, QPS_BC_None, nullptr, &theLimits);
    if (!theImpl.openMemory(reinterpret_cast<const uint8_t*>(inProgram.data()), inProgram.size(), false)) return;
    theImpl.setDelivery(inType, 0, 8);
    QuennPSPageDevSetup theSetup;
    theSetup.width = kWidth;
    theSetup.height = kHeight;
    // Dividing by 72 makes one PostScript unit cover one pixel, so the coordinates written in
    // program() can be read as pixels of the 48 by 40 page.
    theSetup.box[2] = kWidth / 72.0;
    theSetup.box[3] = kHeight / 72.0;
    theSetup.antiAliasLevel = inLevel;
    theImpl.setDeviceInfo(theSetup);
    // Four bytes a pixel leave room for the widest delivery, CMYK at one byte a component.
    std::vector<uint8_t> theRow(size_t(kWidth) * 4);
    if (theImpl.getPage(0) == QPS_PageDone) {
        for (int y = 0; y < kHeight; ++y) theImpl.getScanLine(y, 0, kWidth - 1, theRow.data());
    }
}

// Uses up to inCount bytes and stops early when the input runs out, so the string literal is
// closed whatever the length. The byte 0x3F becomes "3f".
std::string hex(FuzzInput& ioInput, size_t inCount) {
    static const char kDigits[] = "0123456789abcdef";
    std::string theText = "<";
    for (size_t i = 0; i < inCount && ioInput.more(); ++i) {
        const uint8_t b = ioInput.byte();
        theText += kDigits[b >> 4];
        theText += kDigits[b & 15];
    }
    return theText + ">";
}

// A side: mostly small, now and then 0, huge or negative.
std::string side(uint8_t inByte) {
    // The top three bits choose the class: 0 to 31 give "0", 32 to 63 a huge or negative side by
    // parity, and the rest 1 to 32. For example, 69 has top bits 2 and low bits 5, which gives
    // "6".
    switch (inByte >> 5) {
        case 0: return "0";
        case 1: return inByte & 1 ? "1000000000" : "-3";
        default: return std::to_string(1 + (inByte & 31));
    }
}

// Entries run from -64 to 191, so they fall on both sides of the valid ranges. The count holds
// even when the input is exhausted; the missing entries become -64.
std::string numbers(FuzzInput& ioInput, int inCount) {
    std::string theText = "[";
    for (int i = 0; i < inCount; ++i) theText += std::to_string(int(ioInput.byte()) - 64) + " ";
    return theText + "]";
}

// No expression here reads the input more than once, because C++ does not fix the order in which
// operands of + are evaluated. Keep new reads in statements of their own, or the same input could
// give different programs under different compilers.
std::string program(FuzzInput& ioInput) {
    static const char* const kSpaces[] = {"/DeviceGray", "/DeviceRGB", "/DeviceCMYK"};
    static const int kComps[] = {1, 3, 4};
    static const int kBits[] = {1, 2, 4, 8, 12, 16, 3, 0};
    const uint8_t theKind = ioInput.byte(), theShape = ioInput.byte();
    const int theSpace = ioInput.byte() % 3;
    const std::string w = side(ioInput.byte()), h = side(ioInput.byte());
    const int theBits = kBits[ioInput.byte() & 7];
    const std::string b = std::to_string(theBits);
    // Maps the unit square to the samples with the first row on top: for 4 by 6 the matrix is [4 0
    // 0 -6 0 6], which takes y = 1 to row 0. A side of 0 makes it singular.
    const std::string m = "[" + w + " 0 0 -" + h + " 0 " + h + "]";
    const int n = kComps[theSpace];
    std::string p = "%!PS\n" + std::string(kSpaces[theSpace]) + " setcolorspace 0.2 0.4 0.6 setrgbcolor\n";
    // Moving to (24, 20), the middle of the page, before rotating and back afterwards turns the
    // image about the page's centre, so it stays in view.
    p += theShape & 1 ? "24 20 translate 30 rotate -24 -20 translate " : "";
    p += theShape & 2 ? "4 4 translate 40 32 scale\n" : "2 2 translate 44 36 scale\n";
    // The clip triangle is in unit-square coordinates, so it has to follow the scale to cover the
    // image.
    if (theShape & 4) p += "0 0 moveto 1 0 lineto 0.5 1 lineto clip\n";
    const std::string theDecode = (theShape & 8) ? " /Decode " + numbers(ioInput, 2 * n) : " /Decode [" + std::string(n == 1 ? "1 0" : n == 3 ? "0 1 1 0 0 1" : "0 1 0 1 1 0 0 1") + "]";
    // Read for every kind although only ImageType 4 uses it, so the bytes that follow keep their
    // place when the kind changes. n entries name single values to mask, 2 * n give ranges.
    const std::string theMaskColor = " /MaskColor " + numbers(ioInput, (theShape & 16) ? n : 2 * n);
    const std::string theCommon = " /Width " + w + " /Height " + h + " /BitsPerComponent " + b + " /ImageMatrix " + m;
    // At most 1020 bytes, chosen independently of the sides and depth, so the samples may be too
    // few or too many for the image.
    const size_t theData = size_t(ioInput.byte()) * 4;
    switch (theKind % 8) {
        case 0: p += w + " " + h + " " + b + " " + m + " " + hex(ioInput, theData) + " image\n"; break;
        case 1: p += w + " " + h + " " + std::string(theShape & 32 ? "true" : "false") + " " + m + " " + hex(ioInput, theData) + " imagemask\n"; break;
        case 2: p += w + " " + h + " " + b + " " + m + " " + hex(ioInput, theData) + " false " + std::to_string(n) + " colorimage\n"; break;
        case 3:
            p += w + " " + h + " " + b + " " + m;
            // Each source gets an equal share, rounded down: 40 bytes over 3 components make three
            // strings of 13.
            for (int c = 0; c < n; ++c) p += " " + hex(ioInput, theData / n);
            p += " true " + std::to_string(n) + " colorimage\n";
            break;
        case 4: p += "<< /ImageType 1" + theCommon + theDecode + " /DataSource " + hex(ioInput, theData) + " >> image\n"; break;
        case 5:
            p += "<< /ImageType 4" + theCommon + theDecode + theMaskColor + " /DataSource " + hex(ioInput, theData) + " >> image\n";
            break;
        case 6:
            // The braces make the source a procedure that pushes the same string at each call,
            // unlike the plain strings of the other kinds.
            p += "<< /ImageType 1" + theCommon + " /Decode [1 0] /DataSource {" + hex(ioInput, theData) + "} >> imagemask\n";
            break;
        default: {
            // The top two bits give 1 to 4, and 4 is no defined InterleaveType. A shape of 0x89
            // gives 2 + 1 = 3.
            const int theInterleave = 1 + (theShape >> 6);
            const std::string mw = side(ioInput.byte()), mh = side(ioInput.byte());
            // With type 1 the mask samples sit among the image's own and share their depth;
            // otherwise the mask has one bit. Only type 3 carries a separate mask source.
            const std::string theMask = " /MaskDict << /ImageType 1 /Width " + mw + " /Height " + mh +
                                        " /BitsPerComponent " + (theInterleave == 1 ? b : "1") + " /Decode [0 1] /ImageMatrix [" +
                                        mw + " 0 0 -" + mh + " 0 " + mh + "]" +
                                        (theInterleave == 3 ? " /DataSource " + hex(ioInput, theData / 4) : "") + " >>";
            p += "<< /ImageType 3 /InterleaveType " + std::to_string(theInterleave) + theMask + " /DataDict << /ImageType 1" +
                 theCommon + theDecode + " /DataSource " + hex(ioInput, theData) + " >> >> image\n";
        }
    }
    return p + "showpage\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput theInput{data, size};
    // Built once, before the loop, because building consumes the input: a second call would start
    // where the first stopped and give another image.
    const std::string theProgram = program(theInput);
    static constexpr struct {
        QPS_PicType type;
        int level;
    } kDeliveries[] = {{QPS_PT_Gray, 0}, {QPS_PT_RGB, 8}, {QPS_PT_CMYK, 7}};
    for (const auto& d : kDeliveries) render(theProgram, d.type, d.level);
    return 0;
}
