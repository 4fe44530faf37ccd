/*
 * Checks how the saver's settings are read from and written to a registry-style text file, down to
 * the side effects of reading. Tests that touch the store first create a temporary config home,
 * then fill it through the registry calls or by writing the file itself, and compare both the
 * returned values and what is left on disk. The single-value readers come first, then the combined
 * show read, the volume and idle-time readers, the profile class that shares the same key, and
 * finally damaged files.
 */
#include "saver/settings/settings.h"
#include "platform/registry.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <iterator>

using testing_support::ReadWholeFile;
using testing_support::TempConfigHome;
namespace reg = platform::registry;

namespace {

// Compared byte for byte, so the blank line after the header and the final newline count too.
const std::string kEmptyKeyFile = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Kesmaro\\Tavindo\\Para]\n";

TEST(SettingsReaders, TheFirstTextReadCreatesTheKeyEmpty)
{
    TempConfigHome home;
    std::string path = "unchanged";
    EXPECT_FALSE(ReadStringSetting("DataPath", path));
    EXPECT_EQ(path, "unchanged");
    EXPECT_EQ(ReadWholeFile(home.SettingsFile()), kEmptyKeyFile);
}

// Unlike the text reader, this one leaves no key behind. The settings file itself remains, because
// creating the key also created its parents.
TEST(SettingsReaders, TheIntegerReaderRemovesAKeyItHadToCreate)
{
    TempConfigHome home;
    std::int32_t value = 123;
    EXPECT_FALSE(ReadIntSetting("Speed", value));
    EXPECT_EQ(value, 123);
    EXPECT_FALSE(reg::KeyExists(kSettingsKey));
    EXPECT_TRUE(std::filesystem::exists(home.SettingsFile())) << "parents created with it stay";
}

TEST(SettingsReaders, IntegerReadsFindNamesInAnyCaseAndLeaveAbsentOrMistypedValuesAlone)
{
    TempConfigHome home;
    reg::SetDword(kSettingsKey, "Speed", 77);
    reg::SetString(kSettingsKey, "Panel", "1");
    std::int32_t v = -5;
    EXPECT_TRUE(ReadIntSetting("SPEED", v));
    EXPECT_EQ(v, 77);
    v = -5;
    // True means only that the key was there. An absent or mistyped value also returns true, so a
    // caller must set its default beforehand and can't use the result to tell whether a value was
    // found.
    EXPECT_TRUE(ReadIntSetting("Repeat", v));
    EXPECT_EQ(v, -5);
    EXPECT_TRUE(ReadIntSetting("Panel", v));
    EXPECT_EQ(v, -5);
}

TEST(SettingsReaders, ATooLongOrMistypedFolderReadsAsAbsent)
{
    TempConfigHome home;
    std::string path = "unchanged";
    // The limit is exclusive: a text of kSettingTextMax bytes is refused whole, not cut, and one
    // byte less is the longest that reads.
    reg::SetString(kSettingsKey, "DataPath", std::string(kSettingTextMax, 'a'));
    EXPECT_FALSE(ReadStringSetting("DataPath", path));
    reg::SetString(kSettingsKey, "DataPath", std::string(kSettingTextMax - 1, 'a'));
    EXPECT_TRUE(ReadStringSetting("DataPath", path));
    EXPECT_EQ(path.size(), kSettingTextMax - 1);
    // The number replaces the text under the same name. Here a wrong type returns false, where the
    // integer reader returns true.
    reg::SetDword(kSettingsKey, "DataPath", 0x2F);
    path = "unchanged";
    EXPECT_FALSE(ReadStringSetting("DataPath", path));
    EXPECT_EQ(path, "unchanged");
}

TEST(SettingsReaders, PaceBecomesAnIntervalOfAtLeastOneStep)
{
    struct Case { std::int32_t pace; std::int32_t interval; };
    // The interval is 100 minus the pace, held to at least 1: 99 gives 1, 250 would give -150 and
    // becomes 1, -20 gives 120. For INT32_MIN the subtraction would overflow 32 bits, so the
    // result is capped at 21474836, which still fits an int32 when multiplied by 100.
    const Case cases[] = {{0, 100}, {50, 50}, {99, 1}, {100, 1}, {250, 1}, {-20, 120},
                          {INT32_MIN, INT32_MAX / 100}, {INT32_MAX, 1}};
    for (const Case& c : cases) EXPECT_EQ(IntervalFromPace(c.pace), c.interval) << c.pace;
}

struct ShowCase {
    const char* name;
    const char* file;   // settings file content, or nullptr for none
    // Speed here is the interval worked out from the stored pace, not the pace itself: a stored
    // 0x64 (100) is expected as 1, and 0x32 (50) as 50.
    SaverSettings expected;
    std::int32_t exitMask;
};

class ShowSettings : public ::testing::TestWithParam<ShowCase> {};

TEST_P(ShowSettings, ReadInOrderWithTheirDefaults)
{
    const ShowCase& c = GetParam();
    TempConfigHome home;
    if (c.file) home.dir().Write("Kesmaro/Tavindo.reg", c.file);
    SaverSettings s;
    // A starting value that must survive when "Stop" is absent; a stored 0 must still replace it.
    std::int32_t mask = 7;
    ReadShowSettings(s, mask);
    EXPECT_EQ(s.DataPath, c.expected.DataPath);
    EXPECT_EQ(s.Speed, c.expected.Speed);
    EXPECT_EQ(s.Sequence1, c.expected.Sequence1);
    EXPECT_EQ(s.Sequence2, c.expected.Sequence2);
    EXPECT_EQ(s.MvSize, c.expected.MvSize);
    EXPECT_EQ(s.Sirent, c.expected.Sirent);
    EXPECT_EQ(s.Repeat, c.expected.Repeat);
    EXPECT_EQ(s.Panel, c.expected.Panel);
    EXPECT_EQ(mask, c.exitMask);
    EXPECT_TRUE(reg::KeyExists(kSettingsKey));
}

// A macro rather than a constant, so that the compiler joins it with the value lines that follow
// it. It has no blank line after the header, so that form must parse as well.
#define KEY "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Kesmaro\\Tavindo\\Para]\n"
// The case names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShowSettings,
    ::testing::Values(
        // The text read creates the key, so the integer reads find it and every value is absent.
        ShowCase{"NoKeyYet", nullptr, {"", 100, 0, 0, 0, 0, 0, 0}, 7},
        ShowCase{"FolderButNoSpeed", KEY "\"DataPath\"=\"/pics\"\n", {"/pics", 100, 0, 0, 0, 0, 0, 0}, 7},
        ShowCase{"AllValues", KEY "\"DataPath\"=\"/p\"\n\"Speed\"=dword:00000064\n\"Sequence1\"=dword:00000002\n"
                              "\"Sequence2\"=dword:00000003\n\"MvSize\"=dword:00000002\n\"Stop\"=dword:00000005\n"
                              "\"Sirent\"=dword:00000001\n\"Repeat\"=dword:00000000\n\"Panel\"=dword:00000002\n",
                 {"/p", 1, 2, 3, 2, 1, 0, 2}, 5},
        ShowCase{"OtherCaseAndMistyped", KEY "\"speed\"=dword:00000032\n\"STOP\"=dword:00000000\n\"Panel\"=\"1\"\n",
                 {"", 50, 0, 0, 0, 0, 0, 0}, 0}),
    [](const auto& info) { return std::string(info.param.name); });
#undef KEY

TEST(SettingsReaders, VolumeIsFiftyUnlessStored)
{
    TempConfigHome home;
    EXPECT_EQ(ReadVolumeSetting(), 50);
    EXPECT_FALSE(reg::KeyExists(kSettingsKey));
    // Reaches the default the second way: the key now exists but holds no volume.
    reg::CreateKey(kSettingsKey, nullptr);
    EXPECT_EQ(ReadVolumeSetting(), 50);
    reg::SetDword(kSettingsKey, "Volume", 100);
    EXPECT_EQ(ReadVolumeSetting(), 100);
}

TEST(SettingsReaders, IdleMinutesAreTenUnlessStoredAndHeldToOneToHundredTwenty)
{
    TempConfigHome home;
    EXPECT_EQ(ReadIdleMinutesSetting(), 10);
    // Stricter than for the integer reader, which leaves a file behind: here not even that may
    // appear.
    EXPECT_FALSE(std::filesystem::exists(home.SettingsFile())) << "reading creates nothing";
    reg::CreateKey(kSettingsKey, nullptr);
    reg::SetString(kSettingsKey, "IdleMinutes", "5");
    EXPECT_EQ(ReadIdleMinutesSetting(), 10) << "text is not a number of minutes";
    // The stored number is unsigned but is judged as signed: 0xFFFFFFFF counts as -1 and rises to
    // 1, while 0x7FFFFFFF is a large positive number and falls to 120.
    const std::pair<std::uint32_t, int> cases[] = {
        {1, 1}, {5, 5}, {120, 120}, {0, 1}, {121, 120}, {0xFFFFFFFF, 1}, {0x7FFFFFFF, 120},
    };
    for (auto [stored, minutes] : cases) {
        reg::SetDword(kSettingsKey, "IdleMinutes", stored);
        EXPECT_EQ(ReadIdleMinutesSetting(), minutes) << stored;
    }
}

TEST(ProfileFunctions, DefaultsForAbsentOrMistypedValuesAndWritesThatReadBack)
{
    TempConfigHome home;
    CProfile profile;
    EXPECT_EQ(profile.GetProfileInt("Para", "Speed", 50), 50);
    EXPECT_EQ(profile.GetProfileString("Para", "DataPath", "/cwd"), "/cwd");
    EXPECT_FALSE(std::filesystem::exists(home.SettingsFile())) << "reading creates nothing";

    EXPECT_TRUE(profile.WriteProfileInt("Para", "Speed", 30));
    EXPECT_TRUE(profile.WriteProfileString("Para", "DataPath", "/写真"));
    EXPECT_EQ(profile.GetProfileInt("Para", "SPEED", 50), 30);
    EXPECT_EQ(profile.GetProfileString("Para", "datapath", "/cwd"), "/写真");
    // A wrong type gives the caller's default in both directions: text read as a number, then a
    // number read as text.
    EXPECT_EQ(profile.GetProfileInt("Para", "DataPath", 9), 9);
    EXPECT_EQ(profile.GetProfileString("Para", "Speed", "d"), "d");

    // Glimmora reads what Tavindo wrote.
    std::int32_t pace = 0;
    EXPECT_TRUE(ReadIntSetting("Speed", pace));
    EXPECT_EQ(pace, 30);
}

// Everything Glimmora reads at a start, over files a person or a crash has damaged: each one is
// read as far as it can be and left byte for byte as it was.
TEST(SettingsReaders, GlimmoraNeverRewritesAFileItCannotReadWhole)
{
    struct Case { const char* name; std::string text; std::string path; std::int32_t interval; };
    const std::string head = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Kesmaro\\Tavindo\\Para";
    // Pace 0x5a is 90, so interval 10 proves that Speed was read. The unclosed header yields no
    // key, and the interval is 50, not the 100 of a key without Speed. The junk needs its explicit
    // length of 12 because it starts with a zero byte.
    const Case cases[] = {
        {"header without ]", head + "\n\"DataPath\"=\"/p\"\n\"Speed\"=dword:0000005a\n", "", 50},
        {"binary junk", std::string("\x00\x01\xff\xfe[[\x80]]\"=\n", 12) + head + "]\n\"Speed\"=dword:0000005a\n", "", 10},
        {"truncated value", head + "]\n\"Speed\"=dword:0000005a\n\"DataPath\"=\"/pictu", "", 10},
        {"junk after a good value", head + "]\n\"DataPath\"=\"/p\"\n\"Speed\"=dword:0000005a\n\x01\x02\n", "/p", 10},
    };
    for (const Case& c : cases) {
        TempConfigHome home;
        home.dir().Write("Kesmaro/Tavindo.reg", c.text);
        SaverSettings settings;
        std::int32_t exitMask = 7;
        ReadShowSettings(settings, exitMask);
        // The result doesn't matter; the call is made because reading an integer can create and
        // remove a key, which must not touch the file here.
        ReadVolumeSetting();
        EXPECT_EQ(settings.DataPath, c.path) << c.name;
        EXPECT_EQ(settings.Speed, c.interval) << c.name;
        EXPECT_EQ(ReadWholeFile(home.SettingsFile()), c.text) << c.name;
        // One entry means that no temporary or backup file was left beside the settings.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.dir() / "Kesmaro"), {}), 1) << c.name;
    }
}

}  // namespace
