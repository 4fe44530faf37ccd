#pragma once
// The diagnostic trace: with GLIMMORA_TRACE=1, one line per event on standard error; else nothing.
// Safe to call from any thread: each line is written whole.

#include <string_view>

namespace platform {

bool TraceEnabled();
void Trace(std::string_view line);

}  // namespace platform
