/*
 * Carries out the Shell services with Qt, turning the std::string arguments into QString and a
 * chosen folder back. Callers reach the one implementation through SystemShell(), since its class
 * is local here. ProgramBesideSelf stands apart and uses no Qt: it builds a path that can then be
 * given to StartProgram.
 */
#include "shell.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QProcess>
#include <QString>
#include <QUrl>

#include <filesystem>
#include <system_error>

namespace platform::shell {

namespace {

class DesktopShell final : public Shell {
public:
    bool StartProgram(const std::string& program) override
    {
        // No shell in between: the path is the program itself and there are no arguments to quote.
        return QProcess::startDetached(QString::fromStdString(program), QStringList());
    }

    bool OpenAddress(const std::string& address) override
    {
        // StrictMode leaves a malformed address as an invalid QUrl instead of having Qt repair it.
        return QDesktopServices::openUrl(QUrl(QString::fromStdString(address), QUrl::StrictMode));
    }

    std::optional<std::string> ChooseFolder(QWidget* owner, const std::string& title,
                                            const std::string& startFolder) override
    {
        QString chosen = QFileDialog::getExistingDirectory(owner, QString::fromStdString(title),
                                                           QString::fromStdString(startFolder),
                                                           QFileDialog::ShowDirsOnly);
        if (chosen.isEmpty()) return std::nullopt;
        return chosen.toStdString();
    }
};

}  // namespace

Shell& SystemShell()
{
    static DesktopShell shell;
    return shell;
}

std::string ProgramBesideSelf(std::string_view name)
{
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Without this check an empty path would yield the bare name, which is relative to the current
    // directory.
    if (ec || self.empty()) return {};
    return (self.parent_path() / name).string();
}

}  // namespace platform::shell
