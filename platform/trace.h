#pragma once
// The diagnostic trace: with GLIMMORA_TRACE=1, one line per event on standard error; else nothing.
// Safe to call from any thread: each line is written whole.

#include <string_view>

namespace platform {

bool TraceEnabled();
void Trace(std::string_view line);

// With GLIMMORA_TRACE_FRAMES=1, one line per movie played: how many pictures it rendered, how many
// the window painted and how many the player dropped (the benchmark reads it). Apart from the
// event trace, whose lines tests follow in order.
bool FrameTraceEnabled();
void TraceFrames(std::string_view line);

}  // namespace platform
