// The Win32 side of the console adapter.
#include "platform/console.h"
#include "wide.h"

#include "platform/win32/windows_api.h"
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace platform::console {

std::vector<std::string> Arguments(int argc, char** argv)
{
    // The narrow argv went through the ANSI code page and lost what it cannot spell.
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    // If the wide command line cannot be split, the narrow arguments are used after all.
    if (!wide) return {argv, argv + argc};
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) args.push_back(win32::Utf8(wide[i]));
    ::LocalFree(wide);
    return args;
}

bool IsTerminal(int fd) { return ::_isatty(fd) != 0; }

// Copies standard input to its end into a temporary file and returns a descriptor for it, with the
// name in `path`. On failure it returns -1, sets `reason` and leaves `path` alone.
int SpoolStandardInput(std::string& path, std::string& reason)
{
    wchar_t folder[MAX_PATH + 1], name[MAX_PATH + 1];
    // With 0 as its number GetTempFileNameW also creates the file, to reserve the name. That is
    // why CREATE_ALWAYS is used below, and why a failed open has to delete the file explicitly.
    if (!::GetTempPathW(MAX_PATH + 1, folder) || !::GetTempFileNameW(folder, L"mpa", 0, name)) {
        reason = std::strerror(win32::ErrnoFromLastError());
        return -1;
    }
    // Gone when the last handle closes, whatever happens to the process.
    HANDLE h = ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        reason = std::strerror(win32::ErrnoFromLastError());
        ::DeleteFileW(name);
        return -1;
    }
    ::_setmode(0, _O_BINARY);
    // Static keeps 64 KiB off the stack, but calls running at the same time would share it.
    static char buffer[1 << 16];
    for (;;) {
        const int n = ::_read(0, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            reason = std::strerror(errno);
            ::CloseHandle(h);
            return -1;
        }
        DWORD written = 0;
        if (!::WriteFile(h, buffer, static_cast<DWORD>(n), &written, nullptr) || written != static_cast<DWORD>(n)) {
            reason = std::strerror(win32::ErrnoFromLastError());
            ::CloseHandle(h);
            return -1;
        }
    }
    // From here the descriptor owns the handle, so only the failure path closes the handle itself.
    // The file position is still at the end of the copied data.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
    if (fd < 0) {
        reason = std::strerror(errno);
        ::CloseHandle(h);
        return -1;
    }
    path = win32::Utf8(name);
    return fd;
}

// Closing the last handle also deletes the spooled file.
void CloseSpooled(int fd) { ::_close(fd); }

std::FILE* OpenOutput(const char* path)
{
    if (!path) {
        // Text mode would turn every 0x0A of the samples into 0x0D 0x0A.
        ::_setmode(::_fileno(stdout), _O_BINARY);
        return stdout;
    }
    return ::_wfopen(win32::Wide(path).c_str(), L"wb");
}

// Gives the current offset when the output is a disk file, and -1 for a pipe or console. It is the
// descriptor's position, so bytes still in the stream's buffer are not counted.
std::int64_t RewritableOffset(std::FILE* out)
{
    const int fd = ::_fileno(out);
    HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (h == INVALID_HANDLE_VALUE || ::GetFileType(h) != FILE_TYPE_DISK) return -1;
    return ::_lseeki64(fd, 0, SEEK_CUR);
}

void RemoveRegularFile(const std::string& path)
{
    const std::wstring name = win32::Wide(path);
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    // A missing path, a folder or a device is left alone, and a failed deletion is not reported.
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(attributes & FILE_ATTRIBUTE_DEVICE))
        ::DeleteFileW(name.c_str());
}

}  // namespace platform::console
