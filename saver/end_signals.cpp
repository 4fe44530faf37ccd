/*
 * Turns end signals into bytes in a pipe that an event loop can watch. The handler writes, Drain
 * empties, and the byte's value is not examined: its arrival is the message.
 */
#include "end_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace end_signals {
namespace {

int g_writeEnd = -1;

void OnSignal(int signal)
{
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    // A full pipe already holds a signal: this one adds nothing.
    [[maybe_unused]] ssize_t n = ::write(g_writeEnd, &byte, 1);
    errno = saved;
}

}  // namespace

int Install()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    // Set before the handlers go in, since a signal may arrive right after sigaction.
    g_writeEnd = fds[1];
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
    return fds[0];
}

bool Drain(int fd)
{
    bool any = false;
    char buffer[64];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            any = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return any;
    }
}

}  // namespace end_signals
