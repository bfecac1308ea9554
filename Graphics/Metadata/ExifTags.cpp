/*
 * Turns the value of one Exif entry into readable text and ties each known tag to its name and
 * formatter. The reader looks a key up in one of four tables (image, Exif, GPS, Olympus) through
 * the Find functions at the end, and the descriptor it gets back carries the formatter. A
 * formatter finds its entry again by key, checks that enough bytes can be read, decodes them in
 * the block's byte order and replaces the caller's text. When the entry is missing or does not
 * fit, the text stays as the caller passed it. The tables are constant and the formatters keep no
 * state here; the maker note formatter also makes the reader read a further directory.
 */
#include "Graphics/Metadata/ExifTags.h"

#include "Utilities/Params/ValueText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace {

using Entry = ExifReader::Entry;

// A code table: value -> text; the row with kOther gives the text of every value not listed.
constexpr int32_t kOther = std::numeric_limits<int32_t>::min();
// One row of a code table. The texts are string literals, so a returned pointer stays valid for
// the whole run.
struct Code {
    int32_t value;
    const char* text;
};

// Scans from the top and stops at the first row that equals the value or is the kOther row, so
// kOther has to be the last row: any row after it could never be reached. With kResolutionUnit, 2
// gives "inch", while 3 passes the first row and ends at kOther with "unknown".
template <size_t N>
const char* Lookup(const Code (&inTable)[N], int32_t inValue) {
    for (const Code& theRow : inTable)
        if (theRow.value == inValue || theRow.value == kOther) return theRow.text;
    // Reached only for a table without a kOther row. The tables in this file each end with one, so
    // this serves a table added without it.
    return "";
}

// The entry under inKey when it holds at least inBytes readable bytes.
const Entry* EntryWith(ExifReader& inReader, int32_t inKey, uint32_t inBytes) {
    const Entry* theEntry = inReader.FindEntry(inKey);
    // Readable() is at least 4, so a request for 1, 2 or 4 bytes fails only when the entry is
    // missing. A request for 8 also turns away short values: a single 16-bit value has byteCount
    // 2, Readable() 4, and gives null.
    return theEntry && theEntry->Readable() >= inBytes ? theEntry : nullptr;
}

// Code tables read the entry's first 16-bit value in the block's byte order.
template <const auto& kTable>
int FormatCode16(ExifReader& inReader, int32_t inKey, std::string& ioText) {
    // Get16 gives 0 to 65535 and the cast keeps that, so a row for 0xFFFF matches as 65535 and not
    // as -1. Without an entry the text is left alone.
    if (const Entry* theEntry = EntryWith(inReader, inKey, 2)) ioText = Lookup(kTable, int32_t(inReader.Get16(theEntry->value)));
    return 0;
}
// ... or the first byte.
template <const auto& kTable>
int FormatCode8(ExifReader& inReader, int32_t inKey, std::string& ioText) {
    // A single byte has no byte order, so it is taken straight from the block. This suits the
    // one-byte file source and scene type and the letter of the GPS distance reference.
    if (const Entry* theEntry = EntryWith(inReader, inKey, 1)) ioText = Lookup(kTable, theEntry->value[0]);
    return 0;
}
// ... or the first value by the entry's format; a format that is not an integer format writes nothing.
template <const auto& kTable>
int FormatCodeByFormat(ExifReader& inReader, int32_t inKey, std::string& ioText) {
    int32_t theValue = 0;
    // Four bytes cover the widest format GetInteger accepts, so the length is checked before the
    // format is known. The null test must come first in the condition, since the call after it
    // dereferences the entry.
    if (const Entry* theEntry = EntryWith(inReader, inKey, 4); theEntry && inReader.GetInteger(theEntry->value, theEntry->format, theValue))
        ioText = Lookup(kTable, theValue);
    return 0;
}

// The texts name the side of the picture where row 0 and column 0 of the stored pixels belong.
// Only 1 needs no turning or mirroring.
constexpr Code kOrientation[] = {
    {1, "Normal"},
    {2, "The 0th row is at the visual top of the image, and the 0th column is the visual right-hand side."},
    {3, "The 0th row is at the visual bottom of the image, and the 0th column is the visual right-hand side."},
    {4, "The 0th row is at the visual bottom of the image, and the 0th column is the visual left-hand side."},
    {5, "The 0th row is the visual left-hand side of the image, and the 0th column is the visual top."},
    {6, "The 0th row is the visual right-hand side of the image, and the 0th column is the visual top."},
    {7, "The 0th row is the visual right-hand side of the image, and the 0th column is the visual bottom."},
    {8, "The 0th row is the visual left-hand side of the image, and the 0th column is the visual bottom."},
    {kOther, "reserved"},
};
// Used for both the image resolution unit and the focal plane resolution unit, so a changed text
// shows in both tags.
constexpr Code kResolutionUnit[] = {{2, "inch"}, {kOther, "unknown"}};
constexpr Code kYCbCrPositioning[] = {{1, "centered"}, {2, "co-sited"}, {kOther, "reserved"}};
// 0xFFFF is a listed value of its own here, not a marker for a missing one.
constexpr Code kExifColorSpace[] = {{1, "sRGB"}, {0xFFFF, "Uncalibrated"}, {kOther, "unknown"}};
constexpr Code kExposureProgram[] = {
    {0, "Not defined"}, {1, "Manual"}, {2, "Normal program"}, {3, "Aperture priority"}, {4, "Shutter priority"},
    {5, "Creative program (biased toward depth of field)"},
    {6, "Action program (biased toward fast shutter speed)"},
    {7, "Portrait mode (for closeup photos with the background out of focus)"},
    {8, "Landscape mode (for landscape photos with the background in focus)"},
    {kOther, "reserved"},
};
constexpr Code kMeteringMode[] = {
    {0, "unknown"}, {1, "Average"}, {2, "Center Weighted Average"}, {3, "Spot"}, {4, "MultiSpot"},
    {5, "Pattern"}, {6, "Partial"}, {kOther, "reserved"},
};
constexpr Code kSensingMethod[] = {
    {1, "Not defined"}, {2, "One-chip color area sensor"}, {3, "Two-chip color area sensor"},
    {4, "Three-chip color area sensor"}, {5, "Color sequential area sensor"}, {7, "Trilinear sensor"},
    {8, "Color sequential linear sensor"}, {kOther, "reserved"},
};
constexpr Code kFileSource[] = {{3, "DSC"}, {kOther, "reserved"}};
constexpr Code kSceneType[] = {{1, "A directly photographed image"}, {kOther, "reserved"}};
constexpr Code kCustomRendered[] = {{0, "Normal process"}, {1, "Custom process"}, {kOther, "reserved"}};
constexpr Code kExposureMode[] = {{0, "Auto exposure"}, {1, "Manual exposure"}, {2, "Auto bracket"}, {kOther, "reserved"}};
constexpr Code kWhiteBalance[] = {{0, "Auto"}, {1, "Manual"}, {kOther, "reserved"}};
constexpr Code kSceneCaptureType[] = {
    {0, "Standard"}, {1, "Landscape"}, {2, "Portrait"}, {3, "Night scene"}, {kOther, "reserved"},
};
constexpr Code kGainControl[] = {
    {0, "None"}, {1, "Low gain up"}, {2, "High gain up"}, {3, "Low gain down"}, {4, "High gain down"},
    {kOther, "reserved"},
};
constexpr Code kContrast[] = {{0, "Normal"}, {1, "Soft"}, {2, "Hard"}, {kOther, "Reserved"}};
constexpr Code kSaturation[] = {{0, "Normal"}, {1, "Low Saturation"}, {2, "High Saturation"}, {kOther, "reserved"}};
constexpr Code kSharpness[] = {{0, "Normal"}, {1, "Soft"}, {2, "Hard"}, {kOther, "reserved"}};
constexpr Code kSubjectDistanceRange[] = {
    {0, "unknown"}, {1, "Macro"}, {2, "Close view"}, {3, "Distant view"}, {kOther, "reserved"},
};
// The keys are character codes, matched against the first byte of the entry's text; the zero byte
// that ends the string is not looked at. Lower-case letters fall to "reserved".
constexpr Code kGPSDistanceRef[] = {{'K', "Kilometers"}, {'M', "Miles"}, {'N', "Knots"}, {kOther, "reserved"}};
constexpr Code kOlympusColorMode[] = {
    {0, "Natural Colour"}, {1, "Black & White"}, {2, "Vivid colour"}, {3, "Solarization"}, {4, "AdobeRGB"},
    {kOther, "Unknown"},
};
// Shared by the two Olympus image quality tags, 0x102 and 0x103.
constexpr Code kOlympusQuality[] = {
    {0, "Raw"}, {1, "Super Fine"}, {2, "Fine"}, {3, "Standard"}, {4, "Extra Fine"}, {kOther, "Unknown"},
};
constexpr Code kOlympusJpegQuality[] = {
    {1, "Standard Quality"}, {2, "High Quality"}, {3, "Super High Quality"}, {kOther, "Unknown"},
};
constexpr Code kOlympusMacro[] = {{0, "Normal (Not Macro)"}, {1, "Macro"}, {kOther, "Unknown"}};
constexpr Code kOlympusMode[] = {{0, "Normal"}, {2, "Fast"}, {3, "Panorama"}, {kOther, "Unknown"}};
constexpr Code kOlympusDirection[] = {
    {1, "Left to Right"}, {2, "Right to Left"}, {3, "Bottom to Top"}, {4, "Top to Bottom"}, {kOther, "Unknown"},
};
// The flash value is a set of bits, but it is matched as a whole number, so each combination needs
// its own row. For example 95 is 64 (red-eye) + 24 (auto) + 6 (return light detected) + 1 (fired).
// A combination without a row, such as 20, gives "reserved".
constexpr Code kFlash[] = {
    {0, "did not fire."}, {1, "fired."}, {5, "Strobe return light not detected."},
    {7, "Strobe return light detected."}, {9, "fired, compulsory flash mode"},
    {13, "fired, compulsory flash mode, return light not detected"},
    {15, "fired, compulsory flash mode, return light detected"}, {16, "did not fire, compulsory flash mode"},
    {24, "did not fire, auto mode"}, {25, "fired, auto mode"}, {29, "fired, auto mode, return light not detected"},
    {31, "fired, auto mode, return light detected"}, {32, "No flash function"},
    {65, "fired, red-eye reduction mode"}, {69, "fired, red-eye reduction mode, return light not detected"},
    {71, "fired, red-eye reduction mode, return light detected"},
    {73, "fired, compulsory flash mode, red-eye reduction mode"},
    {77, "fired, compulsory flash mode, red-eye reduction mode, return light not detected"},
    {79, "fired, compulsory flash mode, red-eye reduction mode, return light detected"},
    {89, "fired, auto mode, red-eye reduction mode"},
    {93, "fired, auto mode, return light not detected, red-eye reduction mode"},
    {95, "fired, auto mode, return light detected, red-eye reduction mode"},
    {kOther, "reserved"},
};
// The dash in the fluorescent rows is the en dash of Windows-1252 (0x96).
constexpr Code kLightSource[] = {
    {0, "unknown"}, {1, "Daylight"}, {2, "Fluorescent"}, {3, "Tungsten (incandescent light)"}, {4, "Flash"},
    {9, "Fine weather"}, {10, "Cloudy weather"}, {11, "Shade"},
    {12, "Daylight fluorescent (D 5700 \x96 7100K)"}, {13, "Day white fluorescent (N 4600 \x96 5400K)"},
    {14, "Cool white fluorescent (W 3900 \x96 4500K)"}, {15, "White fluorescent (WW 3200 \x96 3700K)"},
    {17, "Standard light A"}, {18, "Standard light B"}, {19, "Standard light C"}, {20, "D55"}, {21, "D65"},
    {22, "D75"}, {23, "D50"}, {24, "ISO studio tungsten"}, {255, "other light source"}, {kOther, "reserved"},
};

// Sizes may be stored as 16-bit or 32-bit integers, so the value is read by the entry's own
// format. A rational or text entry makes GetInteger fail and nothing is written.
int FormatPixels(ExifReader& inReader, int32_t inKey, std::string& ioText) {
    int32_t theValue = 0;
    if (const Entry* theEntry = EntryWith(inReader, inKey, 4); theEntry && inReader.GetInteger(theEntry->value, theEntry->format, theValue))
        ExifReader::Print(ioText, "%d pixels", theValue);
    return 0;
}

// Serves both the subject area and the subject location tag. The shape follows from the number of
// 16-bit values: two are a point, three a circle, four a rectangle.
int FormatSubjectArea(ExifReader& inReader, int32_t inKey, std::string& ioText) {
    const Entry* theEntry = inReader.FindEntry(inKey);
    if (!theEntry) return 0;
    const uint8_t* p = theEntry->value;
    // Reads the 16-bit value at index i without a length check of its own; the byteCount cases
    // below are what keep the index inside the value.
    auto theValue = [&](int i) { return int(inReader.Get16(p + 2 * i)); };
    // Each case reads exactly byteCount / 2 values. Six bytes holding 100, 80 and 20 give "Center
    // 100 80, radius 20". Any other size writes nothing.
    switch (theEntry->byteCount) {
        case 4: ExifReader::Print(ioText, "Location %d %d", theValue(0), theValue(1)); break;
        case 6: ExifReader::Print(ioText, "Center %d %d, radius %d", theValue(0), theValue(1), theValue(2)); break;
        case 8:
            ExifReader::Print(ioText, "Center %d %d, Width %d, Height %d", theValue(0), theValue(1), theValue(2), theValue(3));
            break;
    }
    return 0;
}

// The unit entry under inUnitKey is missing or says inches.
bool InInches(ExifReader& inReader, int32_t inUnitKey) {
    // A missing unit counts as inches because 2, the inch, is the TIFF default for the resolution
    // unit. Only a unit entry with another value makes the callers leave out the inch wording.
    const Entry* theUnit = EntryWith(inReader, inUnitKey, 2);
    return !theUnit || inReader.Get16(theUnit->value) == 2;
}

// The formatters of one rational: the entry must hold 8 bytes.
template <class Print>
int WithRational(ExifReader& inReader, int32_t inKey, Print&& inPrint) {
    // The callback runs only when 8 bytes can be read, so the formatters built on this need no
    // checks of their own. The format is not tested: anything but a signed rational is read as two
    // unsigned halves. A zero denominator reaches the callback as inf or nan, which it has to cope
    // with.
    if (const Entry* theEntry = EntryWith(inReader, inKey, 8)) inPrint(*theEntry, inReader.RationalToDouble(theEntry->format, theEntry->value));
    return 0;
}

// 72/1 with unit 2, or with no unit entry, gives "72 pixels per inch"; with unit 3 it stays "72
// pixels".
int FormatResolution(ExifReader& inReader, int32_t inKey, std::string& ioText) {
    return WithRational(inReader, inKey, [&](const Entry&, double inValue) {
        // Print replaces the text, so it has to run before the suffix is appended.
        ExifReader::Print(ioText, "%g pixels", inValue);
        if (InInches(inReader, 0x128)) ioText += " per inch";
    });
}

int FormatFocalPlaneResolution(ExifReader& inReader, int32_t inKey, std::string& ioText) {
    return WithRational(inReader, inKey, [&](const Entry&, double inValue) {
        // The width of 10 pads on the left, and Print drops that leading space again, so 3648.5
        // comes out as "3648.500". The other "%10" formats here work the same way.
        ExifReader::Print(ioText, "%10.3f", inValue);
        if (InInches(inReader, 0xA210)) ioText += " pixels per inch";  // the image-directory key, as ever
    });
}

// "%u/%u" or "%d/%d" and a suffix, by the rational's format; other formats write nothing.
int FormatFraction(ExifReader& inReader, int32_t inKey, std::string& ioText, const char* inSuffix) {
    // Keeps the fraction as stored, neither divided nor reduced: 10/600 with the suffix " seconds"
    // stays "10/600 seconds". As nothing is divided, a zero denominator needs no special case.
    const Entry* theEntry = EntryWith(inReader, inKey, 8);
    if (!theEntry) return 0;
    // The numerator is the first 32-bit word and the denominator the second. Both are fetched
    // unsigned and take a sign only in the signed branch, where the bits FF FF FF FF print as -1.
    const uint32_t theNumerator = inReader.Get32(theEntry->value), theDenominator = inReader.Get32(theEntry->value + 4);
    if (theEntry->format == kExifRational) ExifReader::Print(ioText, "%u/%u%s", theNumerator, theDenominator, inSuffix);
    else if (theEntry->format == kExifSRational)
        ExifReader::Print(ioText, "%d/%d%s", int32_t(theNumerator), int32_t(theDenominator), inSuffix);
    return 0;
}

int FormatExposureTime(ExifReader& inReader, int32_t inKey, std::string& ioText) {
    return FormatFraction(inReader, inKey, ioText, " seconds");
}

int FormatRatio(ExifReader& inReader, int32_t inKey, std::string& ioText) { return FormatFraction(inReader, inKey, ioText, ""); }

// The stored value is the base-2 logarithm of the speed: 697/100 is 6.97, 2 to that power is about
// 125.4, and the text is "1/125 seconds".
int FormatShutterSpeed(ExifReader& inReader, int32_t inKey, std::string& ioText) {
    return WithRational(inReader, inKey, [&](const Entry&, double inValue) {
        // The integer part of 2 to the value; a power beyond the 32-bit range (or of a zero
        // denominator's inf or nan) counts as 0.
        const double thePower = std::exp2(inValue);
        // Converting a double that does not fit into int32_t is undefined in C++, so the range is
        // tested before the cast. There is no lower test because exp2 gives no negative result.
        const int32_t theSpeed = std::isfinite(thePower) && thePower < 2147483648.0 ? int32_t(thePower) : 0;
        ExifReader::Print(ioText, "1/%d seconds", theSpeed);
    });
}

int FormatMeters(ExifReader& inReader, int32_t inKey, std::string& ioText) {
    return WithRational(inReader, inKey, [&](const Entry&, double inValue) { ExifReader::Print(ioText, "%g meters", inValue); });
}

// Prints the stored number with up to six significant digits and converts nothing, so an aperture
// value of 497/100 reads "4.97" and is not turned into an f-number.
int FormatPlain(ExifReader& inReader, int32_t inKey, std::string& ioText) {
    return WithRational(inReader, inKey, [&](const Entry&, double inValue) { ExifReader::Print(ioText, "%g", inValue); });
}

// Two decimals, with the sign kept when the entry is a signed rational: an exposure bias of -1/3
// gives "-0.33".
int FormatFixed2(ExifReader& inReader, int32_t inKey, std::string& ioText) {
    return WithRational(inReader, inKey, [&](const Entry&, double inValue) { ExifReader::Print(ioText, "%10.2f", inValue); });
}

int FormatFlashEnergy(ExifReader& inReader, int32_t inKey, std::string& ioText) {
    return WithRational(inReader, inKey, [&](const Entry&, double inValue) {
        ExifReader::Print(ioText, "%f Beam Candle Power Seconds", inValue);
    });
}

int FormatFocalLength(ExifReader& inReader, int32_t inKey, std::string& ioText) {
    return WithRational(inReader, inKey, [&](const Entry&, double inValue) { ExifReader::Print(ioText, "%10.2f mm", inValue); });
}

int FormatFocalLength35(ExifReader& inReader, int32_t inKey, std::string& ioText) {
    if (const Entry* theEntry = EntryWith(inReader, inKey, 2)) {
        // Exif uses 0 for a focal length that is not known, hence the separate text instead of "0
        // mm".
        const int theValue = int(inReader.Get16(theEntry->value));
        if (theValue == 0) ioText = "unknown";
        else ExifReader::Print(ioText, "%d mm", theValue);
    }
    return 0;
}

// Asks for no minimum length, because EntryText works from the entry's own byte count.
int FormatText(ExifReader& inReader, int32_t inKey, std::string& ioText) {
    if (const Entry* theEntry = inReader.FindEntry(inKey)) ioText = ExifReader::EntryText(*theEntry);
    return 0;
}

// Gives an existing entry an empty text on purpose. It still tests for the entry, so that a
// missing one leaves the caller's text alone as the other formatters do.
int FormatEmpty(ExifReader& inReader, int32_t inKey, std::string& ioText) {
    if (inReader.FindEntry(inKey)) ioText.clear();
    return 0;
}

// Each byte is an index into the channel names: 1, 2, 3, 0 gives "YCbCr" and a blank. Bytes above
// 6 give a blank too, so the array is never indexed past its end.
int FormatComponents(ExifReader& inReader, int32_t inKey, std::string& ioText) {
    const Entry* theEntry = inReader.FindEntry(inKey);
    if (!theEntry || theEntry->format != kExifUndefined) return 0;
    static constexpr const char* kNames[] = {" ", "Y", "Cb", "Cr", "R", "G", "B"};
    ioText.clear();
    // count holds only the low 16 bits of the component count, while byteCount is checked against
    // the block. The smaller of the two keeps the loop inside the value: with 65540 one-byte
    // components, count is 4 and four bytes are used.
    const uint32_t theCount = std::min<uint32_t>(theEntry->count, theEntry->byteCount);
    for (uint32_t i = 0; i < theCount; ++i) {
        const uint8_t theByte = theEntry->value[i];
        ioText += theByte < std::size(kNames) ? kNames[theByte] : " ";
    }
    return 0;
}

int FormatMakerNote(ExifReader& inReader, int32_t inKey, std::string& ioText) {
    const Entry* theNote = inReader.FindEntry(inKey);
    if (!theNote) return 0;
    // The make comes from the image directory, so that directory must have been read before this
    // runs. Without a make entry the string is empty, neither branch below applies, and the dump
    // is written.
    const std::string theMake = inReader.FormatKey(0x010F);
    // This make has to match as a whole, ignoring case, while the other is searched for as an
    // upper-case part of a longer name. When the reading fails in either branch, control falls
    // through to the dump.
    if (EqualsNoCase(theMake, "canon")) {
        if (inReader.ReadCanonMakerNote(*theNote)) {
            ioText = "See Canon maker tags";
            return 0;
        }
    } else if (theMake.find("OLYMPUS") != std::string::npos && inReader.ReadOlympusMakerNote(*theNote)) {
        ioText = "See Olympus maker tags";
        return 0;
    }
    std::string theDump;
    char theByteText[16];
    // At most 11 bytes are shown, which keeps the dump near 80 characters, far below the limit of
    // Print. The full length is still given in the text.
    const uint32_t theShown = std::min<uint32_t>(theNote->byteCount, 11);
    for (uint32_t i = 0; i < theShown; ++i) {
        const uint8_t theByte = theNote->value[i];
        // Writes seven characters per byte, so the 16-byte buffer has room to spare. Control bytes
        // show as a dot: 41 00 becomes " 41 (A) 00 (.)".
        std::snprintf(theByteText, sizeof theByteText, " %02x (%c)", unsigned(theByte), theByte < 32 || theByte > 128 ? '.' : char(theByte));
        theDump += theByteText;
    }
    if (theNote->byteCount > 11) theDump += "...";
    // Print drops the leading space of the first byte. A two-byte note 41 00 reads "41 (A) 00 (.)
    // (2 bytes)", and an empty note "(0 bytes)".
    ExifReader::Print(ioText, "%s (%d bytes)", theDump.c_str(), int(theNote->byteCount));
    return 0;
}

// The general formatter for GPS tags. Text is written in full, while a numeric entry shows its
// first value only.
int FormatGPSValue(ExifReader& inReader, int32_t inKey, std::string& ioText) {
    const Entry* theEntry = inReader.FindEntry(inKey);
    if (!theEntry) return 0;
    const uint8_t* p = theEntry->value;
    // Only the 8-byte formats are tested against this. The other numeric formats need at most 4
    // bytes, and Readable() is never less.
    const uint32_t theReadable = theEntry->Readable();
    switch (theEntry->format) {
        case kExifByte: case kExifSByte: ExifReader::Print(ioText, "%02x", unsigned(p[0])); break;
        case kExifAscii: case kExifUndefined: {
            std::string theText;
            // Works byte by byte over the whole length and does not stop at a zero byte, which
            // becomes a space. "N" with its closing zero therefore gives "N" and a space, and
            // other control bytes become dots.
            for (uint32_t i = 0; i < theEntry->byteCount; ++i) theText += p[i] == 0 ? ' ' : p[i] < 32 ? '.' : char(p[i]);
            ExifReader::Print(ioText, "%s", theText.c_str());
            break;
        }
        case kExifShort: ExifReader::Print(ioText, "%d", int(inReader.Get16(p))); break;
        case kExifLong: case kExifSLong: ExifReader::Print(ioText, "%d", int32_t(inReader.Get32(p))); break;
        case kExifRational: case kExifSRational:
            if (theReadable >= 8) ExifReader::Print(ioText, "%10.2f", inReader.RationalToDouble(theEntry->format, p));
            break;
        case kExifSShort: ExifReader::Print(ioText, "%hd", int16_t(inReader.Get16(p))); break;
        case kExifFloat: ExifReader::Print(ioText, "%f", double(inReader.GetFloat(p))); break;
        case kExifDouble:
            if (theReadable >= 8) ExifReader::Print(ioText, "%f", inReader.GetDouble(p));
            break;
        default: ExifReader::Print(ioText, "Unknown format %d:", int(theEntry->format)); break;
    }
    return 0;
}

// Writes degrees, minutes and seconds, each with as many decimals as its denominator suggests.
// 48/1, 51/1 and 2984/100 give "48d 51m 29.84s".
int FormatGPSCoordinate(ExifReader& inReader, int32_t inKey, std::string& ioText) {
    const Entry* theEntry = inReader.FindEntry(inKey);
    if (!theEntry) return 0;
    // A wrong format is reported but does not end the work: with 24 bytes or more, the values are
    // still read as unsigned rationals and written.
    if (theEntry->format != kExifRational) inReader.Error("Inappropriate format (%d) for GPS coordinates!", int(theEntry->format));
    if (theEntry->byteCount < 24) return 0;  // three rationals or nothing
    int theWidth[3], thePrecision[3];
    double theValue[3];
    for (int i = 0; i < 3; ++i) {
        const uint8_t* p = theEntry->value + 8 * i;
        // Read as signed, so a denominator above 2147483647 turns negative, skips the loop below
        // and gets no decimals.
        int32_t theDenominator = int32_t(inReader.Get32(p + 4));
        int theDigits = 0;
        // Counts how often 10 divides into the denominator before it reaches 1 or 0: 1 gives 0
        // digits, 100 gives 2, and 60 (60, 6, 0) also gives 2.
        for (; theDenominator > 1; theDenominator /= 10) ++theDigits;
        thePrecision[i] = theDigits;
        // Room for two digits before the point, the point itself and the decimals: 2 decimals make
        // a width of 5, as in "29.84". Without decimals there is no point and the width is 2, so
        // minutes of 5 are padded with a space.
        theWidth[i] = theDigits == 0 ? 2 : theDigits + 3;
        theValue[i] = inReader.RationalToDouble(kExifRational, p);
    }
    // Each "*" takes an int from the arguments, the width first and then the precision, followed
    // by the double. The order of the nine arguments must match the format exactly.
    ExifReader::Print(ioText, "%*.*fd %*.*fm %*.*fs", theWidth[0], thePrecision[0], theValue[0], theWidth[1], thePrecision[1],
                      theValue[1], theWidth[2], thePrecision[2], theValue[2]);
    return 0;
}

int FormatGPSVersion(ExifReader& inReader, int32_t inKey, std::string& ioText) {
    const Entry* theEntry = inReader.FindEntry(inKey);
    if (!theEntry) return 0;
    ioText.clear();
    // The same limit as for the component names: count may have lost its high half, so the smaller
    // number bounds the reads.
    const uint32_t theCount = std::min<uint32_t>(theEntry->count, theEntry->byteCount);
    for (uint32_t i = 0; i < theCount; ++i) {
        if (i) ioText += '.';
        ioText += char(theEntry->value[i] + 48);
    }
    return 0;
}

int FormatOlympusDigitalZoom(ExifReader& inReader, int32_t inKey, std::string& ioText) {
    double theValue = 0;
    // Needs 8 readable bytes, as a rational has. GetValue gives 0 for a zero denominator, so such
    // an entry ends up as "Normal" and no inf is printed.
    if (const Entry* theEntry = EntryWith(inReader, inKey, 8); theEntry && inReader.GetValue(theEntry->value, theEntry->format, theValue)) {
        if (theValue == 0 || theValue == 1) ioText = "Normal";
        else ExifReader::Print(ioText, "Digitial Zoom Factor %g", theValue);
    }
    return 0;
}

// Reads up to three numbers of the entry's own integer format and builds the text from as many as
// could be read.
int FormatOlympusSpecialMode(ExifReader& inReader, int32_t inKey, std::string& ioText) {
    const Entry* theEntry = inReader.FindEntry(inKey);
    if (!theEntry) return 0;
    // Bytes per component, indexed by the TIFF format number 1 to 12. Index 0 is no format; its
    // size of 0, like that given to numbers past the table, stops the reading below before the
    // first value.
    static constexpr uint32_t kSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    const uint32_t theSize = theEntry->format < std::size(kSizes) ? kSizes[theEntry->format] : 0;
    int32_t theValues[3];
    int theRead = 0;
    for (; theRead < 3; ++theRead) {
        const uint32_t theEnd = theSize * uint32_t(theRead + 1);
        // The end of the next value is checked before it is read, so theRead counts the values
        // that are really there. With 32-bit components the ends are 4, 8 and 12, and an entry
        // with a single component stops after the first.
        if (theSize == 0 || theEnd > theEntry->Readable() ||
            !inReader.GetInteger(theEntry->value + theSize * theRead, theEntry->format, theValues[theRead]))
            break;
    }
    ioText = "Mode: ";
    // theValues is not initialised, so each index may be used only after theRead shows that it was
    // filled. That is why there is a test before each use.
    if (theRead < 1) return 0;
    ioText += Lookup(kOlympusMode, theValues[0]);
    if (theRead < 2 || theValues[1] != 3) return 0;
    ExifReader::PrintMore(ioText, "; Seq: %d; ", theValues[1]);
    ioText += "Panorama Direction: ";
    if (theRead < 3) return 0;
    ioText += Lookup(kOlympusDirection, theValues[2]);
    return 0;
}

// The formatter for tags without a special meaning here: it lists all components by their format.
constexpr ExifFormatter kGeneric = &ExifReader::FormatValue;

// Keys of image directory tags are the bare tag numbers. A new row needs a key that is not yet in
// the table, since the search stops at the first match.
constexpr ExifTagDescriptor kImageTags[] = {
    {0x1, kGeneric, "InteropIndex"},
    {0x2, kGeneric, "InteropVersion"},
    {0x100, FormatPixels, "ImageWidth"},
    {0x101, FormatPixels, "ImageLength"},
    {0x102, kGeneric, "BitsPerSample"},
    {0x103, kGeneric, "Compression"},
    {0x106, kGeneric, "PhotometricInterpretation"},
    {0x10A, kGeneric, "FillOrder"},
    {0x10D, kGeneric, "DocumentName"},
    {0x10E, kGeneric, "ImageDescription"},
    {0x10F, kGeneric, "Make"},
    {0x110, kGeneric, "Model"},
    {0x111, kGeneric, "StripOffsets"},
    {0x112, FormatCode16<kOrientation>, "Orientation"},
    {0x115, kGeneric, "SamplesPerPixel"},
    {0x116, kGeneric, "RowsPerStrip"},
    {0x117, kGeneric, "StripByteCounts"},
    {0x11A, FormatResolution, "XResolution"},
    {0x11B, FormatResolution, "YResolution"},
    {0x11C, kGeneric, "PlanarConfiguration"},
    {0x128, FormatCode16<kResolutionUnit>, "ResolutionUnit"},
    {0x12D, kGeneric, "TransferFunction"},
    {0x131, kGeneric, "Software"},
    {0x132, kGeneric, "DateTime"},
    {0x13B, kGeneric, "Artist"},
    {0x13E, kGeneric, "WhitePoint"},
    {0x13F, kGeneric, "PrimaryChromaticities"},
    {0x156, kGeneric, "TransferRange"},
    {0x200, kGeneric, "JPEGProc"},
    {0x201, kGeneric, "ThumbnailOffset"},
    {0x202, kGeneric, "ThumbnailLength"},
    {0x211, kGeneric, "YCbCrCoefficients"},
    {0x212, kGeneric, "YCbCrSubSampling"},
    {0x213, FormatCode16<kYCbCrPositioning>, "YCbCrPositioning"},
    {0x214, kGeneric, "ReferenceBlackWhite"},
    {0x1001, kGeneric, "RelatedImageWidth"},
    {0x1002, kGeneric, "RelatedImageLength"},
};
// Ties the table to its number of rows, so that one lost or added by accident fails to compile.
// Change the number together with the table; the three tables below are guarded the same way.
static_assert(std::size(kImageTags) == 37);

constexpr int32_t E = kExifDirectoryKey;
// Keys carry the directory offset, so the exposure time tag 0x829A is listed as 0x1829A. The rows
// are not in strict order (0x9214 stands before 0x920A), so a binary search would not work on this
// table.
constexpr ExifTagDescriptor kExifTags[] = {
    {E + 0x828D, kGeneric, "CFARepeatPatternDim"},
    {E + 0x828E, kGeneric, "CFAPattern"},
    {E + 0x828F, kGeneric, "BatteryLevel"},
    {E + 0x8298, kGeneric, "Copyright"},
    {E + 0x829A, FormatExposureTime, "ExposureTime"},
    {E + 0x829D, kGeneric, "FNumber"},
    {E + 0x83BB, kGeneric, "IPTC/NAA"},
    {E + 0x8769, kGeneric, "ExifOffset"},
    {E + 0x8773, kGeneric, "InterColorProfile"},
    {E + 0x8822, FormatCode16<kExposureProgram>, "ExposureProgram"},
    {E + 0x8824, kGeneric, "SpectralSensitivity"},
    {E + 0x8825, kGeneric, "GPSDirOffset"},
    {E + 0x8827, kGeneric, "ISOSpeedRatings"},
    {E + 0x8828, kGeneric, "OptoElectricConversionFunction"},
    {E + 0x9000, kGeneric, "ExifVersion"},
    {E + 0x9003, kGeneric, "DateTimeOriginal"},
    {E + 0x9004, kGeneric, "DateTimeDigitized"},
    {E + 0x9101, FormatComponents, "ComponentsConfiguration"},
    {E + 0x9102, kGeneric, "CompressedBitsPerPixel"},
    {E + 0x9201, FormatShutterSpeed, "ShutterSpeedValue"},
    {E + 0x9202, FormatPlain, "ApertureValue"},
    {E + 0x9203, FormatPlain, "BrightnessValue"},
    {E + 0x9204, FormatFixed2, "ExposureBiasValue"},
    {E + 0x9205, FormatFixed2, "MaxApertureValue"},
    {E + 0x9206, FormatMeters, "SubjectDistance"},
    {E + 0x9207, FormatCode16<kMeteringMode>, "MeteringMode"},
    {E + 0x9208, FormatCode16<kLightSource>, "LightSource"},
    {E + 0x9209, FormatCode16<kFlash>, "Flash"},
    {E + 0x9214, FormatSubjectArea, "SubjectArea"},
    {E + 0x920A, FormatFocalLength, "FocalLength"},
    {E + 0x927C, FormatMakerNote, "MakerNote"},
    {E + 0x9286, FormatText, "UserComment"},
    {E + 0x9290, kGeneric, "SubSecTime"},
    {E + 0x9291, kGeneric, "SubSecTimeOriginal"},
    {E + 0x9292, kGeneric, "SubSecTimeDigitized"},
    {E + 0xA000, kGeneric, "FlashPixVersion"},
    {E + 0xA001, FormatCode16<kExifColorSpace>, "ColorSpace"},
    {E + 0xA002, FormatPixels, "ExifImageWidth"},
    {E + 0xA003, FormatPixels, "ExifImageLength"},
    {E + 0xA004, kGeneric, "RelatedAudioFile"},
    {E + 0xA005, kGeneric, "InteroperabilityOffset"},
    {E + 0xA20B, FormatFlashEnergy, "FlashEnergy"},
    {E + 0xA20C, kGeneric, "SpatialFrequencyResponse"},
    {E + 0xA20E, FormatFocalPlaneResolution, "FocalPlaneXResolution"},
    {E + 0xA20F, FormatFocalPlaneResolution, "FocalPlaneYResolution"},
    {E + 0xA210, FormatCode16<kResolutionUnit>, "FocalPlaneResolutionUnit"},
    {E + 0xA214, FormatSubjectArea, "SubjectLocation"},
    {E + 0xA215, kGeneric, "ExposureIndex"},
    {E + 0xA217, FormatCode16<kSensingMethod>, "SensingMethod"},
    {E + 0xA300, FormatCode8<kFileSource>, "FileSource"},
    {E + 0xA301, FormatCode8<kSceneType>, "SceneType"},
    {E + 0xA302, FormatEmpty, "CFA_Pattern"},
    {E + 0xA401, FormatCode16<kCustomRendered>, "CustomRendered"},
    {E + 0xA402, FormatCode16<kExposureMode>, "ExposureMode"},
    {E + 0xA403, [](ExifReader& inReader, int32_t inKey, std::string& ioText) {
         // The suffix is appended to whatever the text holds, so without this test a missing entry
         // would still get " white balance".
         if (inReader.FindEntry(inKey)) {
             // Replaces the text first, and the suffix then follows: 0 gives "Auto white balance".
             // A lambda without captures converts to the plain function pointer the descriptor
             // needs.
             FormatCode16<kWhiteBalance>(inReader, inKey, ioText);
             ioText += " white balance";
         }
         return 0;
     }, "Whitebalance"},
    {E + 0xA404, FormatRatio, "DigitalZoomRatio"},
    {E + 0xA405, FormatFocalLength35, "FocalLengthIn35mmFilm"},
    {E + 0xA406, FormatCode16<kSceneCaptureType>, "SceneCaptureType"},
    {E + 0xA407, FormatCode16<kGainControl>, "GainControl"},
    {E + 0xA408, FormatCode16<kContrast>, "Contrast"},
    {E + 0xA409, FormatCode16<kSaturation>, "Saturation"},
    {E + 0xA40A, FormatCode16<kSharpness>, "Sharpness"},
    {E + 0xA40B, kGeneric, "DeviceSettingDescription"},
    {E + 0xA40C, FormatCode16<kSubjectDistanceRange>, "SubjectDistanceRange"},
};
static_assert(std::size(kExifTags) == 64);

constexpr int32_t G = kGPSDirectoryKey;
// GPS tags start at 0, so without the offset 0x1 and 0x2 would clash with the two interoperability
// rows of the image table. The four coordinate tags have their own formatter because they hold
// three rationals each.
constexpr ExifTagDescriptor kGPSTags[] = {
    {G + 0x0, FormatGPSVersion, "GPS_VersionID"},
    {G + 0x1, FormatGPSValue, "GPS_LatitudeRef"},
    {G + 0x2, FormatGPSCoordinate, "GPS_Latitude"},
    {G + 0x3, FormatGPSValue, "GPS_LongitudeRef"},
    {G + 0x4, FormatGPSCoordinate, "GPS_Longitude"},
    {G + 0x5, FormatGPSValue, "GPS_AltitudeRef"},
    {G + 0x6, FormatGPSValue, "GPS_Altitude"},
    {G + 0x7, FormatGPSValue, "GPS_TimeStamp"},
    {G + 0x8, FormatGPSValue, "GPS_Satellites"},
    {G + 0x9, FormatGPSValue, "GPS_Status"},
    {G + 0xA, FormatGPSValue, "GPS_MeasureMode"},
    {G + 0xB, FormatGPSValue, "GPS_DOP"},
    {G + 0xC, FormatGPSValue, "GPS_SpeedRef"},
    {G + 0xD, FormatGPSValue, "GPS_Speed"},
    {G + 0xE, FormatGPSValue, "GPS_TrackRef"},
    {G + 0xF, FormatGPSValue, "GPS_Track"},
    {G + 0x10, FormatGPSValue, "GPS_ImgDirectionRef"},
    {G + 0x11, FormatGPSValue, "GPS_ImgDirection"},
    {G + 0x12, FormatGPSValue, "GPS_MapDatum"},
    {G + 0x13, FormatGPSValue, "GPS_DestLatitudeRef"},
    {G + 0x14, FormatGPSCoordinate, "GPS_DestLatitude"},
    {G + 0x15, FormatGPSValue, "GPS_DestLongitudeRef"},
    {G + 0x16, FormatGPSCoordinate, "GPS_DestLongitude"},
    {G + 0x17, FormatGPSValue, "GPS_DestBearingRef"},
    {G + 0x18, FormatGPSValue, "GPS_DestBearing"},
    {G + 0x19, FormatCode8<kGPSDistanceRef>, "GPS_DestDistanceRef"},
    {G + 0x1A, FormatGPSValue, "GPS_DestDistance"},
    {G + 0x1B, FormatGPSValue, "GPS_ProcessingMethod"},
    {G + 0x1C, FormatGPSValue, "GPS_AreaInformation"},
    {G + 0x1D, FormatGPSValue, "GPS_DateStamp"},
    {G + 0x1E, FormatGPSValue, "GPS_Differential"},
};
static_assert(std::size(kGPSTags) == 31);

constexpr int32_t O = kOlympusKey;
// The offset matters here as well: 0x102 is an image quality in this table but BitsPerSample in
// the image table. The code tables are read by the entry's own format, so 16-bit and 32-bit values
// both work.
constexpr ExifTagDescriptor kOlympusTags[] = {
    {O + 0x0, FormatText, "OlympusMakernoteVersion"},
    {O + 0x1, kGeneric, "OlympusCameraSettings1"},
    {O + 0x3, kGeneric, "OlympusCameraSettings3"},
    {O + 0x40, kGeneric, "OlympusCompressedImageSize"},
    {O + 0x101, FormatCodeByFormat<kOlympusColorMode>, "OlympusColorMode"},
    {O + 0x102, FormatCodeByFormat<kOlympusQuality>, "OlympusImageQuality2"},
    {O + 0x103, FormatCodeByFormat<kOlympusQuality>, "OlympusImageQuality3"},
    {O + 0x200, FormatOlympusSpecialMode, "OlympusSpecialMode"},
    {O + 0x201, FormatCodeByFormat<kOlympusJpegQuality>, "OlympusJpegQuality"},
    {O + 0x202, FormatCodeByFormat<kOlympusMacro>, "OlympusMacroLookup"},
    {O + 0x204, FormatOlympusDigitalZoom, "OlympusDigitalZoomFactor"},
    {O + 0x207, FormatText, "OlympusFirmwareVersion"},
    {O + 0x208, FormatText, "OlympusPictureInfo"},
    {O + 0x209, FormatText, "OlympusCameraId"},
    {O + 0x20B, FormatPixels, "OlympusImageWidth"},
    {O + 0x20C, FormatPixels, "OlympusImageHeight"},
    {O + 0x20D, FormatText, "OlympusModel"},
    {O + 0xE00, FormatText, "OlympusPrintMatching"},
    {O + 0x1004, kGeneric, "OlympusFlashMode"},
    {O + 0x1006, kGeneric, "OlympusBracket"},
    {O + 0x100B, kGeneric, "OlympusFocusMode"},
    {O + 0x100C, kGeneric, "OlympusFocusDistance"},
    {O + 0x100D, kGeneric, "OlympusZoom"},
    {O + 0x100E, kGeneric, "OlympusMacroFocus"},
    {O + 0x100F, kGeneric, "OlympusSharpness"},
    {O + 0x1011, kGeneric, "OlympusColourMatrix"},
    {O + 0x1012, kGeneric, "OlympusBlackLevel"},
    {O + 0x1015, kGeneric, "OlympusWhiteBalance"},
    {O + 0x1017, kGeneric, "OlympusRedBias"},
    {O + 0x1018, kGeneric, "OlympusBlueBias"},
    {O + 0x101A, kGeneric, "OlympusSerialNumber"},
    {O + 0x1023, kGeneric, "OlympusFlashBias"},
    {O + 0x1029, kGeneric, "OlympusContrast"},
    {O + 0x102A, kGeneric, "OlympusSharpnessFactor"},
    {O + 0x102B, kGeneric, "OlympusColourControl"},
    {O + 0x102C, kGeneric, "OlympusValidBits"},
    {O + 0x102D, kGeneric, "OlympusCoringFilter"},
    {O + 0x102E, kGeneric, "OlympusFinalWidth"},
    {O + 0x102F, kGeneric, "OlympusFinalHeight"},
    {O + 0x1034, kGeneric, "OlympusCompressionRatio"},
};
static_assert(std::size(kOlympusTags) == 40);

// A plain linear search, which asks for no order among the rows. It returns null for an unknown
// key, so callers must test the result; a found pointer refers to a constant table and stays valid
// for the whole run.
const ExifTagDescriptor* Find(std::span<const ExifTagDescriptor> inTable, int32_t inKey) {
    for (const ExifTagDescriptor& theRow : inTable)
        if (theRow.key == inKey) return &theRow;
    return nullptr;
}

}  // namespace

// In these four functions inKey is the full key, directory offset included: FindExifTag finds
// 0x1829A but gives null for the bare tag 0x829A.
const ExifTagDescriptor* FindImageTag(int32_t inKey) { return Find(kImageTags, inKey); }
const ExifTagDescriptor* FindExifTag(int32_t inKey) { return Find(kExifTags, inKey); }
const ExifTagDescriptor* FindGPSTag(int32_t inKey) { return Find(kGPSTags, inKey); }
const ExifTagDescriptor* FindOlympusTag(int32_t inKey) { return Find(kOlympusTags, inKey); }

// The spans view the constant tables without copying them, so they may be kept for as long as the
// program runs. The rows come in table order, which is not ascending by key throughout.
std::span<const ExifTagDescriptor> ImageTagTable() { return kImageTags; }
std::span<const ExifTagDescriptor> ExifTagTable() { return kExifTags; }
std::span<const ExifTagDescriptor> GPSTagTable() { return kGPSTags; }
std::span<const ExifTagDescriptor> OlympusTagTable() { return kOlympusTags; }
