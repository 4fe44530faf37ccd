#pragma once
// SIGTERM, SIGINT and SIGHUP end the show in order, on the window thread: a signal handler may
// only write to a pipe, whose other end the event loop watches (the self-pipe).

namespace end_signals {

// Installs the handlers; call first thing in main, before any thread exists. Returns the pipe's
// read end (non-blocking), or -1 when no pipe could be made. A signal that arrives before the
// event loop runs waits in the pipe.
int Install();

// Reads what is waiting; true when a signal has come.
bool Drain(int fd);

}  // namespace end_signals
