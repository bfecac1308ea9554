/*
 * Builds a fixed-size dialog of seven tabs and passes the user's actions to mController, which
 * answers through the view methods further down. Bind ties a named control both ways: input goes
 * to Click or Edit, and ControlChanged copies the controller's state back into the widget found in
 * mWidgets. The constructor builds the tabs first, then connects the signals, copies the first
 * states and measures the size; the first showEvent corrects the height and runs Load. Log rows
 * reach the two trees through mLists, and ShowPicture fits a picture file into the first tab's
 * frame.
 */
#include "settings/widgets/OptionsWindow.h"

#include "settings/PictureFit.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <filesystem>

namespace {

// The dialog measures 7650 x 6255 twips.
constexpr int kDialogWidth = 7650 / kTwipsPerPixel;
// At 15 twips to the pixel the dialog comes to 510 x 417 pixels.
constexpr int kDialogHeight = 6255 / kTwipsPerPixel;
// Pictures larger than this many pixels are not loaded (their pixels would not fit in memory sensibly).
constexpr qint64 kMaxPicturePixels = qint64(64) << 20;

// The length is passed along, so a zero byte inside the text does not cut it short.
QString Text(const std::string& inText) { return QString::fromUtf8(inText.data(), int(inText.size())); }

// The label starts without a parent; the layout it is added to hands it to the widget that owns
// the layout.
QLabel* WrappedLabel(const char* inText) {
    auto* theLabel = new QLabel(QString::fromUtf8(inText));
    theLabel->setWordWrap(true);
    return theLabel;
}

// A row of widgets, left-aligned.
QHBoxLayout* Row(std::initializer_list<QWidget*> inWidgets) {
    auto* theRow = new QHBoxLayout;
    for (QWidget* theWidget : inWidgets) theRow->addWidget(theWidget);
    theRow->addStretch();
    return theRow;
}

}  // namespace

// The controller receives *this before the tabs, lists and widget map below it in the class are
// constructed, so the view methods cannot be used from its constructor.
OptionsWindow::OptionsWindow(SettingsApi& ioSettings) : mController(ioSettings, *this) {
    setWindowTitle("MVSettings");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    mTabs = new QTabWidget;
    mTabs->setObjectName("tbsOptions");
    mTabs->setUsesScrollButtons(false);  // every tab stays in sight
    // The order of these calls fixes the tab indexes, and each index must match its entry in
    // kTabCaptions. The calls also come before currentChanged is connected, so the selection made
    // by adding the first tab reaches no one.
    mTabs->addTab(MakeLastImageTab(), kTabCaptions[0]);
    mTabs->addTab(MakeLogTab(LogList::Operation, "itemList1"), kTabCaptions[1]);
    mTabs->addTab(MakeLogTab(LogList::Canvas, "itemList2"), kTabCaptions[2]);
    mTabs->addTab(MakeSettingsTab(), kTabCaptions[3]);
    mTabs->addTab(MakeModulesTab(), kTabCaptions[4]);
    mTabs->addTab(MakeQuickTimeTab(), kTabCaptions[5]);
    mTabs->addTab(MakeAdvancedTab(), kTabCaptions[6]);
    for (int i = 0; i < mTabs->count(); ++i) mTabs->widget(i)->setObjectName(QString("tbsFrame%1").arg(i));

    auto* theButtons = new QHBoxLayout;
    theButtons->addStretch();
    for (auto [theName, theCaption] : {std::pair{"cmdOK", "OK"}, {"cmdCancel", "Cancel"}, {"cmdApply", "Apply"}}) {
        auto* theButton = new QPushButton(theCaption);
        theButton->setObjectName(theName);
        theButton->setAutoDefault(false);  // Enter in an edit box does not press a button
        theButtons->addWidget(theButton);
        // A view of a string literal stays valid after the loop, so the connection can keep it for
        // as long as the button lives.
        const std::string_view theWhich = theName;
        connect(theButton, &QPushButton::clicked, this, [this, theWhich] {
            // OK writes and then closes, Apply writes and leaves the dialog open, Cancel only
            // closes.
            if (theWhich != "cmdCancel") mController.Apply();
            if (theWhich == "cmdOK") accept();
            if (theWhich == "cmdCancel") reject();
        });
    }
    auto* theLayout = new QVBoxLayout(this);
    theLayout->addWidget(mTabs);
    theLayout->addLayout(theButtons);
    // Escape and the close box end the dialog through reject(), without writing, like Cancel.

    connect(mTabs, &QTabWidget::currentChanged, this, [this](int inIndex) {
        // Tab changes before the first show are not passed on. The controller counts tabs from 1
        // and Qt from 0, so index 0 is sent as tab 1.
        if (mLoaded) mController.SelectTab(inIndex + 1);
    });
    auto* theTimer = new QTimer(this);
    theTimer->setObjectName("Timer1");
    connect(theTimer, &QTimer::timeout, this, [this] { mController.Tick(); });
    // The timer runs from construction on, not from the first show, so Tick can come before Load
    // if the window is shown late.
    theTimer->start(kTimerMilliseconds);

    // Every bound name is looked up in the controller once here, so the widgets hold their first
    // texts and states before the size hint below is taken.
    for (const auto& [theName, theWidget] : mWidgets) ControlChanged(theName);
    // The dialog's own size, or what the captions need in the fonts at hand, whichever is larger (wrapped
    // texts are measured once the frames have their width, when the window is first shown).
    setFixedSize(QSize(kDialogWidth, kDialogHeight).expandedTo(minimumSizeHint()));
    // Filtering on the application rather than on the dialog lets Ctrl+Tab be caught whichever
    // child widget has the focus.
    qApp->installEventFilter(this);
}

// Taken off while the object is still whole: the base destructors delete the child widgets
// afterwards, and events sent then no longer pass through this filter.
OptionsWindow::~OptionsWindow() { qApp->removeEventFilter(this); }

void OptionsWindow::showEvent(QShowEvent* inEvent) {
    QDialog::showEvent(inEvent);
    if (mLoaded) return;
    // Set before the steps below, so that a tab change they cause reaches SelectTab and a later
    // hide and show does not load a second time.
    mLoaded = true;
    const int theWidth = mTabs->currentWidget()->width();
    // Finds how much the neediest page lacks in height at the width the pages share. If a page's
    // wrapped texts need 420 pixels and the frame has 400, the window grows by 20. The picture tab
    // has no layout and is skipped.
    int theShortfall = 0;
    for (int i = 0; i < mTabs->count(); ++i)
        if (QLayout* theLayout = mTabs->widget(i)->layout(); theLayout && theLayout->hasHeightForWidth())
            theShortfall = std::max(theShortfall, theLayout->totalHeightForWidth(theWidth) - mTabs->currentWidget()->height());
    if (theShortfall > 0) setFixedSize(width(), height() + theShortfall);
    // Emits no signal when the first tab is already current. Load follows once the window has its
    // final size, because ShowPicture measures the frame.
    mTabs->setCurrentIndex(0);
    mController.Load();
}

bool OptionsWindow::eventFilter(QObject* inWatched, QEvent* inEvent) {
    // The application filter sees events for all objects, windows that are not widgets included,
    // so the type is checked before the cast. isAncestorOf holds only within one window, so keys
    // typed in a message box over the dialog are left alone.
    if (inEvent->type() == QEvent::KeyPress && inWatched->isWidgetType() &&
        (inWatched == this || isAncestorOf(static_cast<QWidget*>(inWatched)))) {
        auto* theKey = static_cast<QKeyEvent*>(inEvent);
        // The modifiers must be Control alone; a combination with Shift goes on to the widgets.
        if (theKey->key() == Qt::Key_Tab && theKey->modifiers() == Qt::ControlModifier) {
            // NextTab counts from 1, hence the subtraction. The new index then reaches SelectTab
            // through currentChanged, and returning true keeps the tab widget from handling the
            // same key and moving again.
            mTabs->setCurrentIndex(mController.NextTab() - 1);
            return true;
        }
    }
    return QDialog::eventFilter(inWatched, inEvent);
}

// Returns the widget it was given, so a control can be created, bound and added to a layout in one
// expression. Names must be unique, since a second widget under the same name would replace the
// first in mWidgets. Labels are registered without a signal.
QWidget* OptionsWindow::Bind(const char* inName, QWidget* inWidget) {
    inWidget->setObjectName(inName);
    mWidgets[inName] = inWidget;
    const std::string theName = inName;
    // clicked and textEdited fire for the user's input but not for setChecked or setText, so
    // ControlChanged can update a widget without the change coming back as a new Click or Edit.
    if (auto* theBox = qobject_cast<QCheckBox*>(inWidget))
        connect(theBox, &QCheckBox::clicked, this, [this, theName](bool inOn) { mController.Click(theName, inOn); });
    else if (auto* theEdit = qobject_cast<QLineEdit*>(inWidget))
        connect(theEdit, &QLineEdit::textEdited, this,
                [this, theName](const QString& inText) { mController.Edit(theName, inText.toStdString()); });
    return inWidget;
}

// The frame gets no layout on purpose: ShowPicture places the label itself with setGeometry, and a
// layout would move it. The label stays hidden until a picture has been loaded.
QWidget* OptionsWindow::MakeLastImageTab() {
    mPictureFrame = new QWidget;
    mPicture = new QLabel(mPictureFrame);
    mPicture->setObjectName("pic1");
    mPicture->hide();
    return mPictureFrame;
}

QWidget* OptionsWindow::MakeLogTab(LogList inList, const char* inName) {
    auto* theList = new QTreeWidget;
    theList->setObjectName(inName);
    theList->setRootIsDecorated(false);
    // Equal row heights spare the tree from measuring each row, which matters with up to
    // kMaxListRows of them.
    theList->setUniformRowHeights(true);
    // The tree starts without columns; AddListColumns brings them.
    theList->setColumnCount(0);
    theList->header()->setSectionsClickable(false);  // a click on a column header does nothing
    // The enum value is the index: Operation fills slot 0 and Canvas slot 1. List() relies on both
    // slots being filled by the constructor.
    mLists[static_cast<size_t>(inList)] = theList;
    auto* thePage = new QWidget;
    auto* theLayout = new QVBoxLayout(thePage);
    theLayout->addWidget(theList);
    return thePage;
}

QWidget* OptionsWindow::MakeSettingsTab() {
    auto* theFrame = new QGroupBox("Log Files");
    auto* theLayout = new QVBoxLayout(theFrame);
    theLayout->addWidget(Bind("logoperations", new QCheckBox("Enable Operation Logging")));
    // The captions ol1 to ol5 are bound like the edit boxes, so ControlChanged can enable or
    // disable them too.
    theLayout->addWidget(Bind("ol1", WrappedLabel("Maximum Operation Time. Any operations taking longer than this will be logged.")));
    // The number boxes have no validator: what is typed goes to the controller as text, whether or
    // not it is a number.
    theLayout->addLayout(Row({Bind("maxoperationtime", new QLineEdit), Bind("ol2", new QLabel("milliseconds"))}));
    theLayout->addWidget(Bind("ol3", WrappedLabel("Maximum Log File Size. The log file will be cleared when the size exceeds this value.")));
    theLayout->addLayout(Row({Bind("logmaxfilesize", new QLineEdit), Bind("ol4", new QLabel("bytes"))}));
    theLayout->addWidget(Bind("ol5", new QLabel("Log file directory")));
    theLayout->addWidget(Bind("logdirectory", new QLineEdit));
    theLayout->addStretch();
    auto* thePage = new QWidget;
    (new QVBoxLayout(thePage))->addWidget(theFrame);
    return thePage;
}

QWidget* OptionsWindow::MakeModulesTab() {
    auto* theBackground = new QGroupBox("Background");
    (new QVBoxLayout(theBackground))
        ->addWidget(WrappedLabel(
            "Morvellan uses a number of sets of modules for image processing. Each module is tried in turn until "
            "one is found that supports the particular operation that has been requested. Using the settings "
            "below you can control whether image import, export or information is enabled for each of these "
            "modules."));

    // Each module's boxes stand in the column of their caption.
    struct ModuleRow {
        // A null name means the module has no such box, and its cell in the grid stays empty.
        const char* module;
        const char* info;
        const char* import;
        const char* exportBox;
    };
    static constexpr ModuleRow kRows[] = {
        {"Accelerated JPEG Library", nullptr, "ijlimport", "ijlexport"},
        {"QuickTime Image Module", "qtinfo", "qtimport", "qtexport"},
        {"Morvellan Image Module", "iminfo", "imimport", "imexport"},
        {"QuickTime Movie Module", "qtinfomovies", "qtimportmovies", nullptr},
        {"Advanced PS/PDF Rendering", nullptr, "apspdfimport", nullptr},
        {"EPSF/PDF Render Module", "pspdfinfo", "pspdfimport", nullptr},
        {"EPSF Preview Module", "epsfinfo", "epsfimport", nullptr},
        {"GDI+ Import Module", nullptr, "gdiplusimport", nullptr},
        {"Custom JPEG Parser", "jpeginfo", nullptr, nullptr},
    };
    auto* theSettings = new QGroupBox("Settings");
    auto* theGrid = new QGridLayout(theSettings);
    theGrid->setVerticalSpacing(0);
    int theRow = 0;
    for (const ModuleRow& theModule : kRows) {
        theGrid->addWidget(new QLabel(theModule.module), theRow, 0);
        // The position in this array gives the grid column, counted from 1 because the module's
        // name takes column 0. "Accelerated JPEG Library" therefore leaves column 1 empty and has
        // Import in column 2 and Export in column 3.
        const std::pair<const char*, const char*> theBoxes[] = {
            {theModule.info, "Information"}, {theModule.import, "Import"}, {theModule.exportBox, "Export"}};
        for (int theColumn = 0; theColumn < 3; ++theColumn)
            if (theBoxes[theColumn].first)
                theGrid->addWidget(Bind(theBoxes[theColumn].first, new QCheckBox(theBoxes[theColumn].second)),
                                   theRow, theColumn + 1);
        ++theRow;
    }
    auto* thePage = new QWidget;
    auto* theLayout = new QVBoxLayout(thePage);
    theLayout->addWidget(theBackground);
    theLayout->addWidget(theSettings);
    theLayout->addStretch();
    return thePage;
}

QWidget* OptionsWindow::MakeQuickTimeTab() {
    auto* theVersion = new QGroupBox("QuickTime Version Information");
    // Built without a text; ControlChanged fills it from the controller's state for "quicktime".
    QWidget* theDescription = Bind("quicktime", new QLabel);
    QFont theBold = theDescription->font();
    theBold.setBold(true);
    theDescription->setFont(theBold);
    (new QVBoxLayout(theVersion))->addWidget(theDescription);

    auto* theAdvanced = new QGroupBox("Advanced QuickTime Settings");
    auto* theLayout = new QVBoxLayout(theAdvanced);
    theLayout->addWidget(Bind("qtload", new QCheckBox("Load QuickTime")));
    theLayout->addWidget(WrappedLabel("Disabling loading will disable all QuickTime modules and related features."));
    // The four widgets read as one sentence, "Unload QuickTime Every n operations". Only the check
    // box and the number are bound; the two words around the number never change.
    theLayout->addLayout(Row({Bind("qtunload", new QCheckBox("Unload QuickTime")), new QLabel("Every"),
                              Bind("qtunloadperiod", new QLineEdit), new QLabel("operations")}));
    theLayout->addWidget(WrappedLabel("Unloading QuickTime frees up memory but can dramatically reduce performance if done too often."));
    theLayout->addWidget(Bind("qtmemoryip", new QCheckBox("Use Memory Mapped IP if available")));
    theLayout->addWidget(Bind("qtmemoryop", new QCheckBox("Use Memory Mapped OP if available")));
    theLayout->addWidget(WrappedLabel(
        "QuickTime 5.0 introduces input (IP) and output (OP) to and from memory. This enables all access to be "
        "done in-memory for greater speed and more efficient use of resources."));
    theLayout->addWidget(Bind("qtimportmpeg", new QCheckBox("Enable MPEG")));
    theLayout->addWidget(WrappedLabel("MPEG may be disabled to avoid threading problems under QuickTime 5.0."));

    auto* thePage = new QWidget;
    auto* thePageLayout = new QVBoxLayout(thePage);
    thePageLayout->addWidget(theVersion);
    thePageLayout->addWidget(theAdvanced);
    thePageLayout->addStretch();
    return thePage;
}

QWidget* OptionsWindow::MakeAdvancedTab() {
    auto* theColor = new QGroupBox("Color Conversion");
    auto* theColorLayout = new QVBoxLayout(theColor);
    theColorLayout->addWidget(WrappedLabel(
        "Color Profiles are normally embedded in images. In cases where an embedded profile is not available you "
        "may wish to allow Morvellan to choose a default profile from a color profiles directory. If no suitable "
        "profile is available Morvellan will use its own defaults."));
    theColorLayout->addWidget(Bind("littlecms", new QCheckBox("Use Color Profiles")));
    theColorLayout->addWidget(new QLabel("Color Profile Directory"));
    theColorLayout->addWidget(Bind("colorprofiledirectory", new QLineEdit));

    auto* theOther = new QGroupBox("Other Preferences");
    auto* theLayout = new QVBoxLayout(theOther);
    theLayout->addWidget(Bind("ipltransform", new QCheckBox("Use Interpolated Transforms - optimized for quality rather than speed")));
    theLayout->addWidget(Bind("logerrors", new QCheckBox("Record all Errors as Warnings in Application Event Log")));
    theLayout->addWidget(Bind("enableimpersonation", new QCheckBox("Enable Impersonation - selecting this option will reduce the security of your system")));
    theLayout->addWidget(WrappedLabel("Maximum Image Dimensions.  Any attempt to draw an image larger than this will result in a VBScript error."));
    // As on the settings tab, the limits are free text here, and their meaning as numbers is left
    // to the controller.
    theLayout->addLayout(Row({Bind("maxsize", new QLineEdit), new QLabel("pixels wide and high")}));
    theLayout->addWidget(WrappedLabel("Maximum number of characters in a text file that will be rendered as 'text'."));
    theLayout->addLayout(Row({Bind("maxtext", new QLineEdit), new QLabel("Characters")}));

    auto* thePage = new QWidget;
    auto* thePageLayout = new QVBoxLayout(thePage);
    thePageLayout->addWidget(theColor);
    thePageLayout->addWidget(theOther);
    thePageLayout->addStretch();
    return thePage;
}

void OptionsWindow::SetBusy(bool inBusy) {
    // Qt keeps override cursors on a stack for the whole application: each true pushes one and
    // each false pops one. Nested calls work as long as they are paired; a missing false leaves
    // the hourglass over every window.
    if (inBusy) QApplication::setOverrideCursor(Qt::WaitCursor);
    else QApplication::restoreOverrideCursor();
}

void OptionsWindow::ShowMessage(MessageKind inKind, const std::string& inText) {
    QMessageBox theBox(inKind == MessageKind::Information ? QMessageBox::Information : QMessageBox::NoIcon,
                       windowTitle(), Text(inText), QMessageBox::Ok, this);
    // exec() runs its own event loop until the box is closed, so the timer goes on and Tick can be
    // called before this method returns.
    theBox.exec();
}

void OptionsWindow::ControlChanged(const std::string& inName) {
    auto theFound = mWidgets.find(inName);
    // A name without a widget here is ignored, so the controller may report changes to controls
    // that the window does not show.
    if (theFound == mWidgets.end()) return;
    QWidget* theWidget = theFound->second;
    const ControlState& theState = mController.Control(inName);
    theWidget->setEnabled(theState.enabled);
    // Any check value other than 0 shows as ticked. A bound widget that is neither a check box nor
    // an edit box must be a QLabel, because the last branch casts without checking. A label keeps
    // its built-in caption while its state is no setting and has no text; for a setting even an
    // empty text is shown.
    if (auto* theBox = qobject_cast<QCheckBox*>(theWidget)) theBox->setChecked(theState.check != 0);
    else if (auto* theEdit = qobject_cast<QLineEdit*>(theWidget)) theEdit->setText(Text(theState.text));
    else if (theState.setting || !theState.text.empty()) static_cast<QLabel*>(theWidget)->setText(Text(theState.text));
}

void OptionsWindow::ClearList(LogList inList) {
    QTreeWidget* theList = List(inList);
    theList->clear();
    theList->setColumnCount(0);
    // The remembered titles must go as well, or the next AddListColumns would add its titles after
    // the old ones.
    mColumns[static_cast<size_t>(inList)].clear();
}

void OptionsWindow::AddListColumns(LogList inList, const std::vector<std::string>& inTitles) {
    QStringList& theColumns = mColumns[static_cast<size_t>(inList)];
    // setHeaderLabels writes the labels from the first column on, so the titles are collected over
    // several calls: two titles followed by three more give five columns.
    for (const std::string& theTitle : inTitles) theColumns << Text(theTitle);
    List(inList)->setColumnCount(theColumns.size());
    List(inList)->setHeaderLabels(theColumns);
}

void OptionsWindow::AddListRows(LogList inList, const std::vector<std::vector<std::string>>& inRows) {
    QTreeWidget* theList = List(inList);
    QScrollBar* theScroll = theList->verticalScrollBar();
    // Read before the rows go in, since they raise the maximum. An empty list has value and
    // maximum both 0 and so counts as being at its end.
    const bool wasAtEnd = theScroll->value() == theScroll->maximum();
    QList<QTreeWidgetItem*> theItems;
    theItems.reserve(int(inRows.size()));
    for (const std::vector<std::string>& theCells : inRows) {
        QStringList theTexts;
        for (const std::string& theCell : theCells) theTexts << Text(theCell);
        theItems << new QTreeWidgetItem(theTexts);
    }
    const bool wasEmpty = theList->topLevelItemCount() == 0;
    // The rows are added in one call, not one by one, so the tree takes them as a single
    // insertion. It owns the items from here on; those removed by takeTopLevelItem come back to
    // the caller, hence the delete in the trimming loop.
    theList->addTopLevelItems(theItems);
    if (wasEmpty)  // the first rows size the columns
        for (int i = 0; i < theList->columnCount(); ++i) theList->resizeColumnToContents(i);
    while (size_t(theList->topLevelItemCount()) > kMaxListRows) delete theList->takeTopLevelItem(0);
    if (wasAtEnd) theList->scrollToBottom();  // a list on its newest line follows the log
}

void OptionsWindow::SetListTooltip(LogList inList, const std::string& inText) { List(inList)->setToolTip(Text(inText)); }

bool OptionsWindow::ShowPicture(const std::string& inPath) {
    // The path comes from a log file: only a regular file is opened (a pipe would block the window).
    std::error_code theError;
    // With an error code given, a missing file or an unreadable folder yields false instead of an
    // exception.
    if (!std::filesystem::is_regular_file(inPath, theError)) return false;
    QImageReader theReader(Text(inPath));
    // size() asks for the dimensions without decoding the picture, so the limit is applied before
    // memory is taken for the pixels. An unreadable or unknown format gives an invalid size, which
    // counts as empty.
    const QSize thePixels = theReader.size();
    // The product is formed in 64 bits, as two large int sides could overflow. A picture of 8192 x
    // 8192 has exactly 67108864 pixels and is still loaded.
    if (thePixels.isEmpty() || qint64(thePixels.width()) * thePixels.height() > kMaxPicturePixels) return false;
    // For 800 x 600 pixels the HIMETRIC size is 21167 x 15875, or 12001 x 9001 twips. In a frame
    // of 400 x 300 pixels, 6000 x 4500 twips, it shrinks to 6000 x 4500 and fills the frame.
    const TwipsRect thePlace =
        FitPicture(PixelsToHimetric(thePixels.width()), PixelsToHimetric(thePixels.height()),
                   int64_t(mPictureFrame->width()) * kTwipsPerPixel, int64_t(mPictureFrame->height()) * kTwipsPerPixel);
    // At least one pixel is kept each way: a picture of 10000 x 1 pixels shrunk to a 400-pixel
    // frame has a height of 0 twips and would otherwise vanish.
    const QRect theRect(int(TwipsToPixels(thePlace.left)), int(TwipsToPixels(thePlace.top)),
                        std::max(1, int(TwipsToPixels(thePlace.width))), std::max(1, int(TwipsToPixels(thePlace.height))));
    // Scaling is set before read(), so the image comes out at the label's size and the pixmap
    // needs no further scaling.
    theReader.setScaledSize(theRect.size());
    const QImage theImage = theReader.read();
    if (theImage.isNull()) return false;
    // The label is changed only after a successful read, which is what keeps the earlier picture
    // on a failure.
    mPicture->setPixmap(QPixmap::fromImage(theImage));
    mPicture->setGeometry(theRect);
    mPicture->show();
    return true;
}
