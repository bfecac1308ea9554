/*
 * Drives the settings dialog between SettingsApi and the log files on one side and OptionsView on
 * the other. Selecting a tab and the timer both end in RefreshTab, which picks the work by
 * mCurrentTab. The log tabs read what was added since the byte count kept for each log and pass it
 * to the parsers. The settings tabs share one load into mControls, which Click and Edit then
 * change and Apply writes back. Load has to run first, as it puts tab 1 on view.
 */
#include "settings/OptionsController.h"

#include "settings/LogLines.h"
#include "settings/LogReader.h"
#include "settings/NumberText.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace {

constexpr const char* kGhostscriptHint =
    "GNU Ghostscript can be installed from the distribution's \"ghostscript\" package.\n"
    "For this module to function correctly you will need to install GNU Ghostscript.";
constexpr const char* kQuickTimeHint =
    "QuickTime is not available for this system, so no QuickTime installer can be offered here.\n"
    "For this module to function correctly you will need to install QuickTime.";

// More lines than this in one read show the hourglass while the list fills.
constexpr size_t kBusyLineIndex = 1000;

// Holds the hourglass for one scope.
class BusyScope {
public:
    // Scopes nest, as Load's does around RefreshTab's, so the view can get true, true, false,
    // false.
    explicit BusyScope(OptionsView& ioView) : mView(ioView) { mView.SetBusy(true); }
    ~BusyScope() { mView.SetBusy(false); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    OptionsView& mView;
};

}  // namespace

OptionsController::OptionsController(SettingsApi& ioSettings, OptionsView& ioView)
    : mSettings(ioSettings), mView(ioView) {
    for (const ControlSpec& theSpec : OptionControls())
        mControls.emplace(theSpec.name, ControlState{theSpec.kind, theSpec.setting, 0,
                                                     theSpec.initialText ? theSpec.initialText : "", true});
}

const ControlState& OptionsController::Control(const std::string& inName) const {
    auto theFound = mControls.find(inName);
    if (theFound == mControls.end()) throw std::out_of_range("no control " + inName);
    return theFound->second;
}

void OptionsController::Load() {
    BusyScope theBusy(mView);
    // No tab has the number -1, so the SelectTab call below is not taken for a repeat and does its
    // first read.
    mCurrentTab = -1;
    mSettingsLoaded = false;
    mQuickTimeComplete = false;
    mGhostscriptAvailable = false;
    mHintGuard = true;
    mLists = {};
    mSaveAsBytesRead = 0;
    mLastImagePath.clear();
    mShownImagePath.clear();
    mView.SetListTooltip(LogList::Operation, kNoDataTooltip);
    mView.SetListTooltip(LogList::Canvas, kNoDataTooltip);
    SelectTab(kLastImageTab);
}

void OptionsController::SelectTab(int inTab) {
    if (inTab == mCurrentTab) return;
    mCurrentTab = inTab;
    RefreshTab(LoadMode::IfNotLoaded);
}

// Tab 3 gives 4; the last tab, and -1 when no tab is current, give 1.
int OptionsController::NextTab() const { return mCurrentTab >= 1 && mCurrentTab < kTabCount ? mCurrentTab + 1 : 1; }

// LoadMode::Never keeps the timer from overwriting edits not yet applied and from repeating the
// unreachable message every three seconds.
void OptionsController::Tick() { RefreshTab(LoadMode::Never); }

void OptionsController::RefreshTab(LoadMode inMode) {
    BusyScope theBusy(mView);
    switch (mCurrentTab) {
        case kLastImageTab:
            // No list shows SaveAs.log, so there is none to clear when it shrinks.
            ShowLastImage(ReadNewLogText("SaveAs.log", mSaveAsBytesRead, nullptr));
            break;
        case kOperationLogTab: {
            const LogList theList = LogList::Operation;
            FillListFromLog(theList, ReadNewLogText("Operation.log", mLists[0].bytesRead, &theList), kPathField);
            break;
        }
        case kCanvasLogTab: {
            const LogList theList = LogList::Canvas;
            FillListFromLog(theList, ReadNewLogText("Canvas.log", mLists[1].bytesRead, &theList), kNoPathField);
            break;
        }
        default:
            if (mCurrentTab >= kSettingsTab && mCurrentTab <= kAdvancedTab) LoadSettings(inMode);
    }
}

bool OptionsController::Probe() {
    // A value of 0 counts as an answer: the test is whether the optional holds one.
    if (mSettings.GetNumber(kProbeSetting)) return true;
    mView.ShowMessage(MessageKind::Plain, kUnreachableMessage);
    return false;
}

void OptionsController::LoadSettings(LoadMode inMode) {
    if (inMode == LoadMode::Never || mSettingsLoaded) return;
    // Failure leaves mSettingsLoaded false, so selecting another settings tab tries again.
    if (!Probe()) return;
    BusyScope theBusy(mView);
    for (const LoadStep& theStep : LoadOrder()) {
        LoadControl(theStep.control);
        if (theStep.thenClick) RunClick(theStep.thenClick);
    }
    const std::optional<std::string> theQuickTime = mSettings.GetText("QuickTime");
    mQuickTimeComplete = theQuickTime && theQuickTime->find("Full") != std::string::npos;
    // An unreadable value counts as not available, so the hint will be shown.
    mGhostscriptAvailable = mSettings.GetNumber("GhostscriptOK").value_or(0) != 0;
    mSettingsLoaded = true;
}

void OptionsController::LoadControl(const std::string& inName) {
    ControlState& theControl = mControls.at(inName);
    if (theControl.kind == ControlKind::CheckBox || theControl.kind == ControlKind::NumberBox) {
        const std::optional<int32_t> theValue = mSettings.GetNumber(theControl.setting);
        if (!theValue) return;
        // The Click call inside reports the change to the view, so the report at the end is not
        // needed for boxes.
        if (theControl.kind == ControlKind::CheckBox) return SetCheckQuietly(inName, *theValue);
        theControl.text = std::to_string(*theValue);
    } else {
        std::optional<std::string> theText = mSettings.GetText(theControl.setting);
        if (!theText) return;
        theControl.text = std::move(*theText);
    }
    mView.ControlChanged(inName);
}

void OptionsController::Apply() {
    // Before a load the controls hold initial texts and clear boxes, which would overwrite the
    // real settings.
    if (!mSettingsLoaded || !Probe()) return;
    BusyScope theBusy(mView);
    for (const char* theName : ApplyOrder()) ApplyControl(theName);
}

void OptionsController::ApplyControl(const std::string& inName) {
    const ControlState& theControl = mControls.at(inName);
    switch (theControl.kind) {
        case ControlKind::CheckBox:
            mSettings.PutNumber(theControl.setting, theControl.check != 0 ? -1 : 0);
            break;
        case ControlKind::NumberBox:
            if (const std::optional<int32_t> theValue = ParseNumberText(theControl.text))
                mSettings.PutNumber(theControl.setting, *theValue);
            break;
        case ControlKind::TextBox:
            mSettings.PutText(theControl.setting, theControl.text);
            break;
        case ControlKind::Label:
            break;
    }
}

void OptionsController::Click(const std::string& inControl, int inValue) {
    ControlState& theControl = mControls.at(inControl);
    // Set before RunClick, which reads it; a stored -1 becomes 1.
    theControl.check = inValue != 0 ? 1 : 0;
    mView.ControlChanged(inControl);
    RunClick(inControl);
}

void OptionsController::Edit(const std::string& inControl, const std::string& inText) {
    // The text is not checked here; ApplyControl parses number boxes when the settings are
    // written.
    mControls.at(inControl).text = inText;
}

void OptionsController::SetCheckQuietly(const std::string& inName, int inValue) {
    // Lowered so that loading a ticked box, such as qtimport at -1, opens no hint; a user's click
    // finds it raised.
    mHintGuard = false;
    Click(inName, inValue);
    mHintGuard = true;
}

void OptionsController::RunClick(const std::string& inName) {
    for (const ClickRule& theRule : ClickRules()) {
        // The whole table is scanned, so a box with no rule simply falls through.
        if (inName != theRule.box) continue;
        const bool isSet = mControls.at(inName).check != 0;
        for (const char* theDependant : theRule.enables) {
            mControls.at(theDependant).enabled = isSet;
            mView.ControlChanged(theDependant);
        }
        if (isSet) ShowHint(theRule.hint);
    }
}

void OptionsController::ShowHint(Hint inHint) {
    if (!mHintGuard) return;
    if (inHint == Hint::Ghostscript && !mGhostscriptAvailable) mView.ShowMessage(MessageKind::Information, kGhostscriptHint);
    if (inHint == Hint::QuickTime && !mQuickTimeComplete) mView.ShowMessage(MessageKind::Information, kQuickTimeHint);
}

std::string OptionsController::ReadNewLogText(const char* inFileName, uint64_t& ioBytesRead, const LogList* inList) {
    const std::optional<std::string> theFolder = mSettings.GetText("LogDirectory");
    if (!theFolder || theFolder->empty()) return {};  // no folder: nothing to read, as for a missing one
    // Folder and file name are joined as they stand, so LogDirectory has to end in a separator:
    // "/logs/" gives "/logs/SaveAs.log".
    LogRead theRead = ::ReadNewLogText(*theFolder + inFileName, ioBytesRead);
    if (theRead.shrank && inList) {
        mView.ClearList(*inList);
        // With rows at 0 the parser reads the header again. bytesRead is left alone, because
        // ioBytesRead refers to it and already holds the new length: after 500 bytes, a file now
        // 120 long is read whole and leaves 120.
        mLists[static_cast<size_t>(*inList)].rows = 0;
        mLists[static_cast<size_t>(*inList)].columns = 0;
    }
    return std::move(theRead.text);
}

void OptionsController::FillListFromLog(LogList inList, const std::string& inText, size_t inPathField) {
    if (inText.empty()) return;
    ListState& theState = mLists[static_cast<size_t>(inList)];
    mView.SetListTooltip(inList, "");
    LogRows theRows = ParseLogRows(inText, theState.rows, theState.columns, inPathField);
    std::optional<BusyScope> theBusy;
    // Text that is not empty has at least one line, so the subtraction cannot wrap; 1002 lines are
    // the first to show the hourglass. The optional holds it until the list is filled.
    if (theRows.lineCount - 1 > kBusyLineIndex) theBusy.emplace(mView);
    if (!theRows.columns.empty()) {
        mView.AddListColumns(inList, theRows.columns);
        theState.columns += theRows.columns.size();
    }
    if (!theRows.rows.empty()) {
        mView.AddListRows(inList, theRows.rows);
        theState.rows = std::min(kMaxListRows, theState.rows + theRows.rows.size());
    }
    if (theRows.lastPath) mLastImagePath = std::move(*theRows.lastPath);
}

void OptionsController::ShowLastImage(const std::string& inText) {
    if (inText.empty()) return;
    if (std::optional<std::string> thePath = ::LastImagePath(inText)) mLastImagePath = std::move(*thePath);
    // Two empty paths are equal too, so no picture is asked for before a path is known.
    if (mLastImagePath == mShownImagePath) return;
    // Remembered only on success, so a picture that could not be shown is tried again when
    // SaveAs.log next brings text.
    if (mView.ShowPicture(mLastImagePath)) mShownImagePath = mLastImagePath;
}
