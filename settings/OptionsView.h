// What the settings dialog's logic asks of its window. The widgets implement it; tests record it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

enum class MessageKind { Plain, Information };

// The two log lists: "Operation Log" (itemList1) and "Canvas Log" (itemList2).
enum class LogList { Operation, Canvas };

// A list keeps at most this many rows, dropping the oldest.
constexpr size_t kMaxListRows = 100000;

class OptionsView {
public:
    virtual ~OptionsView() = default;

    // The hourglass pointer, on while any SetBusy(true) is not yet matched by SetBusy(false).
    virtual void SetBusy(bool inBusy) = 0;
    // A modal message box with an OK button.
    virtual void ShowMessage(MessageKind inKind, const std::string& inText) = 0;
    // The named control's value, text or enabled state changed; the window shows it again.
    virtual void ControlChanged(const std::string& inName) = 0;

    // Removes every row and every column of the list.
    virtual void ClearList(LogList inList) = 0;
    virtual void AddListColumns(LogList inList, const std::vector<std::string>& inTitles) = 0;
    // Appends rows (cells: item text, then sub-items), keeping the newest kMaxListRows.
    virtual void AddListRows(LogList inList, const std::vector<std::vector<std::string>>& inRows) = 0;
    virtual void SetListTooltip(LogList inList, const std::string& inText) = 0;

    // Loads the picture file into the "Last Image" frame, fitted and centred (FitPicture), and shows it;
    // false, with the picture shown before left in place, when the file cannot be loaded.
    virtual bool ShowPicture(const std::string& inPath) = 0;
};
