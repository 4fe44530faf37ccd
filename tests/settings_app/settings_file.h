#pragma once
// What a Tavindo test reads back from the settings file, and the working directory it starts in.

#include "platform/registry.h"
#include "saver/settings/settings.h"
#include "tests/support/temp_dir.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavindo_test {

// Every value of the settings key, in file order, as name=dword:n (signed) or name="text".
inline std::vector<std::string> StoredValues(const testing_support::TempConfigHome& home)
{
    namespace reg = platform::registry;
    std::vector<std::string> out;
    for (const reg::Section& s : reg::ParseRegText(testing_support::ReadWholeFile(home.SettingsFile()))) {
        if (s.name != "HKEY_CURRENT_USER\\" + std::string(kSettingsKey)) continue;
        for (const auto& [name, value] : s.values) {
            if (std::optional<std::uint32_t> v = reg::AsDword(value)) {
                out.push_back(name + "=dword:" + std::to_string(static_cast<std::int32_t>(*v)));
            } else {
                std::string text(value.bytes.begin(), value.bytes.end());
                if (!text.empty() && text.back() == '\0') text.pop_back();
                out.push_back(name + "=\"" + text + "\"");
            }
        }
    }
    return out;
}

// The ten values in the order OK and Preview write them.
inline std::vector<std::string> TenValues(const std::string& folder, int speed, int volume, int seq1, int seq2,
                                          int mvSize, int stop, int sirent, int repeat, int panel,
                                          int subFolders = 0)
{
    auto n = [](const char* name, int v) { return std::string(name) + "=dword:" + std::to_string(v); };
    return {n("Speed", speed),    n("Volume", volume),  "DataPath=\"" + folder + "\"",
            n("Sequence1", seq1), n("Sequence2", seq2), n("MvSize", mvSize),
            n("Stop", stop),      n("Sirent", sirent),  n("Repeat", repeat),
            n("Panel", panel),    n("SubFolders", subFolders)};
}

// The working directory for one test, restored afterwards.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::filesystem::path& dir) : m_old(std::filesystem::current_path())
    {
        std::filesystem::current_path(dir);
    }
    ~ScopedCwd() { std::filesystem::current_path(m_old); }
    ScopedCwd(const ScopedCwd&) = delete;
    ScopedCwd& operator=(const ScopedCwd&) = delete;

private:
    std::filesystem::path m_old;
};

}  // namespace tavindo_test
