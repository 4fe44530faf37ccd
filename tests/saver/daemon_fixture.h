#pragma once
// What the daemon tests read from glimmora --daemon's trace (its own lines and its shows').

#include "tests/support/process.h"

#include <sys/types.h>

#include <chrono>
#include <regex>
#include <string>

namespace testing_support {

// How often `what` appears in `text`.
inline int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// Waits until `what` has appeared `times` times in the process's standard error.
inline bool WaitForCount(ChildProcess& p, const std::string& what, int times,
                         std::chrono::milliseconds deadline = std::chrono::seconds(20))
{
    auto until = std::chrono::steady_clock::now() + deadline;
    while (Count(p.output(), what) < times) {
        if (std::chrono::steady_clock::now() >= until) return false;
        // Reads whatever comes within a moment; the text itself never comes.
        p.WaitForOutput(std::string(1, '\x01'), std::chrono::milliseconds(50));
    }
    return true;
}

// The pid of the n-th show the daemon has started (1 is the first); 0 when there is none yet.
inline pid_t ShowPid(const ChildProcess& daemon, int n)
{
    static const std::regex pidLine("daemon show ([0-9]+)\n");
    const std::string& out = daemon.output();
    int seen = 0;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), pidLine); it != std::sregex_iterator(); ++it)
        if (++seen == n) return static_cast<pid_t>(std::stoi((*it)[1].str()));
    return 0;
}

}  // namespace testing_support
