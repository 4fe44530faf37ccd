#pragma once
// The operating system's side of file.cpp: the few calls that differ between POSIX (file_posix.cpp)
// and Win32 (win32/file.cpp). Internal to platform/.

#include <cstdint>
#include <string>

struct stat;

namespace platform::file::os {

// An open folder being listed; its entries' times are looked up through it.
struct Folder;

// Nothing when the path cannot be opened as a folder.
Folder* OpenFolder(const std::string& folder);
// The next entry's name (UTF-8), "." and ".." included; false at the end.
bool NextEntry(Folder* folder, std::string& name);
// The entry's last-write time as a FILETIME count. A broken link keeps `time` untouched (an
// entry without a time). May block on a stalled file system; called on helper threads.
void EntryTime(Folder* folder, const std::string& name, std::uint64_t& time);
void CloseFolder(Folder* folder);

bool StatPath(const std::string& path, struct stat& info);

}  // namespace platform::file::os
