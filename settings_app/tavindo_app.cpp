#include "tavindo_app.h"

#include "platform/registry.h"
#include "platform/shell/shell.h"
#include "settings_dlg.h"
#include "templates.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QUrl>

#include <filesystem>

QTranslator* LoadQtTranslations(QCoreApplication& app)
{
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

std::string HomePageAddress()
{
    if (HomePageUrl[0] != '\0') return HomePageUrl;
    std::filesystem::path beside = platform::shell::ProgramBesideSelf("");
    if (beside.empty()) return {};
    std::error_code ec;
    std::filesystem::path guide =
        std::filesystem::weakly_canonical(beside.parent_path().parent_path() / "share/doc/glimmora/user-guide.md", ec);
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
