/*
 * Manages the idle start in two separate halves: a desktop entry file that makes later logins run
 * the daemon, and the daemon process of the present session. The entry's path is worked out afresh
 * from the environment by each function that touches the file. The daemon is found through the
 * process id its lock reports, so no state is kept here between calls.
 */
#include "idle_start.h"

#include "saver/daemon_lock.h"

#include <QProcess>
#include <QStringList>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace idle_start {
namespace {

// Desktop entry rules: an argument with a reserved character goes in double quotes, where `"`,
// "`", `$` and `\` take a backslash; then the value's own escapes double every backslash, and a
// field code's `%` is written twice.
std::string ExecArgument(const std::string& argument)
{
    const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
    const bool needsQuotes = argument.find_first_of(reserved) != std::string::npos;
    std::string quoted;
    if (needsQuotes) quoted.push_back('"');
    for (char c : argument) {
        if (needsQuotes && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted.push_back('\\');
        quoted.push_back(c);
    }
    if (needsQuotes) quoted.push_back('"');
    // The second pass works on the quoted text, so one backslash ends up as four: a\b becomes
    // "a\\b" in the first pass and "a\\\\b" in the second.
    std::string value;
    for (char c : quoted) {
        if (c == '\\') value += "\\\\";
        else if (c == '%') value += "%%";
        else if (c == '\n') value += "\\n";
        else value += c;
    }
    return value;
}

}  // namespace

std::filesystem::path AutostartFile()
{
    std::filesystem::path config;
    // A variable that is set but empty counts as unset and falls through to the next choice.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) config = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home) config = std::filesystem::path(home) / ".config";
    else return {};
    return config / "autostart" / "glimmora-daemon.desktop";
}

std::string DesktopEntry(const std::string& glimmora)
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Glimmora\n"
           "Name[ja]=グリモーラ\n"
           "Comment=Starts the slideshow when the desktop has been idle for a while\n"
           "Comment[ja]=操作のない時間が続くとスライドショーを始めます\n"
           "Exec=" + ExecArgument(glimmora) + " --daemon\n"
           "Icon=glimmora\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool AutostartEnabled()
{
    std::filesystem::path file = AutostartFile();
    std::error_code ec;
    return !file.empty() && std::filesystem::exists(file, ec);
}

bool WriteAutostart(const std::string& glimmora)
{
    std::filesystem::path file = AutostartFile();
    if (file.empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    std::filesystem::path temporary = file;
    // The new text goes to a file in the same directory, so that the rename replaces the old entry
    // in one step and a reader never meets half an entry.
    temporary += ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << DesktopEntry(glimmora);
        // Flushing pushes the buffered text out now, so that a full disk shows in the stream's
        // state before the old entry is touched.
        out.flush();
        if (!out) return false;
    }
    std::filesystem::rename(temporary, file, ec);
    if (ec) std::filesystem::remove(temporary, ec);
    return !ec;
}

bool RemoveAutostart()
{
    std::filesystem::path file = AutostartFile();
    std::error_code ec;
    // A file that is already gone sets no error, so removing it twice still succeeds.
    std::filesystem::remove(file, ec);
    return !ec;
}

bool StartDaemon(const std::string& glimmora)
{
    if (daemon_lock::RunningDaemon() > 0) return true;
    return QProcess::startDetached(QString::fromStdString(glimmora), {QStringLiteral("--daemon")});
}

void StopDaemon()
{
    pid_t pid = daemon_lock::RunningDaemon();
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    // The daemon lets go of its lock as it ends; it ends its show first, which takes moments.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    // Comparing with the same process id ends the wait too when another daemon has taken the lock
    // meanwhile.
    while (daemon_lock::RunningDaemon() == pid && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace idle_start
