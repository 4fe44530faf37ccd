#pragma once
// Tavindo's application object: it owns the settings profile, the shell services and the help, and
// runs the settings dialog once.

#include "help_viewer.h"
#include "saver/settings/settings.h"

#include <QString>

#include <string>
#include <string_view>

namespace platform::shell { class Shell; }

// What `tavindo --help` prints, in the user's language.
QString TavindoUsage();

// What the home-page button opens: the address configured at build time, or else the "About"
// section of the user guide shipped beside the program (share/doc/glimmora/user-guide.md, in the
// build tree as where installed). Empty when neither exists.
std::string HomePageAddress();

class CTavindoApp {
public:
    CTavindoApp();  // with the desktop's shell services
    explicit CTavindoApp(platform::shell::Shell& shell);

    // Runs the settings dialog modally. Always false: the program ends when the dialog closes.
    bool InitInstance();

    // Settings go to Software\<vendor>\Tavindo\<section>.
    void SetRegistryKey(std::string_view vendor);

    const CProfile& Profile() const { return m_profile; }
    platform::shell::Shell& Shell() const { return m_shell; }
    CHelpViewer& Help() { return m_help; }

    void OnHelp();       // ID_HELP: opens the user guide
    void WinHelpQuit();  // the dialog no longer needs the help

private:
    platform::shell::Shell& m_shell;
    CProfile m_profile;
    CHelpViewer m_help;
};
