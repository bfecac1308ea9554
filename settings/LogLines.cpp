/*
 * Cuts log text into lines at line feeds and lines into fields at tabs, then builds list rows or
 * finds the newest saved picture's path. Both entry points share one splitter, whose parts point
 * into the caller's text, so what they return is copied into new strings. No state is kept between
 * calls.
 */
#include "settings/LogLines.h"

namespace {

// Gives one part more than there are separators, so empty text yields one empty part and "a,b,"
// split at commas yields "a", "b" and "".
std::vector<std::string_view> Split(std::string_view inText, char inSeparator) {
    std::vector<std::string_view> theParts;
    size_t theStart = 0;
    for (size_t theEnd; (theEnd = inText.find(inSeparator, theStart)) != std::string_view::npos; theStart = theEnd + 1)
        theParts.push_back(inText.substr(theStart, theEnd - theStart));
    theParts.push_back(inText.substr(theStart));
    return theParts;
}

}  // namespace

LogRows ParseLogRows(std::string_view inText, size_t inItemCount, size_t inColumnCount, size_t inPathField) {
    LogRows theRows;
    if (inText.empty()) return theRows;
    const std::vector<std::string_view> theLines = Split(inText, '\n');
    theRows.lineCount = theLines.size();
    size_t theFirstData = 0;
    if (inItemCount == 0) {
        const std::vector<std::string_view> theTitles = Split(theLines[0], '\t');
        for (size_t i = 1; i < theTitles.size() && inColumnCount + theRows.columns.size() < kMaxLogColumns; ++i)
            theRows.columns.emplace_back(theTitles[i]);
        inColumnCount += theRows.columns.size();
        theFirstData = 1;
    }
    for (size_t i = theFirstData; i < theLines.size(); ++i) {
        const std::vector<std::string_view> theFields = Split(theLines[i], '\t');
        // A line feed at the end of the text leaves an empty last line, which has one field and is
        // dropped here.
        if (theFields.size() < 2) continue;
        std::vector<std::string>& theCells = theRows.rows.emplace_back();
        for (size_t j = 1; j <= inColumnCount && j < theFields.size(); ++j) {
            theCells.emplace_back(theFields[j]);
            // kNoPathField is 0 and j starts at 1, so it matches no field.
            if (j == inPathField && !theFields[j].empty()) theRows.lastPath = std::string(theFields[j]);
        }
    }
    return theRows;
}

std::optional<std::string> LastImagePath(std::string_view inText) {
    if (inText.empty()) return std::nullopt;
    const std::vector<std::string_view> theLines = Split(inText, '\n');
    // Split gives at least one line, so size() - 1 cannot wrap; a single line skips the loop.
    for (size_t i = theLines.size() - 1; i >= 1; --i) {
        const std::string_view theLine = theLines[i];
        const std::string_view theLast = theLine.substr(theLine.rfind('\t') + 1);  // npos + 1 is 0
        if (!theLine.empty() && !theLast.empty()) return std::string(theLast);
    }
    return std::nullopt;
}
