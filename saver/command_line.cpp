#include "command_line.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

bool MatchSwitch(std::string_view argument, char letter)
{
    if (!argument.empty() && (argument.front() == '-' || argument.front() == '/')) argument.remove_prefix(1);
    return argument.size() == 1 &&
           std::tolower(static_cast<unsigned char>(argument[0])) == std::tolower(static_cast<unsigned char>(letter));
}

namespace {

// A decimal window id, as the host writes it. Anything that is not wholly a number gives 0, so a
// bogus argument can never name some other window by accident.
unsigned long ParseWindowId(const char* text)
{
    if (!text || !std::isdigit(static_cast<unsigned char>(*text))) return 0;
    errno = 0;
    char* end = nullptr;
    unsigned long long id = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || id > 0xFFFFFFFFull) return 0;
    return static_cast<unsigned long>(id);
}

}  // namespace

RunRequest ParseCommandLine(int argc, const char* const* argv)
{
    RunRequest request;
    if (argc < 2) {
        request.mode = RunRequest::Mode::FullScreen;
        return request;
    }
    std::string_view first = argv[1] ? argv[1] : "";
    if (MatchSwitch(first, 'c') || MatchSwitch(first, 's')) {
        request.mode = RunRequest::Mode::FullScreen;
    } else if (MatchSwitch(first, 'p')) {
        request.hostWindow = ParseWindowId(argc > 2 ? argv[2] : nullptr);
        request.mode = request.hostWindow ? RunRequest::Mode::Preview : RunRequest::Mode::Exit;
    }
    return request;
}
