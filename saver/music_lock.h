#pragma once
// One music stream per desktop: a host that starts one instance per monitor gets one player.
// The first instance to take an exclusive lock on a file in XDG_RUNTIME_DIR, named after the
// display, plays; the lock goes with the process however it ends (even SIGKILL).

#include <string>

// The lock file's path for this display, or empty without XDG_RUNTIME_DIR.
std::string MusicLockPath(const char* runtimeDir, const char* display);

// Takes the lock for the rest of the process's life. True when this instance is to play: it holds
// the lock, or there is no runtime folder to agree in (then every instance plays, as before).
bool TakeDesktopMusicLock();
