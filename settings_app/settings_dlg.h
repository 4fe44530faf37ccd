#pragma once
// Tavindo's settings dialog (template IDD_TAVINDO_DIALOG): shows the stored settings, lets the user
// change them, and stores all ten values on OK and on Preview.

#include "dialog_builder.h"

#include <QDialog>
#include <QIcon>
#include <QString>

#include <string>

class CTavindoApp;
class QLineEdit;
class QMenu;
class QSlider;

class CSettingsDlg : public QDialog {
public:
    explicit CSettingsDlg(CTavindoApp& app, QWidget* parent = nullptr);
    ~CSettingsDlg() override;

    // The control with a template id, or null.
    QWidget* GetDlgItem(int id) const;

    // Writes the ten values in their fixed order. False when any of them could not be stored.
    bool SaveSettings();

    void OnOK();
    void OnBrowse();
    void OnHomePage();
    void OnPreview();
    // A command of the window menu; IDM_ABOUTBOX (low four bits ignored) opens the version box.
    void OnSysCommand(unsigned nID);

    // The window menu, offered as the dialog's context menu: it holds the version box item
    // (its data is the command, IDM_ABOUTBOX). The caller owns it.
    QMenu* CreateWindowMenu();

    const QString& DataPath() const { return m_strDataPath; }

    void done(int result) override;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void DoDataExchange(bool saveAndValidate);
    bool OnInitDialog();
    void CheckGroup(int code, std::initializer_list<int> ids);
    bool IsChecked(int id) const;
    void SetChecked(int id, bool checked);
    void ReportSaveFailure();
    // The minutes the box holds, within 1..120; what was shown when the box holds no number.
    int IdleMinutes() const;
    // Writes or removes the autostart entry and starts or stops this session's daemon, as the
    // check box says. False when the entry could not be written or removed.
    bool ApplyIdleStart();
    void ReportBackup();
    // The folder as it is to be stored: the bytes read or chosen while the box shows them
    // unchanged, else the box's text in the file system's encoding.
    std::string DataPathBytes() const;
    void SetDataPath(std::string bytes);

    CTavindoApp& m_app;
    DialogControls m_controls;
    QSlider* m_sliderVolume = nullptr;
    QLineEdit* m_editFolder = nullptr;
    QSlider* m_sliderSpeed = nullptr;
    QString m_strDataPath;
    std::string m_dataPathBytes;  // what m_strDataPath was made from, byte for byte
    QString m_dataPathShown;      // that text as the box showed it
    QIcon m_hIcon;
    int m_idleMinutesShown = 0;  // what the minutes box showed at the start
    bool m_idleMinutesStored = false;
};
