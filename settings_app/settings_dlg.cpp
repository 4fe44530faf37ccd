/*
 * Fills the settings dialog from the stored profile and writes the controls back on OK and on
 * Preview. The constructor reads the folder, builds the controls from the template, connects the
 * buttons and then lets OnInitDialog load the other values into controls found by id. OK saves,
 * applies the idle start and closes if both report success; Preview saves and launches the show
 * while the dialog stays open. The folder is kept both as raw bytes and as shown text, so that an
 * untouched name is stored exactly as it was read.
 */
#include "settings_dlg.h"

#include "about_dlg.h"
#include "folder_path.h"
#include "idle_start.h"
#include "platform/registry.h"
#include "platform/shell/shell.h"
#include "saver/settings/dialog_defaults.h"
#include "resource.h"
#include "settings_codes.h"
#include "tavindo_app.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QIntValidator>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>

namespace {

using namespace dialog_defaults;

void SetUpTrackbar(QSlider* slider, int position)
{
    // The range must come before the value, because the slider clamps a value to the range in
    // force: Qt's default maximum is 99 and would cut a stored 100. A stored 250 shows as 100, and
    // the next save writes 100.
    slider->setRange(0, 100);
    slider->setPageStep(10);
    slider->setSingleStep(10);
    slider->setValue(position);
}

}  // namespace

CSettingsDlg::CSettingsDlg(CTavindoApp& app, QWidget* parent)
    : QDialog(parent), m_app(app)
{
    // No control exists yet, so this fills only the members; OnInitDialog puts the text into the
    // box. With no folder stored, the current directory is used.
    SetDataPath(m_app.Profile().GetProfileString(kSection, "DataPath", std::filesystem::current_path().string()));
    m_hIcon = ProgramIcon();

    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    m_controls = BuildDialog(*this, kSettingsTemplate);

    auto onClick = [this](int id, void (CSettingsDlg::*handler)()) {
        // The cast gives null for an id that is missing or is not a button, and the connection is
        // then left out.
        if (auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(id)))
            connect(button, &QAbstractButton::clicked, this, [this, handler] { (this->*handler)(); });
    };
    onClick(IDOK, &CSettingsDlg::OnOK);
    onClick(IDCANCEL, &CSettingsDlg::reject);
    onClick(IDC_BROWSE, &CSettingsDlg::OnBrowse);
    onClick(IDC_HOMEPAGE, &CSettingsDlg::OnHomePage);
    onClick(IDC_PREVIEW, &CSettingsDlg::OnPreview);
    if (auto* help = qobject_cast<QAbstractButton*>(GetDlgItem(ID_HELP)))
        connect(help, &QAbstractButton::clicked, this, [this] { m_app.OnHelp(); });
    auto* f1 = new QShortcut(QKeySequence::HelpContents, this);
    connect(f1, &QShortcut::activated, this, [this] { m_app.OnHelp(); });

    // Comes last because it looks up and fills the controls that BuildDialog made above.
    OnInitDialog();
}

CSettingsDlg::~CSettingsDlg() = default;

QWidget* CSettingsDlg::GetDlgItem(int id) const
{
    auto it = m_controls.byId.find(id);
    return it == m_controls.byId.end() ? nullptr : it->second;
}

void CSettingsDlg::DoDataExchange(bool saveAndValidate)
{
    // The three control pointers are set here, in either direction of the exchange. OnInitDialog
    // therefore calls this before anything else, and SaveSettings and DataPathBytes depend on that
    // call having been made.
    m_sliderVolume = qobject_cast<QSlider*>(GetDlgItem(IDC_VOLUME));
    m_editFolder = qobject_cast<QLineEdit*>(GetDlgItem(IDC_FOLDER));
    m_sliderSpeed = qobject_cast<QSlider*>(GetDlgItem(IDC_SPEED));
    if (saveAndValidate)
        m_strDataPath = m_editFolder->text();
    else
        m_editFolder->setText(m_strDataPath);
}

bool CSettingsDlg::OnInitDialog()
{
    DoDataExchange(false);
    setWindowIcon(m_hIcon);

    const CProfile& profile = m_app.Profile();
    SetUpTrackbar(m_sliderSpeed, profile.GetProfileInt(kSection, "Speed", kDefaultSpeed));
    // The stored code is the 1-based place in this list. SaveSettings passes the same buttons to
    // GroupCode in the same order; reordering one list alone would change the meaning of stored
    // settings.
    CheckGroup(profile.GetProfileInt(kSection, "Sequence1", kDefaultOrder),
               {IDC_ORDER_NAME, IDC_ORDER_DATE, IDC_ORDER_RANDOM});
    CheckGroup(profile.GetProfileInt(kSection, "Sequence2", kDefaultOrder),
               {IDC_MUSIC_NAME, IDC_MUSIC_DATE, IDC_MUSIC_RANDOM});
    CheckGroup(profile.GetProfileInt(kSection, "MvSize", kDefaultOrder),
               {IDC_MOVIE_FULL, IDC_MOVIE_ACTUAL, IDC_MOVIE_DOUBLE});
    SetUpTrackbar(m_sliderVolume, profile.GetProfileInt(kSection, "Volume", kDefaultVolume));

    // The masks mirror StopBits: a stored 5 is 1 + 4 and checks mouse movement and key press, not
    // click.
    int stop = profile.GetProfileInt(kSection, "Stop", kDefaultStop);
    SetChecked(IDC_STOP_MOUSEMOVE, stop & 1);
    SetChecked(IDC_STOP_CLICK, stop & 2);
    SetChecked(IDC_STOP_KEY, stop & 4);

    // Only exactly 1 counts as on here; the show itself takes any non-zero value.
    SetChecked(IDC_SILENT, profile.GetProfileInt(kSection, "Sirent", kDefaultSirent) == 1);
    SetChecked(IDC_REPEAT, profile.GetProfileInt(kSection, "Repeat", kDefaultRepeat) == 1);
    SetChecked(IDC_PANEL, profile.GetProfileInt(kSection, "Panel", kDefaultPanel) == 1);
    SetChecked(IDC_SUBFOLDERS, profile.GetProfileInt(kSection, "SubFolders", kDefaultSubFolders) == 1);

    // The show on idle is on while its autostart entry exists; the minutes are the daemon's setting.
    SetChecked(IDC_IDLE_START, idle_start::AutostartEnabled());
    // A missing value reads as whatever default is passed, so one read cannot tell it from a
    // stored number equal to that default. Missing gives -1 and then 0, and both tests fail; a
    // stored 15 passes the first test, a stored -1 the second.
    m_idleMinutesStored = profile.GetProfileInt(kSection, "IdleMinutes", -1) != -1 ||
                          profile.GetProfileInt(kSection, "IdleMinutes", 0) == -1;
    // A stored number beyond a limit is shown as that limit, and since it counts as stored, the
    // next save writes the clamped number.
    m_idleMinutesShown = std::clamp(profile.GetProfileInt(kSection, "IdleMinutes", kDefaultIdleMinutes),
                                    kMinIdleMinutes, kMaxIdleMinutes);
    if (auto* minutes = qobject_cast<QLineEdit*>(GetDlgItem(IDC_IDLE_MINUTES))) {
        // The validator restricts typing but still lets an empty box stand; IdleMinutes deals with
        // that when the box is read.
        minutes->setValidator(new QIntValidator(kMinIdleMinutes, kMaxIdleMinutes, minutes));
        minutes->setText(QString::number(m_idleMinutesShown));
    }
    return true;
}

void CSettingsDlg::CheckGroup(int code, std::initializer_list<int> ids)
{
    // Any code but 1, 2 or 3 leaves the whole group unchecked, and is written back as 0.
    if (code >= 1 && code <= static_cast<int>(ids.size())) SetChecked(ids.begin()[code - 1], true);
}

bool CSettingsDlg::IsChecked(int id) const
{
    auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(id));
    // A missing button reads as unchecked, so it adds nothing to a group code or to the exit
    // triggers.
    return button && button->isChecked();
}

void CSettingsDlg::SetChecked(int id, bool checked)
{
    if (auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(id))) button->setChecked(checked);
}

bool CSettingsDlg::SaveSettings()
{
    const CProfile& p = m_app.Profile();
    bool ok = true;
    // The write stands before the && so that it runs even after an earlier one failed: one value
    // that cannot be stored does not keep the rest from being tried, and ok still ends up false.
    auto writeInt = [&](const char* name, int value) { ok = p.WriteProfileInt(kSection, name, value) && ok; };

    writeInt("Speed", m_sliderSpeed->value());
    writeInt("Volume", m_sliderVolume->value());
    ok = p.WriteProfileString(kSection, "DataPath", DataPathBytes()) && ok;
    // With only the date button checked GroupCode returns 2, which CheckGroup later turns back
    // into the second id of its list.
    writeInt("Sequence1", GroupCode({IsChecked(IDC_ORDER_NAME), IsChecked(IDC_ORDER_DATE), IsChecked(IDC_ORDER_RANDOM)}));
    writeInt("Sequence2", GroupCode({IsChecked(IDC_MUSIC_NAME), IsChecked(IDC_MUSIC_DATE), IsChecked(IDC_MUSIC_RANDOM)}));
    writeInt("MvSize", GroupCode({IsChecked(IDC_MOVIE_FULL), IsChecked(IDC_MOVIE_ACTUAL), IsChecked(IDC_MOVIE_DOUBLE)}));
    writeInt("Stop", StopBits(IsChecked(IDC_STOP_MOUSEMOVE), IsChecked(IDC_STOP_CLICK), IsChecked(IDC_STOP_KEY)));
    writeInt("Sirent", IsChecked(IDC_SILENT) ? 1 : 0);
    writeInt("Repeat", IsChecked(IDC_REPEAT) ? 1 : 0);
    writeInt("Panel", IsChecked(IDC_PANEL) ? 1 : 0);
    writeInt("SubFolders", IsChecked(IDC_SUBFOLDERS) ? 1 : 0);
    // Written once it was stored or changed: an untouched box leaves the file as it was.
    if (m_idleMinutesStored || IdleMinutes() != m_idleMinutesShown) writeInt("IdleMinutes", IdleMinutes());
    return ok;
}

int CSettingsDlg::IdleMinutes() const
{
    auto* box = qobject_cast<QLineEdit*>(GetDlgItem(IDC_IDLE_MINUTES));
    bool number = false;
    int minutes = box ? box->text().toInt(&number) : 0;
    // Empty text or text that is not a number falls back to what was shown at the start, so
    // clearing the box does not count as a change in SaveSettings.
    return number ? std::clamp(minutes, kMinIdleMinutes, kMaxIdleMinutes) : m_idleMinutesShown;
}

bool CSettingsDlg::ApplyIdleStart()
{
    if (!IsChecked(IDC_IDLE_START)) {
        // Having no entry counts as removed. The daemon is stopped whatever the outcome, so this
        // session follows the check box even when the file could not be deleted. The stop can hold
        // the dialog up for about a second.
        bool removed = !idle_start::AutostartEnabled() || idle_start::RemoveAutostart();
        idle_start::StopDaemon();
        return removed;
    }
    std::string glimmora = platform::shell::ProgramBesideSelf("glimmora");
    // The entry is rewritten on every OK with the box checked, not just when the box changes, so
    // its Exec line follows the program when it has moved.
    if (glimmora.empty() || !idle_start::WriteAutostart(glimmora)) return false;
    // A running daemon reads the new minutes itself.
    idle_start::StartDaemon(glimmora);
    return true;
}

void CSettingsDlg::ReportSaveFailure()
{
    // Closing as if all went well would lose the user's changes without a word.
    std::string file = platform::registry::FileForKey(kSettingsKey).string();
    QMessageBox::warning(this, QString::fromStdString(std::string(kProgramName)),
                         QCoreApplication::translate("CSettingsDlg", "設定を保存できませんでした。\n") + QString::fromStdString(file));
}

void CSettingsDlg::SetDataPath(std::string bytes)
{
    m_dataPathBytes = std::move(bytes);
    // A name that is not valid in the file system's encoding shows with stand-in characters; it is
    // still stored as it was, unless the user edits it.
    m_strDataPath = QFile::decodeName(QByteArray::fromStdString(m_dataPathBytes));
    // Kept apart from m_strDataPath, which DoDataExchange(true) overwrites with the box's text;
    // DataPathBytes needs the text that belongs to the stored bytes.
    m_dataPathShown = m_strDataPath;
}

std::string CSettingsDlg::DataPathBytes() const
{
    const QString text = m_editFolder->text();
    if (text == m_dataPathShown) return m_dataPathBytes;
    return QFile::encodeName(text).toStdString();
}

void CSettingsDlg::ReportBackup()
{
    std::optional<std::filesystem::path> backup = platform::registry::TakeBackupMade();
    if (!backup) return;
    QMessageBox::information(this, QString::fromStdString(std::string(kProgramName)),
                             QCoreApplication::translate("CSettingsDlg", "設定ファイルを読み取れなかったため、元のファイルを次の名前で残しました。\n") +
                                 QFile::decodeName(QByteArray::fromStdString(backup->string())));
}

void CSettingsDlg::OnOK()
{
    // A failed save skips ApplyIdleStart, so the autostart entry and the daemon stay as they were.
    // After a failure the dialog remains open with the user's changes still in it.
    if (!SaveSettings() || !ApplyIdleStart()) {
        ReportSaveFailure();
        return;
    }
    ReportBackup();
    // Brings DataPath() up to the box's final text before the dialog closes.
    DoDataExchange(true);
    accept();
}

void CSettingsDlg::OnPreview()
{
    // The show is started with nothing but its path, so the values have to be stored first. The
    // autostart entry and the daemon are left alone here; they follow the check box on OK.
    if (!SaveSettings()) {
        ReportSaveFailure();
        return;
    }
    ReportBackup();
    // The show installed beside this program, never one found in the current directory.
    std::string glimmora = platform::shell::ProgramBesideSelf("glimmora");
    if (!glimmora.empty()) m_app.Shell().StartProgram(glimmora);
}

void CSettingsDlg::OnHomePage()
{
    std::string address = HomePageAddress();
    // Without an address and without the guide beside the program, the guide inside it.
    if (address.empty()) m_app.OnHelp();
    else m_app.Shell().OpenAddress(address);
}

void CSettingsDlg::OnBrowse()
{
    std::string title = windowTitle().toStdString();
    std::string start = DataPathBytes();
    // Only this local copy is normalized, so cancelling the chooser leaves both the box and the
    // stored folder as they were.
    NormalizeFolderPath(start);
    std::optional<std::string> chosen = m_app.Shell().ChooseFolder(this, title, start);
    if (!chosen || chosen->empty()) return;
    // The dialog's answer is text; the folder is stored as the file system names it.
    SetDataPath(QFile::encodeName(QString::fromStdString(*chosen)).toStdString());
    // The box must receive the very text SetDataPath has just recorded, or DataPathBytes would
    // take the choice for a user's edit.
    m_editFolder->setText(m_strDataPath);
}

void CSettingsDlg::OnSysCommand(unsigned nID)
{
    // Windows keeps the low four bits of a system command for itself, so they are masked off:
    // 0x0013 becomes 0x0010, which is IDM_ABOUTBOX.
    if ((nID & 0xFFF0u) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout(this);
        dlgAbout.exec();
    }
}

QMenu* CSettingsDlg::CreateWindowMenu()
{
    auto* menu = new QMenu(this);
    QString about = DialogText("CSettingsDlg", kAboutMenuText);
    if (!about.isEmpty()) menu->addAction(about)->setData(IDM_ABOUTBOX);
    return menu;
}

void CSettingsDlg::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu has the dialog as its parent, but owning it here frees it after each use instead of
    // at the dialog's end. It must outlive the chosen action, which belongs to it; exec gives null
    // when the menu is dismissed.
    std::unique_ptr<QMenu> menu(CreateWindowMenu());
    if (QAction* chosen = menu->exec(event->globalPos())) OnSysCommand(chosen->data().toUInt());
}

void CSettingsDlg::done(int result)
{
    // Both accept and reject end in QDialog's done, so the guide's window closes with the dialog
    // whether the user confirms, cancels or presses Escape.
    m_app.WinHelpQuit();
    QDialog::done(result);
}
