/*
 * Holds the dialog's behaviour as constant tables, handed out as spans over arrays that last for
 * the whole run. The tables refer to each other by control name: a name in the load order, the
 * apply order or a click rule has to be in the control table, because OptionsController looks it
 * up with map::at, which throws for an unknown name. The controller builds its controls from the
 * first table, fills them by the load steps, and writes them back in the apply order.
 */
#include "settings/OptionControls.h"

namespace {

using enum ControlKind;

// Control and setting names can differ, as with maxtext and MaxTxtFile. The initial text stays
// when a setting cannot be read; in a number box "Error" is not a number, so applying it writes
// nothing. The labels ol1 to ol5 have no setting and must stay out of the load and apply orders,
// whose users pass the setting name on as a string.
constexpr ControlSpec kControls[] = {
    // "Settings": the frame "Log Files"
    {"logoperations", CheckBox, "LogOperations", nullptr},
    {"maxoperationtime", NumberBox, "MaxOperationTime", "Error"},
    {"logmaxfilesize", NumberBox, "LogMaxFileSize", "Error"},
    {"logdirectory", TextBox, "LogDirectory", "Error"},
    {"ol1", Label, nullptr, nullptr},
    {"ol2", Label, nullptr, nullptr},
    {"ol3", Label, nullptr, nullptr},
    {"ol4", Label, nullptr, nullptr},
    {"ol5", Label, nullptr, nullptr},
    // "Modules"
    {"ijlimport", CheckBox, "IJLImport", nullptr},
    {"ijlexport", CheckBox, "IJLExport", nullptr},
    {"qtinfo", CheckBox, "QTInfo", nullptr},
    {"qtimport", CheckBox, "QTImport", nullptr},
    {"qtexport", CheckBox, "QTExport", nullptr},
    {"iminfo", CheckBox, "IMInfo", nullptr},
    {"imimport", CheckBox, "IMImport", nullptr},
    {"imexport", CheckBox, "IMExport", nullptr},
    {"qtinfomovies", CheckBox, "QTInfoMovies", nullptr},
    {"qtimportmovies", CheckBox, "QTImportMovies", nullptr},
    {"apspdfimport", CheckBox, "APSPDFImport", nullptr},
    {"pspdfinfo", CheckBox, "PSPDFInfo", nullptr},
    {"pspdfimport", CheckBox, "PSPDFImport", nullptr},
    {"epsfinfo", CheckBox, "EPSFInfo", nullptr},
    {"epsfimport", CheckBox, "EPSFImport", nullptr},
    {"gdiplusimport", CheckBox, "GDIPlusImport", nullptr},
    {"jpeginfo", CheckBox, "JPEGInfo", nullptr},
    // "QuickTime"
    {"quicktime", Label, "QuickTime", "Error Getting QuickTime Description"},
    {"qtload", CheckBox, "QTLoad", nullptr},
    {"qtunload", CheckBox, "QTUnload", nullptr},
    {"qtunloadperiod", NumberBox, "QTUnloadPeriod", "10000"},
    {"qtmemoryip", CheckBox, "QTMemoryIP", nullptr},
    {"qtmemoryop", CheckBox, "QTMemoryOP", nullptr},
    {"qtimportmpeg", CheckBox, "QTImportMPEG", nullptr},
    // "Advanced"
    {"littlecms", CheckBox, "LittleCMS", nullptr},
    {"colorprofiledirectory", TextBox, "ColorProfileDirectory", "Error"},
    {"ipltransform", CheckBox, "IPLTransform", nullptr},
    {"logerrors", CheckBox, "LogErrors", nullptr},
    {"enableimpersonation", CheckBox, "EnableImpersonation", nullptr},
    {"maxsize", NumberBox, "MaxSize", "Error"},
    {"maxtext", NumberBox, "MaxTxtFile", "MaxText"},
};

// Loading a box already runs its click handling, but not when its setting cannot be read. The
// second name runs it regardless: if LogOperations cannot be read and its box is still clear, the
// step disables the log file controls.
constexpr LoadStep kLoadOrder[] = {
    {"colorprofiledirectory"}, {"enableimpersonation"}, {"ijlexport"}, {"ijlimport"}, {"imexport"},
    {"imimport"}, {"iminfo"}, {"ipltransform"}, {"littlecms", "littlecms"}, {"logdirectory"}, {"logerrors"},
    {"logmaxfilesize"}, {"logoperations", "logoperations"}, {"maxoperationtime"}, {"maxsize"}, {"maxtext"},
    {"qtexport"}, {"qtimport"}, {"qtimportmovies"}, {"qtimportmpeg"}, {"qtinfo"}, {"qtinfomovies"},
    {"qtload"}, {"qtmemoryip"}, {"qtmemoryop"}, {"qtunload"}, {"qtunloadperiod", "qtunload"}, {"quicktime"},
    {"jpeginfo"}, {"epsfinfo"}, {"epsfimport"}, {"gdiplusimport"}, {"pspdfimport"}, {"pspdfinfo"},
    {"apspdfimport"},
};

// Differs from the load order at its end: the three PS/PDF boxes go in another order.
constexpr const char* kApplyOrder[] = {
    "colorprofiledirectory", "enableimpersonation", "ijlexport", "ijlimport", "imexport", "imimport",
    "iminfo", "ipltransform", "littlecms", "logdirectory", "logerrors", "logmaxfilesize", "logoperations",
    "maxoperationtime", "maxsize", "maxtext", "qtexport", "qtimport", "qtimportmovies", "qtimportmpeg",
    "qtinfo", "qtinfomovies", "qtload", "qtmemoryip", "qtmemoryop", "qtunload", "qtunloadperiod",
    "jpeginfo", "epsfinfo", "epsfimport", "gdiplusimport", "apspdfimport", "pspdfimport", "pspdfinfo",
};

// These arrays must last as long as the rules below, whose spans only point to them.
constexpr const char* kLogFileControls[] = {"ol1", "ol2", "ol3", "ol4", "ol5",
                                            "maxoperationtime", "logmaxfilesize", "logdirectory"};
constexpr const char* kUnloadControls[] = {"qtunloadperiod"};
constexpr const char* kProfileControls[] = {"colorprofiledirectory"};

// Ticking a box without a rule changes nothing but its own value. An empty enables list leaves the
// other controls alone.
constexpr ClickRule kClickRules[] = {
    {"logoperations", kLogFileControls, Hint::None},
    {"qtunload", kUnloadControls, Hint::None},
    {"littlecms", kProfileControls, Hint::None},
    {"pspdfinfo", {}, Hint::Ghostscript},
    {"pspdfimport", {}, Hint::Ghostscript},
    {"qtimport", {}, Hint::QuickTime},
    {"qtexport", {}, Hint::QuickTime},
    {"qtinfo", {}, Hint::QuickTime},
    {"qtimportmovies", {}, Hint::QuickTime},
    {"qtinfomovies", {}, Hint::QuickTime},
};

}  // namespace

std::span<const ControlSpec> OptionControls() { return kControls; }
std::span<const LoadStep> LoadOrder() { return kLoadOrder; }
// Leaves out the quicktime label, which is loaded but read only.
std::span<const char* const> ApplyOrder() { return kApplyOrder; }
std::span<const ClickRule> ClickRules() { return kClickRules; }
