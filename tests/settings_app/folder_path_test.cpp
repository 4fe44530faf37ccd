// The folder text: where its last separator is, and the form the folder chooser opens at.
#include "settings_app/folder_path.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using platform::text::CodePage;

struct SeparatorCase {
    const char* text;
    CodePage cp;
    std::optional<std::size_t> expected;
};

TEST(FindLastSeparator, FindsTheLaterSeparatorOrADriveColon)
{
    const SeparatorCase cases[] = {
        {"C:\\Photos\\", CodePage::Utf8, 9},
        {"C:\\Photos", CodePage::Utf8, 2},
        {"/home/me/", CodePage::Utf8, 8},
        {"a\\b/c", CodePage::Utf8, 3},       // "/" after "\"
        {"a/b\\c", CodePage::Utf8, 3},       // "\" after "/"
        {"D:", CodePage::Utf8, 1},
        {"d:name", CodePage::Utf8, 1},
        {"1:", CodePage::Utf8, std::nullopt},  // not a drive letter
        {":", CodePage::Utf8, std::nullopt},
        {"name", CodePage::Utf8, std::nullopt},
        {"", CodePage::Utf8, std::nullopt},
        // 表 is 0x95 0x5C in CP932: its trail byte is no separator there, but is one byte by byte.
        {"\x95\x5C", CodePage::Cp932, std::nullopt},
        {"\x95\x5C", CodePage::Utf8, 1},
        {"C:\\\x95\x5C", CodePage::Cp932, 2},
        {"\x95\x5C\\", CodePage::Cp932, 2},
        {"X:\x95\x5C", CodePage::Cp932, 1},
    };
    for (const SeparatorCase& c : cases)
        EXPECT_EQ(FindLastSeparator(c.text, c.cp), c.expected) << '"' << c.text << '"';
}

TEST(NormalizeFolderPath, MakesTheTextAbsoluteAndCutsATrailingSeparatorButNotTheRoot)
{
    const std::string cwd = std::filesystem::current_path().string();
    const std::pair<std::string, std::string> cases[] = {
        {"/home/me/Pictures/", "/home/me/Pictures"},
        {"/home/me/Pictures", "/home/me/Pictures"},
        {"/", "/"},
        {"//", "/"},
        {"/home/me/./old/../Pictures/.", "/home/me/Pictures"},
        {"/写真/旅行/", "/写真/旅行"},
        {"photos/", cwd + "/photos"},
        {".", cwd},
        {"", ""},  // nothing to open at: the chooser takes its own default
    };
    for (const auto& [text, expected] : cases) {
        std::string path = text;
        NormalizeFolderPath(path);
        EXPECT_EQ(path, expected) << '"' << text << '"';
    }
}

}  // namespace
