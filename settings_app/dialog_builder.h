#pragma once
// Makes the controls of a dialog template in a QDialog: Qt widgets of the matching kinds, placed at
// the template rectangles in pixels of the dialog font, in template order for tab focus.

#include "dialog_units.h"
#include "templates.h"

#include <QFont>
#include <QIcon>

#include <map>
#include <vector>

class QButtonGroup;
class QDialog;
class QWidget;

// The toolkit font that stands in for a template's font face: the Japanese sans serif for
// "ＭＳ Ｐゴシック" (IPA P Gothic, found through fontconfig), at the template's point size.
QFont DialogFont(const char* face, int pointSize);

DialogBaseUnits BaseUnitsOf(const QFont& font);

// The program icon (resource IDR_MAINFRAME) at the usual icon sizes.
QIcon ProgramIcon();

struct DialogControls {
    std::map<int, QWidget*> byId;          // controls with an id
    std::vector<QWidget*> all;             // every control, in template order
    std::vector<QButtonGroup*> radioGroups;
    DialogBaseUnits units;
};

// Sets the dialog's title, font and fixed client size, and makes its controls. Buttons are not
// connected; the dialog does that for the ids it handles. The template's texts are shown in the
// user's language, looked up in the translation `context`; a "%1" in them is the program's version.
DialogControls BuildDialog(QDialog& dialog, const DialogTemplate& tmpl, const char* context = "CSettingsDlg");

// A template text in the user's language.
QString DialogText(const char* context, const char* text);

// The id of a control made by BuildDialog (IDC_STATIC for texts, groups and icons).
int ControlId(const QWidget* control);
