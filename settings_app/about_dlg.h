#pragma once
// The version box (template IDD_ABOUTBOX).

#include <QDialog>

class CAboutDlg : public QDialog {
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
