#pragma once
// `glimmora --daemon` hands over to the small glimmora-daemon program, found beside glimmora (the
// build tree) or in ../libexec/glimmora (an installation).

#include <string>

// Replaces this process with the daemon; returns only when that failed, with the one line to
// print. `show` is this program's own path, `afterSeconds` 0 for the stored minutes.
std::string ExecDaemon(const std::string& show, int afterSeconds);

// This program's own path (/proc/self/exe); empty when it cannot be read.
std::string OwnProgramPath();
