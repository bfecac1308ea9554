// The controls of the settings dialog that the dialog's logic drives, as data: which setting each one
// shows, the order in which the settings are loaded and applied, and what clicking a box changes.
// Captions and layout belong to the widgets.
#pragma once

#include <span>

enum class ControlKind {
    CheckBox,   // ticked (1) when its number setting is not 0; writes -1 when ticked, 0 when clear
    NumberBox,  // a number setting as decimal text
    TextBox,    // a text setting
    Label,      // static text; with a setting, that text setting read only
};

struct ControlSpec {
    const char* name;         // the control's name, also the object name of its widget
    ControlKind kind;
    const char* setting;      // the exported name X of its get and put functions; null for none
    const char* initialText;  // what an edit box or label shows before the settings are loaded
};

enum class Hint { None, Ghostscript, QuickTime };

// What clicking a check box does besides changing its value.
struct ClickRule {
    const char* box;
    std::span<const char* const> enables;  // controls enabled when the box is ticked, disabled when clear
    Hint hint;                             // shown when the box becomes ticked
};

// A step of loading the settings: read the control's setting, then run the named box's click handling.
struct LoadStep {
    const char* control;
    const char* thenClick = nullptr;
};

std::span<const ControlSpec> OptionControls();
std::span<const LoadStep> LoadOrder();
std::span<const char* const> ApplyOrder();
std::span<const ClickRule> ClickRules();

// The setting read to learn whether the library can be reached before loading or applying.
constexpr const char* kProbeSetting = "MaxSize";
