#pragma once
// The shell services Tavindo asks of the desktop: start a program, open an address in the user's
// browser, let the user choose a folder. All of them are called on the GUI thread, after the
// QApplication exists; none of them throws.
//
// `Shell` is the seam: the dialog talks to a Shell&, the program hands it SystemShell(), tests hand
// it a recording fake. Texts are UTF-8; paths are as the file system spells them.

#include <optional>
#include <string>
#include <string_view>

class QWidget;

namespace platform::shell {

class Shell {
public:
    virtual ~Shell() = default;

    // Starts `program` (an absolute path, not looked up on PATH or in the current directory) with
    // no argument, in the caller's current directory, detached: it outlives the caller and is never
    // waited for. False when it could not be started (missing, not executable).
    virtual bool StartProgram(const std::string& program) = 0;

    // Hands `address` to the desktop's handler for its scheme (a browser for http and https).
    // False when no handler took it. Returns without waiting for the page.
    virtual bool OpenAddress(const std::string& address) = 0;

    // A modal folder chooser over `owner`, titled `title`, opening at `startFolder` when that is not
    // empty. Returns the chosen folder's absolute path, or nothing when the user cancelled. Only
    // folders of the file system can be chosen.
    virtual std::optional<std::string> ChooseFolder(QWidget* owner, const std::string& title,
                                                    const std::string& startFolder) = 0;
};

// The desktop's own services (QProcess, QDesktopServices, QFileDialog). One instance per process.
Shell& SystemShell();

// The program called `name` in the folder of the running executable (/proc/self/exe), so that a
// program is started from where it was installed, never from the current directory. Empty when
// the executable's own path cannot be read.
std::string ProgramBesideSelf(std::string_view name);

}  // namespace platform::shell
