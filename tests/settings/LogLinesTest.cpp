/*
 * Checks how tab-separated log text becomes list columns and rows, and how the newest image path
 * is found in it. ParseLogRows is told how many items and columns the list already has; with none
 * of either, the first line supplies the columns, and otherwise it is passed over. LastImagePath
 * works on the same kind of text but looks only for a path at the end of a line.
 */
#include "settings/LogLines.h"

#include <gtest/gtest.h>

namespace {

using Rows = std::vector<std::vector<std::string>>;

TEST(LogLinesTest, TheHeaderOfAnEmptyListMakesTheColumnsFromItsSecondField) {
    const LogRows theRows = ParseLogRows(
        "Version\tID\tStartTime\tDuration(ms)\tType\tCanvasID\tPath\n"
        "1\ta1\tDec 14 08:00:00 2026\t12\tSaveAs\t7\t/tmp/a.png\n"
        "1\ta2\tDec 14 08:00:01 2026\t3\tDraw\t7\t\n",
        0, 0, kPathField);
    EXPECT_EQ((std::vector<std::string>{"ID", "StartTime", "Duration(ms)", "Type", "CanvasID", "Path"}), theRows.columns);
    EXPECT_EQ((Rows{{"a1", "Dec 14 08:00:00 2026", "12", "SaveAs", "7", "/tmp/a.png"},
                    {"a2", "Dec 14 08:00:01 2026", "3", "Draw", "7", ""}}),
              theRows.rows);
    EXPECT_EQ("/tmp/a.png", theRows.lastPath);  // an empty Path keeps the one before
    // Two data lines and a header count as four, because the text after the closing newline is an
    // empty last line.
    EXPECT_EQ(4u, theRows.lineCount);
}

TEST(LogLinesTest, LaterTextsAreDataLinesOnly) {
    // items and columns describe the list before the call. Texts of a later read open with a
    // newline, so their first line is empty and the data starts on the second.
    struct Case {
        const char* what;
        const char* text;
        size_t items, columns;
        Rows expected;
    } const kCases[] = {
        {"header only: columns, no rows", "Version\tID\tStartTime\tDuration(ms)\tMemory(KB)\n", 0, 0, {}},
        {"the tail of the earlier read is skipped", "\n1\tb1\tt\t5\t900", 1, 4, {{"b1", "t", "5", "900"}}},
        {"two new lines", "\n1\tb1\tt\t5\t900\n1\tb2\tt\t6\t901", 2, 4, {{"b1", "t", "5", "900"}, {"b2", "t", "6", "901"}}},
        {"a line with one field is skipped", "\nonefield\n1\tb3", 2, 4, {{"b3"}}},
        {"fields beyond the columns are dropped", "\n1\tb1\tt\t5\t900\textra", 2, 4, {{"b1", "t", "5", "900"}}},
        {"after a header-only read the first line adds no column", "\n1\tb1\tt\t5\t900", 0, 4, {{"b1", "t", "5", "900"}}},
    };
    for (const Case& c : kCases) EXPECT_EQ(c.expected, ParseLogRows(c.text, c.items, c.columns, kNoPathField).rows) << c.what;
    // Empty text must not yield one blank column, or the list would count as having its header.
    EXPECT_TRUE(ParseLogRows("", 0, 0, kPathField).columns.empty());
}

TEST(LogLinesTest, ADamagedHeaderMakesABoundedNumberOfColumns) {
    std::string theHeader = "Version";
    // 1000 fields follow the first one, so the count can only come out as kMaxLogColumns if the
    // parser stops there.
    for (int i = 0; i < 1000; ++i) theHeader += "\tF";
    EXPECT_EQ(kMaxLogColumns, ParseLogRows(theHeader, 0, 0, kNoPathField).columns.size());
}

TEST(LogLinesTest, TheLastImageIsTheNewestLineEndingInAPath) {
    struct Case {
        const char* what;
        const char* text;
        std::optional<std::string> expected;
    } const kCases[] = {
        {"newest line", "\n1\ta\tt\t1\tSaveAs\t1\t/p/one.png\n1\tb\tt\t1\tSaveAs\t1\t/p/two.png", "/p/two.png"},
        {"an empty path is passed over", "\n1\ta\tt\t1\tSaveAs\t1\t/p/one.png\n1\tb\tt\t1\tSaveAs\t1\t", "/p/one.png"},
        {"the first line is never looked at", "/p/header.png\n", std::nullopt},
        {"empty lines are passed over", "h\n1\ta\tt\t1\tSaveAs\t1\t/p/a.png\n\n", "/p/a.png"},
        {"empty text", "", std::nullopt},
    };
    for (const Case& c : kCases) EXPECT_EQ(c.expected, LastImagePath(c.text)) << c.what;
}

}  // namespace
