#pragma once
// The show started by the desktop's idleness: the XDG autostart entry that runs
// "glimmora --daemon" at every login, and the daemon of the running session.

#include <filesystem>
#include <string>

namespace idle_start {

// ${XDG_CONFIG_HOME:-$HOME/.config}/autostart/glimmora-daemon.desktop
std::filesystem::path AutostartFile();

// The entry's text for the program `glimmora` (an absolute path), its Exec line quoted as the
// desktop entry rules ask.
std::string DesktopEntry(const std::string& glimmora);

bool AutostartEnabled();

// Writes the entry (replacing the file whole) or removes it. False when that failed.
bool WriteAutostart(const std::string& glimmora);
bool RemoveAutostart();

// Starts "glimmora --daemon" detached for this session, unless one runs already.
bool StartDaemon(const std::string& glimmora);

// Ends this session's daemon (and its show) and returns once it is gone, or after a second.
void StopDaemon();

}  // namespace idle_start
