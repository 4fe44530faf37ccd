/*
 * Sets up the settings profile and runs the dialog, which calls back here for the profile, the
 * shell services and the help. The registry key has to be set before the dialog is made, because
 * the dialog's constructor already reads stored values.
 */
#include "tavindo_app.h"

#include "platform/registry.h"
#include "platform/shell/shell.h"
#include "settings_dlg.h"
#include "templates.h"

#include <QCoreApplication>
#include <QUrl>

#include <filesystem>

QString TavindoUsage()
{
    return QCoreApplication::translate("Tavindo",
        "使い方: tavindo [--help | --version]\n"
        "スクリーンセーバー Glimmora の設定プログラムです。画像のフォルダ、切り換えの速さ、\n"
        "表示順序、動画のサイズ、終了の条件、BGM の音量・順序・リピートを選びます。\n"
        "OK で保存して終了し、プレビューで保存してスライドショーを始めます。\n"
        "\n"
        "設定ファイル: $XDG_CONFIG_HOME/Kesmaro/Tavindo.reg (既定は ~/.config)\n"
        "  --help      この説明\n"
        "  --version   バージョン\n");
}

std::string HomePageAddress()
{
    if (HomePageUrl[0] != '\0') return HomePageUrl;
    std::filesystem::path beside = platform::shell::ProgramBesideSelf("");
    if (beside.empty()) return {};
    std::error_code ec;
    // If beside is "/usr/bin/", the first parent_path drops just the trailing slash and the second
    // drops "bin", so the guide is looked for under /usr/share/doc/glimmora.
    std::filesystem::path guide =
        std::filesystem::weakly_canonical(beside.parent_path().parent_path() / "share/doc/glimmora/user-guide.md", ec);
    // weakly_canonical accepts a path that does not exist, so it is the file test that decides
    // whether there is a guide to open.
    if (ec || !std::filesystem::is_regular_file(guide, ec)) return {};
    QUrl address = QUrl::fromLocalFile(QString::fromStdString(guide.string()));
    address.setFragment(QStringLiteral("about"));
    return address.toString(QUrl::FullyEncoded).toStdString();
}

CTavindoApp::CTavindoApp() : CTavindoApp(platform::shell::SystemShell()) {}

CTavindoApp::CTavindoApp(platform::shell::Shell& shell) : m_shell(shell)
{
    // The settings' only writer may replace a file it cannot read whole, but keeps the old one.
    platform::registry::KeepBackupOfDamagedFiles(true);
}

bool CTavindoApp::InitInstance()
{
    SetRegistryKey(kRegistryVendor);
    CSettingsDlg dlg(*this);
    dlg.exec();
    return false;
}

void CTavindoApp::SetRegistryKey(std::string_view vendor)
{
    m_profile = CProfile(vendor, kProgramName);
}

void CTavindoApp::OnHelp()
{
    m_help.Show();
}

void CTavindoApp::WinHelpQuit()
{
    m_help.Quit();
}
