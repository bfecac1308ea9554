// The standard font a font of another maker's name stands for: the faces documents name most often
// without carrying them (Arial, Times New Roman, Courier New) have the metrics of a standard font, so
// a document that names one is drawn in that font's face, in the style its name and descriptor ask.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The standard font's name for inName ("Arial,Bold" gives "Helvetica-Bold", "TimesNewRomanPS-ItalicMT"
// "Times-Italic"), or empty for a name of no such family. A subset tag ("ABCDEF+") is skipped; the
// style is bold when the name says Bold, the weight is 600 or more or the flags force bold, italic when the name says Italic
// or Oblique or the descriptor flags (inFlags) hold the italic bit.
std::string standardFontAlias(std::string_view inName, int32_t inFlags, int32_t inWeight);
