/*
 * Builds complete ICC profiles in memory and returns them as strings. Each maker encodes its tag
 * bodies with Bytes, then Profile places them behind a header and tag table and works out their
 * offsets. The RGB and CMYK makers first run their primaries through Colorants, so that full red,
 * green and blue add up to kD50, the white that the header and the wtpt tag also carry. The makers
 * share only constants, so they can be called in any order.
 */
#include "tests/Graphics/Color/ICCFixtures.h"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace icctest {

namespace {

constexpr double kD50[3] = {0.9642, 1.0, 0.8249};

// Wider values are split from the high end down to single bytes, so the output is big-endian on
// any host. U8 keeps the low eight bits, which is why U16 can pass v on unmasked.
class Bytes {
public:
    void U8(uint32_t v) { mData.push_back(char(v)); }
    void U16(uint32_t v) { U8(v >> 8); U8(v); }
    void U32(uint32_t v) { U16(v >> 16); U16(v); }
    void Sig(const char* s) { mData.append(s, 4); }
    // Fixed point with 16 fraction bits, rounded to nearest: 0.9642 becomes 63190 (0xF6D6). The
    // step through int32_t gives negative values their two's complement form.
    void S15(double v) { U32(uint32_t(int32_t(std::lround(v * 65536)))); }
    void Pad() { while (mData.size() % 4) U8(0); }
    std::string mData;
};

struct Tag {
    const char* sig;
    std::string data;
};

std::string TextDescription(const std::string& inText) {
    Bytes b;
    b.Sig("desc"); b.U32(0);
    // The count includes the terminating zero byte.
    b.U32(uint32_t(inText.size() + 1));
    b.mData += inText; b.U8(0);
    b.U32(0); b.U32(0);       // no Unicode text
    b.U16(0); b.U8(0);        // no ScriptCode text
    // This field keeps its 67 bytes even when its count is 0.
    b.mData.append(67, '\0');
    return b.mData;
}

std::string XYZ(const double inValue[3]) {
    Bytes b;
    b.Sig("XYZ "); b.U32(0);
    for (int i = 0; i < 3; ++i) b.S15(inValue[i]);
    return b.mData;
}

std::string Gamma(double inGamma) {
    Bytes b;
    // A count of 1 makes the entry a gamma with eight fraction bits instead of a sampled curve:
    // 2.2 is stored as 563 and reads back as about 2.199.
    b.Sig("curv"); b.U32(0); b.U32(1);
    b.U16(uint32_t(std::lround(inGamma * 256)));
    return b.mData;
}

std::string Profile(const char* inClass, const char* inSpace, const char* inPCS, const std::vector<Tag>& inTags) {
    Bytes theTags;
    // Offsets count from the start of the profile, so the table's size must be known before the
    // first tag is placed: 8 tags end at 128 + 4 + 96 = 228.
    const uint32_t theTableEnd = 128 + 4 + 12 * uint32_t(inTags.size());
    std::vector<std::pair<uint32_t, uint32_t>> thePlaces;
    std::string theData;
    for (const Tag& t : inTags) {
        while ((theTableEnd + theData.size()) % 4) theData += '\0';
        // The table records the unpadded length; a 14-byte curve is listed as 14 although the next
        // tag starts 16 bytes on.
        thePlaces.emplace_back(theTableEnd + uint32_t(theData.size()), uint32_t(t.data.size()));
        theData += t.data;
    }
    while ((theTableEnd + theData.size()) % 4) theData += '\0';
    Bytes p;
    p.U32(theTableEnd + uint32_t(theData.size()));
    p.U32(0); p.U32(0x02100000);
    p.Sig(inClass); p.Sig(inSpace); p.Sig(inPCS);
    p.mData.append(12, '\0');
    p.Sig("acsp");
    p.mData.append(28, '\0');  // platform, flags, manufacturer, model, attributes
    p.U32(0);                  // rendering intent
    for (double v : kD50) p.S15(v);
    p.mData.append(44, '\0');  // creator, ID, reserved
    p.U32(uint32_t(inTags.size()));
    for (size_t i = 0; i < inTags.size(); ++i) {
        p.Sig(inTags[i].sig); p.U32(thePlaces[i].first); p.U32(thePlaces[i].second);
    }
    return p.mData + theData;
}

// The XYZ of each primary, scaled so that the three add up to the D50 white.
void Colorants(const Primaries& inPrimaries, double outXYZ[3][3]) {
    const double* xy[3] = {inPrimaries.red, inPrimaries.green, inPrimaries.blue};
    double m[3][3];
    for (int c = 0; c < 3; ++c) {
        // Column c is the primary's XYZ at Y = 1, so y must not be 0. Red at (0.64, 0.33) gives
        // about (1.939, 1, 0.091).
        m[0][c] = xy[c][0] / xy[c][1];
        m[1][c] = 1;
        m[2][c] = (1 - xy[c][0] - xy[c][1]) / xy[c][1];
    }
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    double inv[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // Swapping r and c takes the transposed cofactor, and the cyclic indices already carry
            // its sign.
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            inv[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
        }
    for (int c = 0; c < 3; ++c) {
        const double s = inv[c][0] * kD50[0] + inv[c][1] * kD50[1] + inv[c][2] * kD50[2];
        for (int r = 0; r < 3; ++r) outXYZ[c][r] = m[r][c] * s;
    }
}

// The linear branch gives 16/116 at t = 0, so that black comes out at L* 0.
double LabF(double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; }

}  // namespace

std::string MakeRGBProfile(const std::string& inDescription, const Primaries& inPrimaries, double inGamma) {
    double theColorants[3][3];
    Colorants(inPrimaries, theColorants);
    const std::string theCurve = Gamma(inGamma);
    return Profile("mntr", "RGB ", "XYZ ",
                   {{"desc", TextDescription(inDescription)}, {"wtpt", XYZ(kD50)}, {"rXYZ", XYZ(theColorants[0])},
                    {"gXYZ", XYZ(theColorants[1])}, {"bXYZ", XYZ(theColorants[2])}, {"rTRC", theCurve},
                    {"gTRC", theCurve}, {"bTRC", theCurve}});
}

std::string MakeGrayProfile(const std::string& inDescription, double inGamma) {
    return Profile("mntr", "GRAY", "XYZ ", {{"desc", TextDescription(inDescription)}, {"wtpt", XYZ(kD50)}, {"kTRC", Gamma(inGamma)}});
}

std::string MakeCMYKProfile(const std::string& inDescription) {
    double theColorants[3][3];
    Colorants(kSRGBPrimaries, theColorants);
    Bytes b;
    b.Sig("mft2"); b.U32(0);
    b.U8(4); b.U8(3); b.U8(2); b.U8(0);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) b.S15(r == c ? 1 : 0);
    b.U16(2); b.U16(2);
    for (int i = 0; i < 4; ++i) { b.U16(0); b.U16(0xFFFF); }
    // The first channel varies slowest, so C is the high bit and K the low one: node 8 is solid
    // cyan, node 9 cyan with black.
    for (int theIndex = 0; theIndex < 16; ++theIndex) {
        const int c = theIndex >> 3 & 1, m = theIndex >> 2 & 1, y = theIndex >> 1 & 1, k = theIndex & 1;
        const double rgb[3] = {(1.0 - c) * (1 - k), (1.0 - m) * (1 - k), (1.0 - y) * (1 - k)};
        double f[3];
        for (int r = 0; r < 3; ++r) {
            double v = 0;
            for (int i = 0; i < 3; ++i) v += theColorants[i][r] * rgb[i];
            f[r] = LabF(v / kD50[r]);
        }
        const double L = 116 * f[1] - 16, a = 500 * (f[0] - f[1]), bb = 200 * (f[1] - f[2]);
        // Version 2 Lab encoding: L* 100 becomes 65280, not 65535, and a neutral a* or b* becomes
        // 32768.
        b.U16(uint32_t(std::lround(L * 652.80)));
        b.U16(uint32_t(std::lround((a + 128) * 256)));
        b.U16(uint32_t(std::lround((bb + 128) * 256)));
    }
    for (int i = 0; i < 3; ++i) { b.U16(0); b.U16(0xFFFF); }
    return Profile("prtr", "CMYK", "Lab ", {{"desc", TextDescription(inDescription)}, {"wtpt", XYZ(kD50)}, {"A2B0", b.mData}});
}

}  // namespace icctest
