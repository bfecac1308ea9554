// The plain-text import route of the drawer: data that looks like text (no zero byte, enough white
// space, not a PostScript or PDF file) is drawn through the text operation, as a script's DrawText
// would draw it, with the parameters of the draw call.
#include "Operations/GraphicDrawer.h"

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

int GraphicDrawer::DrawText(Bitmap& ioCanvas, int64_t) {
    if (!HasBytes() || Bytes().empty()) return 0;
    const int64_t theLimit = std::max<int64_t>(ReadSetting(Setting::MaxTxtFile), 0);
    const std::string_view theBytes(reinterpret_cast<const char*>(Bytes().data()),
                                    size_t(std::min<int64_t>(int64_t(std::min<size_t>(Bytes().size(), INT32_MAX)), theLimit)));
    if (!LooksLikeText(theBytes)) return 0;

    auto theParams = std::make_unique<Params>(*mParams);
    theParams->mShape = ShapeType::kText;
    DrawGDIShape theOperation("Draw Text:", DrawDirect::Yes, std::move(theParams));  // as the draw call's user
    theOperation.SetText(platform::com::Utf8ToUtf16(theBytes));
    // What the text operation reports stays its own: the data was text, so this route drew it.
    theOperation.Run(ioCanvas, nullptr, Operation::CanvasLine::Omit);
    return 1;
}
