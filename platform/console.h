#pragma once
// What a command-line tool needs of its command line and standard streams where the systems
// differ. Names are UTF-8 everywhere: on Windows they pass through the wide API, so that a file
// name in any script opens whatever the system's code page.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform::console {

// The command line's arguments, the program's name first.
std::vector<std::string> Arguments(int argc, char** argv);

// Whether standard input (0) or output (1) is a terminal.
bool IsTerminal(int fd);

// Copies standard input into an unnamed temporary file that opens by `path` like any other file
// and disappears with the descriptor returned, which the caller closes when done. -1 with
// `reason` set when it cannot.
int SpoolStandardInput(std::string& path, std::string& reason);

// Closes a descriptor from SpoolStandardInput.
void CloseSpooled(int fd);

// Opens `path` for writing bytes, or standard output (in binary mode) when `path` is null.
// Null with errno set when it cannot be opened.
std::FILE* OpenOutput(const char* path);

// Where bytes already written to `out` can be written again: its offset when it is a regular
// file that is not in append mode, else -1 (a pipe, a terminal, a device).
std::int64_t RewritableOffset(std::FILE* out);

// Removes `path` when it names a regular file; devices and pipes stay.
void RemoveRegularFile(const std::string& path);

}  // namespace platform::console
