#pragma once
// glimmora --daemon: waits for the desktop's idle signal, runs the full-screen show as a child
// process, and waits again when the show ends (however it ends). SIGTERM, SIGINT or SIGHUP end the
// show and then the daemon; a desktop that goes away ends both with status 1.

#include "saver/command_line.h"

// `signalFd` is the read end of end_signals::Install. Returns the process's exit status.
int RunDaemon(int argc, char** argv, const RunRequest& request, int signalFd);
