// The file adapter on Win32: names in any script are listed, opened and read whatever the system's
// code page, because they travel as UTF-8 to the wide API and back.
#include "platform/file.h"

#include <gtest/gtest.h>

#include "platform/win32/windows_api.h"
#include <io.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;
namespace file = platform::file;

namespace {

// u8string gives UTF-8 whatever the code page, but as char8_t elements; the copy changes only the
// element type, because the adapter takes std::string.
std::string Utf8(const fs::path& p)
{
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

class FolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        m_dir = fs::temp_directory_path() / ("glimmora-files-" + std::to_string(::GetCurrentProcessId()));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Made through the wide API, as Explorer would make it.
    void Make(const char8_t* name, const std::string& content)
    {
        HANDLE h = ::CreateFileW((m_dir / name).wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        // ASSERT needs a function returning void and leaves only Make on failure; the calling test
        // goes on.
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        ::WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
        ::CloseHandle(h);
    }

    fs::path m_dir;
};

TEST_F(FolderTest, NamesInAnyScriptAreListedWithTheirTimesAndOpenByThoseNames)
{
    const char8_t* const names[] = {u8"夏の海.jpg", u8"Ёлка.png", u8"café.bmp", u8"plain.gif", u8"🎵.mp3"};
    // Each file holds its own name as content, so reading it back proves that the name opened the
    // right file.
    for (const char8_t* name : names) Make(name, reinterpret_cast<const char*>(name));
    fs::create_directory(m_dir / u8"写真");

    std::vector<file::DirEntry> entries;
    ASSERT_TRUE(file::ReadFolder(Utf8(m_dir), entries));
    ASSERT_EQ(entries.size(), std::size(names) + 1) << "files and the sub-folder, without . and ..";
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    // A FILETIME is one 64-bit count of 100 ns units split into two halves; it is read after the
    // listing, so no file should be newer.
    const std::uint64_t nowCount = (std::uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    for (const char8_t* name : names) {
        const std::string utf8 = reinterpret_cast<const char*>(name);
        auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.name == utf8; });
        ASSERT_NE(found, entries.end()) << utf8;
        // 600,000,000 units of 100 ns are 60 seconds. The subtraction is unsigned, so a time later
        // than now wraps to a huge number and fails too.
        EXPECT_LT(nowCount - found->lastWriteTime, 600'000'000u) << utf8 << ": written within the last minute";

        std::string bytes;
        ASSERT_TRUE(file::ReadWholeFile(file::JoinPath(Utf8(m_dir), utf8), 1 << 20, bytes)) << utf8;
        EXPECT_EQ(bytes, utf8);
    }
}

TEST_F(FolderTest, OnlyFoldersListAndOnlyRegularFilesOpen)
{
    Make(u8"a.jpg", "0123456789");
    std::vector<file::DirEntry> entries;
    EXPECT_FALSE(file::ReadFolder(Utf8(m_dir / u8"a.jpg"), entries));
    EXPECT_FALSE(file::ReadFolder(Utf8(m_dir / u8"無い"), entries));
    fs::create_directory(m_dir / u8"空");
    EXPECT_TRUE(file::ReadFolder(Utf8(m_dir / u8"空"), entries));
    // An empty folder succeeds with no entries, which tells it apart from the two failures above.
    EXPECT_TRUE(entries.empty());

    EXPECT_LT(file::OpenRegularFile(Utf8(m_dir / u8"空")), 0);
    EXPECT_LT(file::OpenRegularFile(Utf8(m_dir / u8"無い.jpg")), 0);
    EXPECT_LT(file::OpenRegularFile("NUL"), 0) << "a device is no file";

    struct stat info {};
    const int fd = file::OpenResponsive(Utf8(m_dir / u8"a.jpg"), file::kOpenPatience, &info);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(info.st_size, 10);
    char middle[4] = {};
    // Four bytes from offset 3 of "0123456789" are "3456".
    EXPECT_EQ(file::ReadAt(fd, middle, 4, 3), 4);
    EXPECT_EQ(std::string(middle, 4), "3456");
    // Offset 10 equals the file's size: the result is 0, not a negative error.
    EXPECT_EQ(file::ReadAt(fd, middle, 4, 10), 0) << "at the end";
    char first[2] = {};
    // _read starts at the descriptor's own position, so "01" comes back only if the reads at
    // offsets 3 and 10 did not move it.
    EXPECT_EQ(::_read(fd, first, 2), 2) << "ReadAt leaves the position alone";
    EXPECT_EQ(std::string(first, 2), "01");
    ::_close(fd);
}

}  // namespace
