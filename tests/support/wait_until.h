#pragma once
// Waiting for a condition that nothing announces (a window going, a file appearing): look again
// every `period` until it holds or the deadline passes.

#include <poll.h>

#include <chrono>
#include <functional>

namespace testing_support {

// True once `done` holds; false when `deadline` passes first.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = std::chrono::seconds(10),
                      std::chrono::milliseconds period = std::chrono::milliseconds(10))
{
    auto until = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        ::poll(nullptr, 0, static_cast<int>(period.count()));
    }
}

}  // namespace testing_support
