// MVSettingsCOM: the settings dialog for the graphics library's machine-wide settings and logs.
//
//   MVSettingsCOM                        opens the dialog; the program ends when it is closed
//   MVSettingsCOM --screenshots FOLDER   shows each tab in turn, writes it as FOLDER/tab<N>.png, and ends
//
// The library libMorvellan6.so is loaded by name (the normal library search) when a settings function is
// first needed; MORVELLAN_REGISTRY names the registry the settings live in.
#include "settings/LibrarySettings.h"
#include "settings/widgets/OptionsWindow.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>

#include <cstdio>
#include <cstring>

namespace {

// Writes one picture of the dialog per tab; 0 on success.
int WriteScreenshots(QApplication& ioApp, LibrarySettings& ioSettings, const char* inFolder) {
    if (!ioSettings.GetNumber(kProbeSetting)) {
        std::fprintf(stderr, "MVSettingsCOM: %s (%s)\n", kUnreachableMessage, ioSettings.LastError().c_str());
        return 1;
    }
    if (!QDir().mkpath(QString::fromLocal8Bit(inFolder))) {
        std::fprintf(stderr, "MVSettingsCOM: cannot create %s\n", inFolder);
        return 1;
    }
    OptionsWindow theWindow(ioSettings);
    theWindow.show();
    for (int i = 0; i < theWindow.Tabs()->count(); ++i) {
        theWindow.Tabs()->setCurrentIndex(i);
        ioApp.processEvents();
        const QString thePath = QDir(QString::fromLocal8Bit(inFolder)).filePath(QString("tab%1.png").arg(i + 1));
        if (!theWindow.grab().save(thePath)) {
            std::fprintf(stderr, "MVSettingsCOM: cannot write %s\n", qPrintable(thePath));
            return 1;
        }
        std::printf("%s\n", qPrintable(thePath));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication theApp(argc, argv);
    LibrarySettings theSettings;
    if (argc == 3 && std::strcmp(argv[1], "--screenshots") == 0) return WriteScreenshots(theApp, theSettings, argv[2]);
    if (argc != 1) {
        std::fprintf(stderr, "usage: MVSettingsCOM [--screenshots FOLDER]\n");
        return 2;
    }
    OptionsWindow theWindow(theSettings);
    theWindow.exec();  // until the dialog is closed: OK, Cancel, Escape or its close box
    return 0;
}
