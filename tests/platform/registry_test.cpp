#include "platform/registry.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace reg = platform::registry;
using testing_support::ReadWholeFile;
using testing_support::TempConfigHome;

namespace {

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
    const std::string tricky = "/home/me/写真 \"a\\b\"\nsecond line";
    ASSERT_EQ(reg::SetString(kPara, "DataPath", tricky), reg::Status::Ok);
    ASSERT_EQ(reg::SetDword(kPara, "Speed", 0x32), reg::Status::Ok);
    std::string text = ReadWholeFile(home.SettingsFile());
    EXPECT_NE(text.find("\"Speed\"=dword:00000032\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"DataPath\"=\"/home/me/写真 \\\"a\\\\b\\\"\nsecond line\"\n"), std::string::npos) << text;

    EXPECT_EQ(QueryString(kPara, "DataPath"), tricky);
    reg::ValueType type{};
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
    size = 4;
    EXPECT_EQ(reg::QueryValue(kPara, "DataPath", nullptr, small, &size), reg::Status::MoreData);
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
    for (const char* key : {"Software\\..\\Tavindo\\Para", "Software\\Kesmaro\\..\\Para",
                            "Software\\Kes/maro\\Tavindo\\Para", "System\\Kesmaro\\Tavindo\\Para"}) {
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

struct DamagedCase {
    const char* name;
    const char* text;
    const char* path;       // expected DataPath, or "<none>"
    int speed;              // expected Speed, or -1 when absent
};

class RegistryDamagedFile : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(RegistryDamagedFile, ReadsWhatCanBeReadAndKeepsItOnTheNextWrite)
{
    const DamagedCase& c = GetParam();
    TempConfigHome home;
    home.dir().Write("Kesmaro/Tavindo.reg", c.text);
    EXPECT_EQ(QueryString(kPara, "DataPath"), c.path);
    std::optional<reg::Value> speed = reg::GetValue(kPara, "Speed");
    EXPECT_EQ(speed ? speed->bytes[0] : -1, c.speed);

    // A later write keeps every value that could be read.
    ASSERT_EQ(reg::SetDword(kPara, "Volume", 9), reg::Status::Ok);
    EXPECT_EQ(QueryString(kPara, "DataPath"), c.path);
    speed = reg::GetValue(kPara, "Speed");
    EXPECT_EQ(speed ? speed->bytes[0] : -1, c.speed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryDamagedFile,
    ::testing::Values(
        DamagedCase{"Clean", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Kesmaro\\Tavindo\\Para]\n"
                             "\"DataPath\"=\"/p\"\n\"Speed\"=dword:00000032\n", "/p", 0x32},
        DamagedCase{"CrLfAndNoHeader", "[HKEY_CURRENT_USER\\Software\\Kesmaro\\Tavindo\\Para]\r\n"
                                       "\"DataPath\"=\"/p\"\r\n\"speed\"=dword:00000007\r\n", "/p", 7},
        DamagedCase{"TruncatedInString", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Kesmaro\\Tavindo\\Para]\n"
                                          "\"Speed\"=dword:00000010\n\"DataPath\"=\"/ho", "<none>", 0x10},
        DamagedCase{"GarbageLines", "REGEDIT4\n#!@ garbage\n[HKEY_CURRENT_USER\\Software\\Kesmaro\\Tavindo\\Para]\n"
                                    "nonsense line\n\"Speed\"=dword:zz\n\"DataPath\"=\"/q\"\n\"Speed\"=dword:5\n"
                                    "\"Bad\"=wrong\n", "/q", 5},
        DamagedCase{"BinaryJunk", "\x01\x02\xff\xfe[[]]\"\"\"=\n", "<none>", -1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
