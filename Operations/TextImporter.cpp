#include "Operations/TextImporter.h"

#include "ImportExport/ImportTarget.h"
#include "Operations/DrawGDIShape.h"
#include "Utilities/Params/Params.h"
#include "Utilities/Settings/Settings.h"
#include "platform/com/Utf16.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

// Text has no zero byte and at least one white-space character in twenty; a PostScript or PDF file is
// left to the modules that read those, even when they could not.
bool LooksLikeText(std::string_view inBytes) {
    if (inBytes.size() >= 6 && (inBytes.starts_with("%PDF") || inBytes.starts_with("%!PS"))) return false;
    if (inBytes.find('\0') != std::string_view::npos) return false;
    const auto theSpaces = std::count_if(inBytes.begin(), inBytes.end(),
                                         [](char inChar) { return std::isspace(static_cast<unsigned char>(inChar)); });
    return size_t(theSpaces) >= inBytes.size() / 20;
}

}  // namespace

DecodeStatus TextImporter::OpenFile(const char*) {
    mBytes = {};
    return DecodeStatus::Ok;
}

DecodeStatus TextImporter::OpenData(const void* inData, int32_t inLength) {
    mBytes = inData && inLength > 0 ? std::string_view(static_cast<const char*>(inData), size_t(inLength))
                                    : std::string_view();
    return DecodeStatus::Ok;
}

Importer::Placement TextImporter::DrawOnto(ImportTarget& ioTarget) {
    if (mBytes.empty()) return Placement::kNotDrawn;
    const int64_t theLimit = std::max<int64_t>(ReadSetting(Setting::MaxTxtFile), 0);
    const std::string_view theBytes = mBytes.substr(0, size_t(std::min<int64_t>(int64_t(mBytes.size()), theLimit)));
    if (!LooksLikeText(theBytes)) return Placement::kNotDrawn;

    auto theParams = std::make_unique<Params>(ioTarget.DrawParams());
    theParams->mShape = ShapeType::kText;
    DrawGDIShape theOperation("Draw Text:", DrawDirect::Yes, std::move(theParams));  // as the draw call's user
    theOperation.SetText(platform::com::Utf8ToUtf16(theBytes));
    // What the text operation reports stays its own: the data was text, so this module drew it.
    theOperation.Run(ioTarget.Canvas(), nullptr, Operation::CanvasLine::Omit);
    return Placement::kDrawn;
}
