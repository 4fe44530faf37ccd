#include "exit_guard.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace exit_guard {
namespace {

std::atomic<bool> g_ending{false};

// Registered last, so it runs before every exit handler and static destructor registered before it.
void OnExit()
{
    if (!g_ending.load()) return;
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace

void Install() { std::atexit(OnExit); }

void ShowEnding() { g_ending.store(true); }

void Disarm() { g_ending.store(false); }

}  // namespace exit_guard
