#pragma once
// Directory search in the manner of the Windows one: a pattern with * and ? matches the whole
// name, ignoring ASCII case; entries come in the directory's own order; sub-folders are not
// filtered out. Times are FILETIME counts: 100 ns steps since 1 January 1601 UTC.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::file {

struct DirEntry {
    std::string name;
    std::uint64_t lastWriteTime = 0;
};

// Reads the folder's entries (without "." and "..") in enumeration order.
// Returns false when the folder cannot be opened as a directory.
bool ReadFolder(const std::string& folder, std::vector<DirEntry>& entries);

bool MatchPattern(std::string_view pattern, std::string_view name);

// Seconds and nanoseconds since 1970 as a FILETIME count.
std::uint64_t ToFileTime(std::int64_t seconds, std::int64_t nanoseconds);

// folder + "/" + name, without doubling a separator at the end of the folder.
std::string JoinPath(std::string_view folder, std::string_view name);

}  // namespace platform::file
