// The settings dialog's window, "MVSettings": a tab strip of seven frames (tbsOptions), the OK, Cancel
// and Apply buttons below it and a 3-second timer, with every event forwarded to the OptionsController
// that owns the dialog's logic. Widgets carry the controls' names as object names ("maxsize",
// "itemList1", "pic1", "cmdApply"...).
//
// Qt stands in for the Windows controls: a QTabWidget for the tab strip and its frame array, QTreeWidgets
// for the list views, a QLabel holding the picture read by QImageReader for the image control.
// The window borrows the settings for its life. The GUI thread only.
#pragma once

#include "settings/OptionsController.h"

#include <QDialog>
#include <QStringList>

#include <array>
#include <map>

class QLabel;
class QTabWidget;
class QTreeWidget;

class OptionsWindow final : public QDialog, public OptionsView {
public:
    explicit OptionsWindow(SettingsApi& ioSettings);
    ~OptionsWindow() override;

    QTabWidget* Tabs() const { return mTabs; }
    OptionsController& Controller() { return mController; }

    void SetBusy(bool inBusy) override;
    void ShowMessage(MessageKind inKind, const std::string& inText) override;
    void ControlChanged(const std::string& inName) override;
    void ClearList(LogList inList) override;
    void AddListColumns(LogList inList, const std::vector<std::string>& inTitles) override;
    void AddListRows(LogList inList, const std::vector<std::vector<std::string>>& inRows) override;
    void SetListTooltip(LogList inList, const std::string& inText) override;
    bool ShowPicture(const std::string& inPath) override;

protected:
    // Sees keys before the controls do: Ctrl+Tab selects the next tab.
    bool eventFilter(QObject* inWatched, QEvent* inEvent) override;
    // The dialog's Load event runs when the window is first shown, its frames laid out.
    void showEvent(QShowEvent* inEvent) override;

private:
    QWidget* MakeLastImageTab();
    QWidget* MakeLogTab(LogList inList, const char* inName);
    QWidget* MakeSettingsTab();
    QWidget* MakeModulesTab();
    QWidget* MakeQuickTimeTab();
    QWidget* MakeAdvancedTab();
    // Registers a control's widget under its name and wires it to the controller.
    QWidget* Bind(const char* inName, QWidget* inWidget);
    QTreeWidget* List(LogList inList) const { return mLists[static_cast<size_t>(inList)]; }

    OptionsController mController;
    QTabWidget* mTabs = nullptr;
    std::array<QTreeWidget*, 2> mLists{};
    std::array<QStringList, 2> mColumns;
    QWidget* mPictureFrame = nullptr;
    QLabel* mPicture = nullptr;
    std::map<std::string, QWidget*> mWidgets;
    bool mLoaded = false;
};
