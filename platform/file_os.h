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
// The next entry's name (UTF-8), "." and ".." included; false at the end. `plainFile` is true when
// the listing itself tells that the entry is neither a folder nor a link, so that only its time
// needs LookUpEntry.
bool NextEntry(Folder* folder, std::string& name, bool& plainFile);
// What a folder listing learns of one entry. `device`/`inode` name a folder uniquely, so that a
// tree walk follows none twice; 0 where the system gives no such identity.
struct EntryFacts {
    std::uint64_t time = 0;  // last-write time as a FILETIME count; 0 for a broken link
    bool isFolder = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};
// May block on a stalled file system; called on helper threads.
void LookUpEntry(Folder* folder, const std::string& name, EntryFacts& facts);
void CloseFolder(Folder* folder);

bool StatPath(const std::string& path, struct stat& info);

}  // namespace platform::file::os
