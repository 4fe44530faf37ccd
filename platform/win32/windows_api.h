#pragma once
// <windows.h> for our Win32 files. The system's profile functions (win.ini) are macros that would
// rename the settings layer's own GetProfileInt/GetProfileString/WriteProfileString wherever
// both are seen; nothing of ours calls the system's.
#include <windows.h>

#undef GetProfileInt
#undef GetProfileString
#undef WriteProfileString
