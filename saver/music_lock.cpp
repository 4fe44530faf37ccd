#include "music_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>

std::string MusicLockPath(const char* runtimeDir, const char* display)
{
    if (!runtimeDir || !*runtimeDir) return {};
    // ":0.1" and ":0" are the same desktop: the screen number after the dot does not count.
    std::string name = display ? display : "";
    if (std::size_t colon = name.rfind(':'); colon != std::string::npos) {
        if (std::size_t dot = name.find('.', colon); dot != std::string::npos) name.resize(dot);
    }
    for (char& c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) c = '_';
    return std::string(runtimeDir) + "/glimmora-music" + name + ".lock";
}

bool TakeDesktopMusicLock()
{
    std::string path = MusicLockPath(std::getenv("XDG_RUNTIME_DIR"), std::getenv("DISPLAY"));
    if (path.empty()) return true;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;  // kept open: the lock lasts with the process
    ::close(fd);
    return false;
}
