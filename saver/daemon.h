#pragma once
// glimmora --daemon: waits for the desktop's idle signal, runs the full-screen show as a child
// process, and waits again when the show ends (however it ends). SIGTERM, SIGINT or SIGHUP end the
// show and then the daemon; a desktop that goes away ends both with status 1.

#include <string>

// `show` is the glimmora program to run as `show s`; `afterSeconds` the wait (0: the stored
// minutes); `signalFd` the read end of end_signals::Install. Returns the process's exit status.
int RunDaemon(int argc, char** argv, const std::string& show, int afterSeconds, int signalFd);
