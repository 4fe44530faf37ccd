/*
 * Builds the version box from its template and closes it as accepted when the OK button is
 * clicked.
 */
#include "about_dlg.h"

#include "dialog_builder.h"
#include "resource.h"

#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    DialogControls controls = BuildDialog(*this, kAboutTemplate, "CAboutDlg");
    if (auto* ok = qobject_cast<QPushButton*>(controls.byId[IDOK]))
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}
