#pragma once
// Environment for our programs run as child processes in sanitizer builds: leak reports about
// system libraries are suppressed, so that a report means a leak of ours.

#include <filesystem>
#include <string>

namespace testing_support {

inline std::string LeakSuppressionEnv()
{
    // GLIMMORA_TEST_DATA is tests/data, which need not exist; the file sits in tests/support.
    std::filesystem::path tests = std::filesystem::path(GLIMMORA_TEST_DATA).parent_path();
    return "LSAN_OPTIONS=print_suppressions=0:suppressions=" + (tests / "support" / "lsan.supp").string();
}

}  // namespace testing_support
