// The logic of the settings dialog frmOptions, apart from its widgets: seven tabs, of which the first
// three watch the library's last saved picture and timing logs and the other four edit its settings. Every
// value is read and written through the library's settings functions (SettingsApi); nothing is kept here
// beyond the run. The window forwards its events (tab selection, timer, clicks, edits, Apply) and shows
// what the controller reports through OptionsView.
//
// The controller borrows the settings and the view for its whole life. One thread (the window's).
#pragma once

#include "settings/OptionControls.h"
#include "settings/OptionsView.h"
#include "settings/SettingsApi.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>

// Tab numbers, 1-based, in their order on the tab strip.
enum Tab : int { kLastImageTab = 1, kOperationLogTab, kCanvasLogTab, kSettingsTab, kModulesTab, kQuickTimeTab,
                 kAdvancedTab, kTabCount = kAdvancedTab };

constexpr const char* kTabCaptions[kTabCount] = {"Last Image", "Operation Log", "Canvas Log", "Settings",
                                                 "Modules", "QuickTime", "Advanced"};

// How often the tab on view is read again.
constexpr int kTimerMilliseconds = 3000;

constexpr const char* kUnreachableMessage = "Unable to access Morvellan Settings.";
constexpr const char* kNoDataTooltip = "No data available...";

// The state of one control as the window shows it.
struct ControlState {
    ControlKind kind;
    const char* setting;
    int check = 0;  // check boxes: 1 ticked, 0 clear
    std::string text;
    bool enabled = true;
};

class OptionsController {
public:
    OptionsController(SettingsApi& ioSettings, OptionsView& ioView);

    // The dialog's Load event: every state back to its start, then tab 1 on view.
    void Load();
    // A tab was selected (tbsOptions Click): nothing when it is already the current tab; otherwise it
    // becomes current and is filled (the settings are loaded on the first visit of a settings tab).
    void SelectTab(int inTab);
    // The tab Ctrl+Tab selects: the one after the current tab, after the last the first.
    int NextTab() const;
    // The timer: the current tab is read again (its log or picture; settings are never reloaded).
    void Tick();
    // Writes every setting from its control (Apply, and OK before it closes the dialog); nothing when the
    // settings were never loaded.
    void Apply();

    // The user ticked (1) or cleared (0) a check box, or changed an edit box's text.
    void Click(const std::string& inControl, int inValue);
    void Edit(const std::string& inControl, const std::string& inText);

    const ControlState& Control(const std::string& inName) const;
    int CurrentTab() const { return mCurrentTab; }
    bool SettingsLoaded() const { return mSettingsLoaded; }
    const std::string& LastImagePath() const { return mLastImagePath; }

private:
    enum class LoadMode { IfNotLoaded, Never };
    struct ListState {
        uint64_t bytesRead = 0;
        size_t rows = 0;
        size_t columns = 0;
    };

    void RefreshTab(LoadMode inMode);
    void LoadSettings(LoadMode inMode);
    // The library answers a settings read; otherwise the "unable to access" message.
    bool Probe();
    void LoadControl(const std::string& inName);
    void ApplyControl(const std::string& inName);
    void SetCheckQuietly(const std::string& inName, int inValue);
    void RunClick(const std::string& inName);
    void ShowHint(Hint inHint);

    // The log's new text, read from the LogDirectory folder; a list the log no longer matches is cleared.
    std::string ReadNewLogText(const char* inFileName, uint64_t& ioBytesRead, const LogList* inList);
    void FillListFromLog(LogList inList, const std::string& inText, size_t inPathField);
    void ShowLastImage(const std::string& inText);

    SettingsApi& mSettings;
    OptionsView& mView;
    std::map<std::string, ControlState, std::less<>> mControls;

    int mCurrentTab = -1;
    bool mSettingsLoaded = false;
    bool mQuickTimeComplete = false;
    bool mGhostscriptAvailable = false;
    bool mHintGuard = true;

    std::array<ListState, 2> mLists;  // by LogList
    uint64_t mSaveAsBytesRead = 0;
    std::string mLastImagePath;
    std::string mShownImagePath;
};
