/*
 * Exercises the registry functions, which keep keys and values in a text file in the REGEDIT4
 * style, and checks both what they return and the bytes on disk. Each test creates a
 * TempConfigHome first, and the calls then work on the settings file inside it. Writes go through
 * CreateKey, SetString, SetDword and DeleteKey, reads through GetValue and QueryValue. Whether a
 * damaged file may be replaced is a switch that stays set between calls, so the tests that turn it
 * on must turn it off again.
 */
#include "platform/registry.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <iterator>

namespace reg = platform::registry;
using testing_support::ReadWholeFile;
using testing_support::TempConfigHome;
using testing_support::TempDir;

namespace {

// The same key in two spellings: as callers pass it, and as the section line in the file, with the
// root written out.
constexpr const char* kPara = "Software\\Kesmaro\\Tavindo\\Para";
constexpr const char* kSection = "[HKEY_CURRENT_USER\\Software\\Kesmaro\\Tavindo\\Para]";

std::string QueryString(const char* key, const char* name)
{
    std::optional<reg::Value> v = reg::GetValue(key, name);
    if (!v || v->type != reg::ValueType::String) return "<none>";
    return std::string(reinterpret_cast<const char*>(v->bytes.data()));
}

TEST(RegistryStore, CreatingAKeyMakesFolderFileAndEmptySectionOnce)
{
    TempConfigHome home;
    bool created = false;
    ASSERT_EQ(reg::CreateKey(kPara, &created), reg::Status::Ok);
    EXPECT_TRUE(created);
    EXPECT_EQ(ReadWholeFile(home.SettingsFile()), std::string("REGEDIT4\n\n") + kSection + "\n");
    ASSERT_EQ(reg::CreateKey(kPara, &created), reg::Status::Ok);
    EXPECT_FALSE(created);
    EXPECT_TRUE(reg::KeyExists(kPara));
}

TEST(RegistryStore, ValuesRoundTripWithTypesAndEscapes)
{
    TempConfigHome home;
    // Holds what the file format has to cope with: non-ASCII text, quotes, a backslash and a line
    // break. Quotes and backslashes are escaped in the file, while the line break is written as it
    // is, so one value can span two lines.
    const std::string tricky = "/home/me/写真 \"a\\b\"\nsecond line";
    ASSERT_EQ(reg::SetString(kPara, "DataPath", tricky), reg::Status::Ok);
    ASSERT_EQ(reg::SetDword(kPara, "Speed", 0x32), reg::Status::Ok);
    std::string text = ReadWholeFile(home.SettingsFile());
    EXPECT_NE(text.find("\"Speed\"=dword:00000032\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"DataPath\"=\"/home/me/写真 \\\"a\\\\b\\\"\nsecond line\"\n"), std::string::npos) << text;

    EXPECT_EQ(QueryString(kPara, "DataPath"), tricky);
    reg::ValueType type{};
    // The size goes both ways: the room in the buffer on the way in, the bytes needed on the way
    // out.
    std::uint32_t value = 0, size = 4;
    ASSERT_EQ(reg::QueryValue(kPara, "SPEED", &type, &value, &size), reg::Status::Ok);
    EXPECT_EQ(type, reg::ValueType::Dword);
    EXPECT_EQ(value, 0x32u);
}

TEST(RegistryStore, NamesCompareWithoutCaseAndAWriteReplacesTheValue)
{
    TempConfigHome home;
    reg::SetDword(kPara, "Speed", 1);
    reg::SetDword(kPara, "SPEED", 2);
    std::string text = ReadWholeFile(home.SettingsFile());
    EXPECT_EQ(text.find("SPEED"), std::string::npos) << "the stored name keeps its first spelling";
    std::optional<reg::Value> v = reg::GetValue(kPara, "speed");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->bytes[0], 2);
}

TEST(RegistryStore, QueryReportsMissingValuesAndShortBuffers)
{
    TempConfigHome home;
    std::uint32_t size = 4;
    char small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(reg::QueryValue(kPara, "DataPath", nullptr, small, &size), reg::Status::NotFound);
    reg::SetString(kPara, "DataPath", "/long/path");
    // The size is set again because the call before may have changed it.
    size = 4;
    EXPECT_EQ(reg::QueryValue(kPara, "DataPath", nullptr, small, &size), reg::Status::MoreData);
    // The ten characters of "/long/path" and the closing zero.
    EXPECT_EQ(size, 11u);
    EXPECT_EQ(std::memcmp(small, "xxxx", 4), 0) << "nothing copied when it does not fit";
}

TEST(RegistryStore, DeletingAKeyRemovesOnlyItsSection)
{
    TempConfigHome home;
    reg::SetDword("Software\\Kesmaro\\Tavindo\\Other", "Keep", 5);
    reg::SetDword(kPara, "Speed", 1);
    ASSERT_EQ(reg::DeleteKey(kPara), reg::Status::Ok);
    EXPECT_FALSE(reg::KeyExists(kPara));
    // This parent key was never created by itself; it exists because the section of Other lies
    // below it.
    EXPECT_TRUE(reg::KeyExists("Software\\Kesmaro\\Tavindo"));
    EXPECT_TRUE(reg::GetValue("Software\\Kesmaro\\Tavindo\\Other", "Keep"));
    EXPECT_EQ(reg::DeleteKey(kPara), reg::Status::NotFound);
}

TEST(RegistryStore, WritesLeaveNoTemporaryFilesBehind)
{
    TempConfigHome home;
    for (int i = 0; i < 5; ++i) reg::SetDword(kPara, "Speed", static_cast<std::uint32_t>(i));
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(home.dir() / "Kesmaro")) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST(RegistryStore, PathsThatWouldLeaveTheConfigurationFolderAreRefused)
{
    TempConfigHome home;
    // The first two climb with "..", the third hides a slash inside a name, and the last starts
    // from a root other than Software.
    for (const char* key : {"Software\\..\\Tavindo\\Para", "Software\\Kesmaro\\..\\Para",
                            "Software\\Kes/maro\\Tavindo\\Para", "System\\Kesmaro\\Tavindo\\Para"}) {
        // Starts as true so that the check below proves the failing call cleared it.
        bool created = true;
        EXPECT_EQ(reg::CreateKey(key, &created), reg::Status::Failed) << key;
        EXPECT_FALSE(created) << key;
    }
}

TEST(RegistryStore, AFileThatCannotBeReadIsNotOverwritten)
{
    TempConfigHome home;
    std::filesystem::create_directories(home.SettingsFile());  // a folder where the file belongs
    bool created = false;
    EXPECT_EQ(reg::CreateKey(kPara, &created), reg::Status::Failed);
    EXPECT_EQ(reg::SetDword(kPara, "Speed", 1), reg::Status::Failed);
}

// One settings file and what must be read from it. The name becomes part of the test's name, so it
// may hold only letters and digits.
struct DamagedCase {
    const char* name;
    const char* text;
    const char* path;       // expected DataPath, or "<none>"
    int speed;              // expected Speed, or -1 when absent
    bool damaged;           // not every line can be understood
};

class RegistryDamagedFile : public ::testing::TestWithParam<DamagedCase> {
protected:
    // Runs even when an ASSERT ends the test early, so the switch never stays on for the tests
    // that follow.
    void TearDown() override { reg::KeepBackupOfDamagedFiles(false); }
};

TEST_P(RegistryDamagedFile, ReadsWhatCanBeReadAndIsReplacedOnlyWithItsBytesKeptBeside)
{
    const DamagedCase& c = GetParam();
    TempConfigHome home;
    const std::string text(c.text, std::strlen(c.text));
    home.dir().Write("Kesmaro/Tavindo.reg", text);
    // Used before and after the file is rewritten, so that replacing a damaged file must keep the
    // values that could be read.
    auto expectValues = [&] {
        EXPECT_EQ(QueryString(kPara, "DataPath"), c.path);
        std::optional<reg::Value> speed = reg::GetValue(kPara, "Speed");
        // Only the lowest byte is compared, which is enough because the speeds in the table are
        // below 256.
        EXPECT_EQ(speed ? speed->bytes[0] : -1, c.speed);
    };
    expectValues();

    // A reader that only reads: a damaged file is never rewritten, not even to create the key.
    bool created = false;
    // Creating the key reports Ok even for a damaged file, although nothing is written; the byte
    // comparison below confirms that. Setting a value must report the failure.
    EXPECT_EQ(reg::CreateKey(kPara, &created), reg::Status::Ok);
    EXPECT_EQ(reg::SetDword(kPara, "Volume", 9), c.damaged ? reg::Status::Failed : reg::Status::Ok);
    if (c.damaged) {
        EXPECT_EQ(ReadWholeFile(home.SettingsFile()), text);
    }
    EXPECT_FALSE(reg::TakeBackupMade());

    // The writer that may replace it keeps the old bytes as Tavindo.reg.bak and says where.
    reg::KeepBackupOfDamagedFiles(true);
    ASSERT_EQ(reg::SetDword(kPara, "Volume", 9), reg::Status::Ok);
    const std::filesystem::path backup = home.dir() / "Kesmaro/Tavindo.reg.bak";
    EXPECT_EQ(std::filesystem::exists(backup), c.damaged);
    if (c.damaged) {
        EXPECT_EQ(ReadWholeFile(backup), text);
        EXPECT_EQ(reg::TakeBackupMade(), backup);
    }
    // Taking the path also clears it, so a second call has nothing to report.
    EXPECT_FALSE(reg::TakeBackupMade());
    expectValues();
    EXPECT_EQ(reg::GetValue(kPara, "Volume")->bytes[0], 9);
}

// What can be read is kept: in GarbageLines the bad "dword:zz" is skipped and the later 5 counts,
// and in TruncatedInString the speed survives the unfinished path. In HeaderWithoutBracket the
// values belong to no readable section, so neither is found.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryDamagedFile,
    ::testing::Values(
        DamagedCase{"Clean", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Kesmaro\\Tavindo\\Para]\n"
                             "\"DataPath\"=\"/p\"\n\"Speed\"=dword:00000032\n", "/p", 0x32, false},
        DamagedCase{"CrLfCommentsAndNoHeader", "; written by hand\r\n[HKEY_CURRENT_USER\\Software\\Kesmaro\\Tavindo\\Para]\r\n"
                                       "\"DataPath\"=\"/p\"\r\n\"speed\"=dword:00000007\r\n", "/p", 7, false},
        DamagedCase{"HeaderWithoutBracket", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Kesmaro\\Tavindo\\Para\n"
                                            "\"DataPath\"=\"/p\"\n\"Speed\"=dword:00000032\n", "<none>", -1, true},
        DamagedCase{"TruncatedInString", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Kesmaro\\Tavindo\\Para]\n"
                                          "\"Speed\"=dword:00000010\n\"DataPath\"=\"/ho", "<none>", 0x10, true},
        DamagedCase{"GarbageLines", "REGEDIT4\n#!@ garbage\n[HKEY_CURRENT_USER\\Software\\Kesmaro\\Tavindo\\Para]\n"
                                    "nonsense line\n\"Speed\"=dword:zz\n\"DataPath\"=\"/q\"\n\"Speed\"=dword:5\n"
                                    "\"Bad\"=wrong\n", "/q", 5, true},
        DamagedCase{"BinaryJunk", "\x01\x02\xff\xfe[[]]\"\"\"=\n", "<none>", -1, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RegistryStore, WritesGoThroughASymlinkKeepTheModeAndKeepBytesThatAreNotUtf8)
{
    TempConfigHome home;
    TempDir elsewhere;
    const std::filesystem::path target = elsewhere.Write("real.reg", "REGEDIT4\n");
    // A file made anew would usually get wider permissions, so the 0600 checked below shows that
    // the mode was carried over.
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    std::filesystem::create_directories(home.SettingsFile().parent_path());
    std::filesystem::create_symlink(target, home.SettingsFile());
    // E9 alone is not valid UTF-8. The second string contains the byte 5C, which is also the
    // backslash, so it must be escaped on writing and restored on reading.
    const std::string latin1 = "/home/me/caf\xE9", cp932 = "/mnt/\x95\x5C\x8E\xA6";  // 表示
    ASSERT_EQ(reg::SetString(kPara, "DataPath", latin1), reg::Status::Ok);
    ASSERT_EQ(reg::SetString(kPara, "Other", cp932), reg::Status::Ok);
    // The link itself must survive; replacing it with a plain file would leave the target with its
    // old content.
    EXPECT_TRUE(std::filesystem::is_symlink(home.SettingsFile()));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(QueryString(kPara, "DataPath"), latin1);
    EXPECT_EQ(QueryString(kPara, "Other"), cp932);
    EXPECT_NE(ReadWholeFile(target).find("\"DataPath\"=\"/home/me/caf\xE9\"\n"), std::string::npos);
    // No temporary file is left beside either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(elsewhere.path()), {}), 1);
}

}  // namespace
