// The registry adapter on the real Windows registry (Wine's, in the run's prefix): values are
// stored the way Windows programs store and read them, and read back the way ours expect.
#include "platform/registry.h"
#include "saver/settings/settings.h"

#include <gtest/gtest.h>

#include "platform/win32/windows_api.h"

#include <string>

namespace reg = platform::registry;

namespace {

// A key of this test process alone, removed with everything below it afterwards.
class RegistryTest : public ::testing::Test {
protected:
    // Deletes from m_root, not m_key, so the parent keys go as well. The result is ignored because
    // a test may have left nothing to delete.
    void TearDown() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, Wide(m_root).c_str()); }

    // Widens each char by itself, which is right for ASCII only; key paths and value names here
    // must stay ASCII, and other text needs a wide literal such as kFolderWide.
    static std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

    // What another Windows program sees: the type and bytes RegQueryValueExW reports.
    DWORD RawType(const std::string& name, std::vector<BYTE>& bytes) const
    {
        HKEY key = nullptr;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, Wide(m_key).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return REG_NONE;
        // size goes in as the room in bytes and comes out as the length of the value, to which the
        // buffer is then cut. A value over 4096 bytes reports REG_NONE, just as a missing one
        // does.
        DWORD type = REG_NONE, size = 4096;
        bytes.resize(size);
        if (::RegQueryValueExW(key, Wide(name).c_str(), nullptr, &type, bytes.data(), &size) != ERROR_SUCCESS)
            type = REG_NONE;
        bytes.resize(size);
        ::RegCloseKey(key);
        return type;
    }

    // m_root must stay declared before m_key, which is built from it: members are initialised in
    // the order of declaration.
    const std::string m_root = "Software\\GlimmoraTest" + std::to_string(::GetCurrentProcessId());
    const std::string m_key = m_root + "\\Tavindo\\Para";
};

// The same path in both encodings; change the two together, since the tests store one and expect
// the other.
const char kFolder[] = "C:\\写真\\Été 2024";
const wchar_t kFolderWide[] = L"C:\\写真\\Été 2024";

TEST_F(RegistryTest, TextsAreRegSzInUtf16AndNumbersRegDwordAsWindowsProgramsReadThem)
{
    ASSERT_EQ(reg::SetString(m_key, "DataPath", kFolder), reg::Status::Ok);
    ASSERT_EQ(reg::SetDword(m_key, "Speed", 0x12345678), reg::Status::Ok);
    std::vector<BYTE> bytes;
    ASSERT_EQ(RawType("DataPath", bytes), static_cast<DWORD>(REG_SZ));
    // sizeof counts the terminating NUL, so a text stored without it fails here.
    ASSERT_EQ(bytes.size(), sizeof kFolderWide) << "the text and its terminating NUL";
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(bytes.data())), kFolderWide);
    ASSERT_EQ(RawType("Speed", bytes), static_cast<DWORD>(REG_DWORD));
    // Four different bytes show the order: 0x12345678 is stored low byte first.
    EXPECT_EQ(bytes, (std::vector<BYTE>{0x78, 0x56, 0x34, 0x12}));
}

TEST_F(RegistryTest, ValuesAnotherProgramStoredReadAsUtf8WithTheirNulAndNamesIgnoreCase)
{
    HKEY key = nullptr;
    // Written with the plain Win32 calls rather than SetString, so a mistake shared by the
    // adapter's writer and reader can't hide.
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, Wide(m_key).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ::RegSetValueExW(key, L"DataPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(kFolderWide), sizeof kFolderWide);
    const DWORD seven = 7;
    ::RegSetValueExW(key, L"Panel", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seven), sizeof seven);
    ::RegCloseKey(key);

    std::optional<reg::Value> text = reg::GetValue(m_key, "DATAPATH");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->type, reg::ValueType::String);
    // Making a std::string of kFolder drops its NUL, so one is added back to match the stored
    // bytes.
    EXPECT_EQ(std::string(text->bytes.begin(), text->bytes.end()), std::string(kFolder) + '\0');
    std::optional<reg::Value> number = reg::GetValue(m_key, "panel");
    ASSERT_TRUE(number);
    EXPECT_EQ(reg::AsDword(*number), 7u);
    EXPECT_FALSE(reg::GetValue(m_key, "Missing"));
}

TEST_F(RegistryTest, AQueryTooLongForItsBufferCopiesNothingAndTellsTheSizeNeeded)
{
    reg::SetString(m_key, "DataPath", "abcdef");
    // Filled with x so that even a partial copy would show.
    char buffer[4] = {'x', 'x', 'x', 'x'};
    std::uint32_t size = sizeof buffer;
    reg::ValueType type{};
    EXPECT_EQ(reg::QueryValue(m_key, "DataPath", &type, buffer, &size), reg::Status::MoreData);
    // Six letters and the NUL make 7 bytes, against the 4 offered.
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(std::string(buffer, 4), "xxxx");
    char room[7];
    // size is both input and output, so it is set to the room available before the call.
    size = sizeof room;
    EXPECT_EQ(reg::QueryValue(m_key, "DataPath", &type, room, &size), reg::Status::Ok);
    EXPECT_EQ(std::string(room, size), std::string("abcdef") + '\0');
    EXPECT_EQ(reg::QueryValue(m_root + "\\None", "DataPath", &type, room, &size), reg::Status::NotFound);
}

TEST_F(RegistryTest, KeysAreCreatedWithTheirParentsAndDeletedAlone)
{
    bool created = false;
    EXPECT_EQ(reg::CreateKey(m_key, &created), reg::Status::Ok);
    EXPECT_TRUE(created);
    // Creating an existing key is still Ok; created must be set back to false, as it holds true
    // from the first call.
    EXPECT_EQ(reg::CreateKey(m_key, &created), reg::Status::Ok);
    EXPECT_FALSE(created);
    EXPECT_TRUE(reg::KeyExists(m_root + "\\Tavindo"));
    EXPECT_EQ(reg::DeleteKey(m_key), reg::Status::Ok);
    EXPECT_FALSE(reg::KeyExists(m_key));
    EXPECT_TRUE(reg::KeyExists(m_root + "\\Tavindo")) << "the parents stay";
    EXPECT_EQ(reg::DeleteKey(m_key), reg::Status::NotFound);
}

// The settings layer on the real key: its readers and Tavindo's profile functions.
class SettingsKeyTest : public ::testing::Test {
protected:
    // This key has a fixed path, not one per process, so a key left by an earlier run is removed
    // first; otherwise the reader would have nothing to create.
    void SetUp() override { ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Kesmaro\\Tavindo\\Para"); }
    // Removes everything under Software\Kesmaro for the current user, so these tests belong in a
    // registry that holds no settings worth keeping.
    void TearDown() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Kesmaro"); }
};

TEST_F(SettingsKeyTest, TheIntegerReaderRemovesTheKeyItHadToCreateAndTheProfileWritesWhatGlimmoraReads)
{
    std::int32_t speed = 123;
    // A missing value returns false and leaves the caller's 123 in place, so a default set
    // beforehand survives.
    EXPECT_FALSE(ReadIntSetting("Speed", speed));
    EXPECT_EQ(speed, 123);
    EXPECT_FALSE(reg::KeyExists(kSettingsKey));
    // The parent that remains is the trace of the key having been created and then removed alone.
    EXPECT_TRUE(reg::KeyExists("Software\\Kesmaro\\Tavindo"));

    CProfile profile;
    EXPECT_TRUE(profile.WriteProfileString("Para", "DataPath", kFolder));
    EXPECT_TRUE(profile.WriteProfileInt("Para", "Speed", 90));
    SaverSettings settings;
    std::int32_t exitMask = 0;
    ReadShowSettings(settings, exitMask);
    EXPECT_EQ(settings.DataPath, kFolder);
    // The profile stores the pace, 90, while the settings hold the interval worked out from it, so
    // the two numbers are not compared directly.
    EXPECT_EQ(settings.Speed, IntervalFromPace(90));
}

}  // namespace
