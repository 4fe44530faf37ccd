#pragma once
// The settings both programs share, kept under HKEY_CURRENT_USER\Software\Kesmaro\Tavindo\Para.
// Tavindo writes all ten values; Glimmora reads them once per start and never writes one
// (its first read may create the key empty).

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::string_view kSettingsKey = "Software\\Kesmaro\\Tavindo\\Para";
inline constexpr std::string_view kRegistryVendor = "Kesmaro";
inline constexpr std::string_view kProgramName = "Tavindo";
inline constexpr std::string_view kSettingsSection = "Para";

// Text settings are read into a buffer of this size, terminator included; a longer value reads
// as absent.
inline constexpr std::size_t kSettingTextMax = PATH_MAX;

// Glimmora's settings of one show. `Speed` holds the slide interval in units of 100 ms.
struct SaverSettings {
    std::string DataPath;
    std::int32_t Speed = 0;
    std::int32_t Sequence1 = 0;
    std::int32_t Sequence2 = 0;
    std::int32_t MvSize = 0;
    std::int32_t Sirent = 0;
    std::int32_t Repeat = 0;
    std::int32_t Panel = 0;
    // 0 (absent too): the folder alone; 1: the whole tree below it.
    std::int32_t SubFolders = 0;
};

// Opens (and if need be creates) the key and reads a text value. TRUE when the value was read.
bool ReadStringSetting(std::string_view name, std::string& value);

// Reads a 32-bit value into `dest`. Returns false only when the key did not exist (it is created
// and removed again, its parents stay) or cannot be opened. An absent or mistyped value leaves
// `dest` as it was and still returns true.
bool ReadIntSetting(std::string_view name, std::int32_t& dest);

// Glimmora's reading order and defaults. `exitMask` holds the "Stop" bits.
void ReadShowSettings(SaverSettings& settings, std::int32_t& exitMask);

// "Volume" for the music, read only by the full-screen show: 50 when absent.
std::int32_t ReadVolumeSetting();

// "IdleMinutes", the daemon's wait before the show: 10 when absent, held to 1..120. Reading it
// neither creates nor changes anything.
inline constexpr std::int32_t kDefaultIdleMinutes = 10;
inline constexpr std::int32_t kMinIdleMinutes = 1;
inline constexpr std::int32_t kMaxIdleMinutes = 120;
std::int32_t ReadIdleMinutesSetting();

// The slide interval for a stored pace: 100 - pace, at least 1, in units of 100 ms.
std::int32_t IntervalFromPace(std::int32_t pace);

// The profile functions Tavindo uses, under Software\<vendor>\<program>\<section>.
class CProfile {
public:
    CProfile(std::string_view vendor = kRegistryVendor, std::string_view program = kProgramName);

    int GetProfileInt(std::string_view section, std::string_view entry, int defaultValue) const;
    std::string GetProfileString(std::string_view section, std::string_view entry,
                                 std::string_view defaultValue) const;
    bool WriteProfileInt(std::string_view section, std::string_view entry, int value) const;
    bool WriteProfileString(std::string_view section, std::string_view entry, std::string_view value) const;

private:
    std::string KeyFor(std::string_view section) const;
    std::string m_vendor;
    std::string m_program;
};
