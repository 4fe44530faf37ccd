#pragma once
// Tavindo's dialog templates: every control with its id, kind, text and rectangle in dialog units,
// in template order (which is also the tab order). Texts are UTF-8, in the Japanese source language;
// the translations find them by their text (context "CSettingsDlg" for the settings dialog,
// "CAboutDlg" for the version box), and "%1" in a text stands for the program's version.

#include <span>

struct DlgRect {
    int x = 0, y = 0, cx = 0, cy = 0;
};

enum class ControlKind {
    DefPushButton,  // a push button drawn as default; the first one is what Enter presses
    PushButton,
    Edit,
    Static,         // left-aligned text
    Icon,           // the program icon, at its own size
    GroupBox,
    Trackbar,
    RadioButton,
    CheckBox,
};

struct ControlTemplate {
    int id;
    ControlKind kind;
    const char* text;
    DlgRect rect;
    bool groupStart = false;  // the first radio button of a group
};

struct DialogTemplate {
    int id;
    const char* title;
    const char* fontFace;
    int pointSize;
    int cx, cy;                                // client size in dialog units
    std::span<const ControlTemplate> controls;
};

extern const DialogTemplate kSettingsTemplate;  // IDD_TAVINDO_DIALOG
extern const DialogTemplate kAboutTemplate;     // IDD_ABOUTBOX

// String resource IDS_ABOUTBOX: the menu item that opens the version box.
extern const char* const kAboutMenuText;

// The author's home page, opened by the home-page button.
extern const char* const HomePageUrl;
