#pragma once
// Environment for sanitizer builds: reports about system libraries are suppressed (leaks of the
// D-Bus library Qt loads; races inside Qt, which is not instrumented), so that a report means a
// fault of ours. Passed to our programs run as child processes; harmless in other builds.

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

inline std::vector<std::string> SanitizerEnv()
{
    // GLIMMORA_TEST_DATA is tests/data, which need not exist; the files sit in tests/sanitizers.
    std::filesystem::path files = std::filesystem::path(GLIMMORA_TEST_DATA).parent_path() / "sanitizers";
    return {"LSAN_OPTIONS=print_suppressions=0:suppressions=" + (files / "lsan.supp").string(),
            // ThreadSanitizer otherwise waits a second before every exit, which the tests of a
            // prompt exit would take for a slow one.
            "TSAN_OPTIONS=atexit_sleep_ms=0:suppressions=" + (files / "tsan.supp").string()};
}

}  // namespace testing_support
