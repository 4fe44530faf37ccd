#pragma once
// UTF-8 (our strings) to and from UTF-16 (the wide Win32 API). Conversions never fail: a
// sequence that is not valid becomes U+FFFD, as the system itself does.

#include <string>
#include <string_view>

namespace platform::win32 {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// errno for the thread's last Win32 error, for callers that report with strerror.
int ErrnoFromLastError();

}  // namespace platform::win32
