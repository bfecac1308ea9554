// A settings library and a window for the dialog's logic, recording every call in order.
#pragma once

#include "settings/OptionsView.h"
#include "settings/SettingsApi.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace mvtest {

// Numbers and texts by exported name; a name in `failing` fails, and `reachable` false fails every call.
// Calls are logged as "get X", "put X=value" and "text X", "puttext X=text".
class FakeSettings final : public SettingsApi {
public:
    std::map<std::string, int32_t> numbers;
    std::map<std::string, std::string> texts;
    std::set<std::string> failing;
    bool reachable = true;
    std::vector<std::string> calls;

    std::optional<int32_t> GetNumber(const std::string& inName) override {
        calls.push_back("get " + inName);
        if (!Reaches(inName)) return std::nullopt;
        auto theFound = numbers.find(inName);
        return theFound == numbers.end() ? 0 : theFound->second;
    }
    bool PutNumber(const std::string& inName, int32_t inValue) override {
        calls.push_back("put " + inName + "=" + std::to_string(inValue));
        if (!Reaches(inName)) return false;
        numbers[inName] = inValue;
        return true;
    }
    std::optional<std::string> GetText(const std::string& inName) override {
        calls.push_back("text " + inName);
        if (!Reaches(inName)) return std::nullopt;
        return texts[inName];
    }
    bool PutText(const std::string& inName, const std::string& inText) override {
        calls.push_back("puttext " + inName + "=" + inText);
        if (!Reaches(inName)) return false;
        texts[inName] = inText;
        return true;
    }

    // The calls made since the last look, then forgets them.
    std::vector<std::string> TakeCalls() { return std::exchange(calls, {}); }

private:
    bool Reaches(const std::string& inName) const { return reachable && !failing.count(inName); }
};

// Records what the logic asks of the window; pictures in `loadable` load.
class FakeView final : public OptionsView {
public:
    int busyDepth = 0;
    int deepestBusy = 0;
    std::vector<std::string> messages;
    std::map<LogList, std::vector<std::string>> columns;
    std::map<LogList, std::vector<std::vector<std::string>>> rows;
    std::map<LogList, std::string> tooltips;
    std::set<std::string> loadable;
    std::vector<std::string> pictureLoads;
    std::string shownPicture;

    void SetBusy(bool inBusy) override {
        busyDepth += inBusy ? 1 : -1;
        deepestBusy = std::max(deepestBusy, busyDepth);
    }
    void ShowMessage(MessageKind, const std::string& inText) override { messages.push_back(inText); }
    void ControlChanged(const std::string&) override {}
    void ClearList(LogList inList) override {
        columns[inList].clear();
        rows[inList].clear();
    }
    void AddListColumns(LogList inList, const std::vector<std::string>& inTitles) override {
        columns[inList].insert(columns[inList].end(), inTitles.begin(), inTitles.end());
    }
    void AddListRows(LogList inList, const std::vector<std::vector<std::string>>& inRows) override {
        rows[inList].insert(rows[inList].end(), inRows.begin(), inRows.end());
    }
    void SetListTooltip(LogList inList, const std::string& inText) override { tooltips[inList] = inText; }
    bool ShowPicture(const std::string& inPath) override {
        pictureLoads.push_back(inPath);
        if (!loadable.count(inPath)) return false;
        shownPicture = inPath;
        return true;
    }
};

}  // namespace mvtest
