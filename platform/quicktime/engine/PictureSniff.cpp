// Telling the engine's picture formats by their bytes: done by the engine itself, so choosing an
// importer loads no codec.
#include "platform/quicktime/PICTHeader.h"
#include "platform/quicktime/engine/PictureCodec.h"

#include <algorithm>
#include <initializer_list>

namespace qt::engine {

namespace {

bool SignatureStartsWith(std::span<const uint8_t> inBytes, std::initializer_list<uint8_t> inPrefix) {
    return inBytes.size() >= inPrefix.size() && std::equal(inPrefix.begin(), inPrefix.end(), inBytes.begin());
}

}  // namespace

PictureFormat SniffPicture(std::span<const uint8_t> inBytes) {
    if (SignatureStartsWith(inBytes, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return PictureFormat::PNG;
    if (SignatureStartsWith(inBytes, {0xFF, 0xD8, 0xFF})) return PictureFormat::JPEG;
    if (SignatureStartsWith(inBytes, {'G', 'I', 'F', '8'})) return PictureFormat::GIF;
    if (SignatureStartsWith(inBytes, {'M', 'M', 0, 0x2A}) || SignatureStartsWith(inBytes, {'I', 'I', 0x2A, 0}))
        return PictureFormat::TIFF;
    if (SignatureStartsWith(inBytes, {'8', 'B', 'P', 'S'})) return PictureFormat::PSD;
    if (SignatureStartsWith(inBytes, {0x01, 0xDA})) return PictureFormat::SGI;
    if (SignatureStartsWith(inBytes, {0, 0, 0, 0x0C, 'j', 'P', ' ', ' '}) ||
        SignatureStartsWith(inBytes, {0xFF, 0x4F, 0xFF, 0x51}))
        return PictureFormat::JPEG2000;
    if (SignatureStartsWith(inBytes, {'B', 'M'}) && inBytes.size() >= 26) return PictureFormat::BMP;
    if (LooksLikePICT(inBytes)) return PictureFormat::PICT;
    return PictureFormat::None;
}

}  // namespace qt::engine
