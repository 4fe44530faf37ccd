/*
 * Writes trace lines to standard error when the matching environment variable is exactly "1".
 * Trace and TraceFrames each have their own switch, read at first use and then kept, so later
 * changes to the environment have no effect; both write through WriteLine.
 */
#include "trace.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {

namespace {

bool Set(const char* name)
{
    const char* v = std::getenv(name);
    return v && std::strcmp(v, "1") == 0;
}

void WriteLine(std::string_view line)
{
    std::string out(line);
    out += '\n';
    // One write per line keeps lines from different threads apart.
    std::size_t done = 0;
    while (done < out.size()) {
        // After a partial write the loop goes on with the remaining bytes.
        ssize_t n = ::write(STDERR_FILENO, out.data() + done, out.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

bool TraceEnabled()
{
    static const bool enabled = Set("GLIMMORA_TRACE");
    return enabled;
}

void Trace(std::string_view line)
{
    if (TraceEnabled()) WriteLine(line);
}

bool FrameTraceEnabled()
{
    static const bool enabled = Set("GLIMMORA_TRACE_FRAMES");
    return enabled;
}

void TraceFrames(std::string_view line)
{
    if (FrameTraceEnabled()) WriteLine(line);
}

}  // namespace platform
