#pragma once
// Runs a program of ours as a child process with extra environment, collects what it writes to
// standard error, and waits for it with a deadline (the deadline guards against a hang; the test
// waits for the exit itself, not for a time).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env = {})
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(fds[1], 2);
            int devnull = ::open("/dev/null", O_RDWR);
            ::dup2(devnull, 0);
            ::dup2(devnull, 1);
            for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        m_stderr = fds[0];
    }
    ~ChildProcess()
    {
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_stderr >= 0) ::close(m_stderr);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }

    // Reads standard error until `text` has appeared or the deadline passes.
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds deadline = std::chrono::seconds(20))
    {
        auto until = std::chrono::steady_clock::now() + deadline;
        while (m_output.find(text) == std::string::npos) {
            if (!ReadSome(until)) return m_output.find(text) != std::string::npos;
        }
        return true;
    }

    // Waits for the exit; returns the exit status, or nothing when the deadline passed.
    std::optional<int> Wait(std::chrono::milliseconds deadline = std::chrono::seconds(20))
    {
        auto until = std::chrono::steady_clock::now() + deadline;
        while (ReadSome(until)) {
        }
        if (m_status) return m_status;
        // Standard error closed: the process is leaving; reap it within the deadline.
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            pid_t r = ::waitpid(m_pid, &status, WNOHANG);
            if (r == m_pid) {
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return m_status;
            }
            ::poll(nullptr, 0, 10);
        }
        return std::nullopt;
    }

    const std::string& output() const { return m_output; }

private:
    // False once standard error has closed or the deadline passed.
    bool ReadSome(std::chrono::steady_clock::time_point until)
    {
        if (m_stderr < 0) return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{m_stderr, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[4096];
        ssize_t n = ::read(m_stderr, buffer, sizeof buffer);
        if (n <= 0) {
            ::close(m_stderr);
            m_stderr = -1;
            return false;
        }
        m_output.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t m_pid = -1;
    int m_stderr = -1;
    std::string m_output;
    std::optional<int> m_status;
};

// Runs a command line through the shell and returns its standard output (for xdotool and friends).
inline std::string RunCapture(const std::string& command)
{
    std::string out;
    if (FILE* f = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, f)) out += buffer;
        ::pclose(f);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

}  // namespace testing_support
