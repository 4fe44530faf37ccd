// The Win32 side of the file adapter. Names are UTF-8 and go to the wide API; files open with
// every sharing mode, so a file another program has open, or one marked for deletion on close,
// still reads.
#include "platform/file.h"
#include "platform/file_os.h"
#include "wide.h"

#include "platform/win32/windows_api.h"
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>

namespace platform::file {

namespace {

std::uint64_t Count(const FILETIME& t) { return (std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

// The fields of `struct stat` that our callers read.
void Fill(struct stat& st, DWORD attributes, std::uint64_t size, const FILETIME& written)
{
    st = {};
    st.st_mode = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? _S_IFDIR : (_S_IFREG | _S_IREAD);
    st.st_size = static_cast<decltype(st.st_size)>(size);
    constexpr std::uint64_t kEpochDifference = 11644473600ull;  // seconds from 1601 to 1970
    const std::uint64_t seconds = Count(written) / 10000000u;
    st.st_mtime = static_cast<decltype(st.st_mtime)>(seconds > kEpochDifference ? seconds - kEpochDifference : 0);
}

}  // namespace

int OpenRegularFile(const std::string& path, struct stat* info)
{
    if (path.empty()) return -1;
    HANDLE h = ::CreateFileW(win32::Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errno = win32::ErrnoFromLastError();
        return -1;
    }
    // Pipes, consoles and devices are refused as a folder entry that is no file.
    BY_HANDLE_FILE_INFORMATION about{};
    if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h, &about) ||
        (about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ::CloseHandle(h);
        return -1;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(h);
        return -1;
    }
    if (info)
        Fill(*info, about.dwFileAttributes, (std::uint64_t(about.nFileSizeHigh) << 32) | about.nFileSizeLow,
             about.ftLastWriteTime);
    return fd;
}

std::int64_t ReadAt(int fd, void* buffer, std::size_t bytes, std::uint64_t offset)
{
    HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (h == INVALID_HANDLE_VALUE) return -1;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const DWORD ask = bytes > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes);
    // A read at an offset moves a synchronous handle's position; it is put back, as pread leaves it.
    LARGE_INTEGER position{}, zero{};
    const bool kept = ::SetFilePointerEx(h, zero, &position, FILE_CURRENT);
    const bool read = ::ReadFile(h, buffer, ask, &got, &at);
    const bool atEnd = !read && ::GetLastError() == ERROR_HANDLE_EOF;
    if (kept) ::SetFilePointerEx(h, position, nullptr, FILE_BEGIN);
    if (!read) return atEnd ? 0 : -1;
    return got;
}

std::int64_t FileStamp(const struct stat& info)
{
    return (std::int64_t(info.st_mtime) * 1000000000) ^ (std::int64_t(info.st_size) << 20);
}

namespace os {

// The search hands each entry's time and kind with its name; they are kept for LookUpEntry.
struct Folder {
    HANDLE search = INVALID_HANDLE_VALUE;
    bool pending = false;  // `found` holds an entry not yet handed out
    WIN32_FIND_DATAW found{};
    std::map<std::string, EntryFacts> facts;
};

Folder* OpenFolder(const std::string& folder)
{
    auto* f = new Folder;
    f->search = ::FindFirstFileExW(win32::Wide(JoinPath(folder, "*")).c_str(), FindExInfoBasic, &f->found,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (f->search != INVALID_HANDLE_VALUE) {
        f->pending = true;
        return f;
    }
    // An empty drive has not even "." and "..".
    if (::GetLastError() == ERROR_FILE_NOT_FOUND) {
        const DWORD attributes = ::GetFileAttributesW(win32::Wide(folder).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return f;
    }
    delete f;
    return nullptr;
}

bool NextEntry(Folder* folder, std::string& name, bool& plainFile)
{
    // LookUpEntry only reads what the search handed over: it is always asked.
    plainFile = false;
    if (!folder->pending) {
        if (folder->search == INVALID_HANDLE_VALUE || !::FindNextFileW(folder->search, &folder->found))
            return false;
    }
    folder->pending = false;
    name = win32::Utf8(folder->found.cFileName);
    EntryFacts& facts = folder->facts[name];
    facts.time = Count(folder->found.ftLastWriteTime);
    facts.isFolder = (folder->found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return true;
}

void LookUpEntry(Folder* folder, const std::string& name, EntryFacts& facts)
{
    auto it = folder->facts.find(name);
    if (it != folder->facts.end()) facts = it->second;
}

void CloseFolder(Folder* folder)
{
    if (folder->search != INVALID_HANDLE_VALUE) ::FindClose(folder->search);
    delete folder;
}

bool StatPath(const std::string& path, struct stat& info)
{
    WIN32_FILE_ATTRIBUTE_DATA about{};
    if (!::GetFileAttributesExW(win32::Wide(path).c_str(), GetFileExInfoStandard, &about)) return false;
    Fill(info, about.dwFileAttributes, (std::uint64_t(about.nFileSizeHigh) << 32) | about.nFileSizeLow,
         about.ftLastWriteTime);
    return true;
}

}  // namespace os

}  // namespace platform::file
