#pragma once
// A private X server for one test: Xvfb picks a free display itself and tells us its number once
// it accepts connections (-displayfd), so there is neither a guessed number nor a wait loop.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace testing_support {

class Xvfb {
public:
    explicit Xvfb(const std::string& screen = "1024x768x24")
    {
        int fds[2];
        if (::pipe(fds) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            int devnull = ::open("/dev/null", O_RDWR);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
            std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                     "-nolisten", "tcp", "-dpi", "96", "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.empty()) {
            m_display = ":" + number;
            m_oldDisplay = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
            ::setenv("DISPLAY", m_display.c_str(), 1);
        }
    }
    ~Xvfb()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (!m_display.empty()) {
            if (m_oldDisplay.empty()) ::unsetenv("DISPLAY"); else ::setenv("DISPLAY", m_oldDisplay.c_str(), 1);
        }
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    bool ok() const { return !m_display.empty(); }
    const std::string& display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
    std::string m_oldDisplay;
};

}  // namespace testing_support
