#include "trace.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {

bool TraceEnabled()
{
    static const bool enabled = [] {
        const char* v = std::getenv("GLIMMORA_TRACE");
        return v && std::strcmp(v, "1") == 0;
    }();
    return enabled;
}

void Trace(std::string_view line)
{
    if (!TraceEnabled()) return;
    std::string out(line);
    out += '\n';
    // One write per line keeps lines from different threads apart.
    std::size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::write(STDERR_FILENO, out.data() + done, out.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace platform
