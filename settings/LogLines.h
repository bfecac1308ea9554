// Turning the text read from a timing log into list rows, and finding the last saved picture in it.
// Log lines hold tab-separated fields; the first line of a log is its header, naming the fields.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The Path field of "Operation.log" and "SaveAs.log" (Version, ID, StartTime, Duration(ms), Type,
// CanvasID, Path).
constexpr size_t kPathField = 6;
// No field is a path ("Canvas.log").
constexpr size_t kNoPathField = 0;
// A damaged header never makes more columns than this.
constexpr size_t kMaxLogColumns = 32;

// What one read adds to a list.
struct LogRows {
    std::vector<std::string> columns;            // new column titles (only when the list was empty)
    std::vector<std::vector<std::string>> rows;  // each row's cells: its item text, then its sub-items
    size_t lineCount = 0;                        // lines in the text (more than 1000 show the hourglass)
    std::optional<std::string> lastPath;         // the last non-empty path field met, when inPathField is one
};

// The rows a text read by ReadNewLogText adds to a list that holds inItemCount items and inColumnCount
// columns. When the list is empty, the first line is the header: each field after the first (Version)
// becomes a column (at most kMaxLogColumns in all). Otherwise every line is a data line (the first one is the tail of the earlier read).
// A data line with fewer than two fields is skipped; the cells are fields 1 up to the number of columns.
LogRows ParseLogRows(std::string_view inText, size_t inItemCount, size_t inColumnCount, size_t inPathField);

// The path of the newest save in text read from "SaveAs.log": the last field of the last line, from the end
// up to the second line (the first is never looked at), that is not empty and ends in a non-empty field.
std::optional<std::string> LastImagePath(std::string_view inText);
