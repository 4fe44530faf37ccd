#include "tavindo_app.h"

#include "platform/registry.h"
#include "platform/shell/shell.h"
#include "settings_dlg.h"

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
