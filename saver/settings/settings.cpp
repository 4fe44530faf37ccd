/*
 * Reads and writes the shared settings through the platform's registry functions. The show's
 * readers work on the one fixed key and tell a missing key from a missing value, since each has
 * its own fallback. CProfile builds its key from vendor, program and section, and uses one default
 * for both cases. Numbers are stored as unsigned 32-bit values and cast to signed on reading.
 */
#include "settings.h"

#include "platform/registry.h"

#include <cstring>

namespace reg = platform::registry;

bool ReadStringSetting(std::string_view name, std::string& value)
{
    bool created = false;
    if (reg::CreateKey(kSettingsKey, &created) != reg::Status::Ok) return false;
    reg::ValueType type{};
    char buffer[kSettingTextMax];
    std::uint32_t size = sizeof buffer;
    if (reg::QueryValue(kSettingsKey, name, &type, buffer, &size) != reg::Status::Ok) return false;
    // Only text is taken as a folder; a number stored under a text name reads as absent.
    if (type != reg::ValueType::String) return false;
    // The stored size bounds the search for the terminator, so text stored without one is not read
    // past its end.
    value.assign(buffer, strnlen(buffer, size));
    return true;
}

bool ReadIntSetting(std::string_view name, std::int32_t& dest)
{
    bool created = false;
    if (reg::CreateKey(kSettingsKey, &created) != reg::Status::Ok) return false;
    // A key made by this very call is removed again, so the next integer read also finds it
    // missing and reports false, instead of taking an empty key for a stored one.
    if (created) {
        reg::DeleteKey(kSettingsKey);
        return false;
    }
    if (std::optional<reg::Value> v = reg::GetValue(kSettingsKey, name))
        if (std::optional<std::uint32_t> number = reg::AsDword(*v)) dest = static_cast<std::int32_t>(*number);
    return true;
}

std::int32_t IntervalFromPace(std::int32_t pace)
{
    // Computed in 64 bits: a stored pace of INT32_MIN must not overflow into a negative interval.
    std::int64_t interval = 100 - static_cast<std::int64_t>(pace);
    // Pace 50 gives 50 (5 seconds); 100 and above give 1 (a tenth of a second).
    if (interval <= 0) return 1;
    // The cap, 21474836, still fits 32 bits when multiplied by 100 for milliseconds. A pace of
    // INT32_MIN ends up here.
    return interval > INT32_MAX / 100 ? INT32_MAX / 100 : static_cast<std::int32_t>(interval);
}

void ReadShowSettings(SaverSettings& settings, std::int32_t& exitMask)
{
    std::string path;
    // Read into a local first, so a failed read leaves the caller's DataPath alone.
    if (ReadStringSetting("DataPath", path)) settings.DataPath = path;

    std::int32_t pace = 0;
    // An existing key without SPEED leaves pace at 0, an interval of 100 (10 seconds); a false
    // result sets 50, which gives 5 seconds.
    if (!ReadIntSetting("SPEED", pace)) pace = 50;
    settings.Speed = IntervalFromPace(pace);

    struct IntRead { const char* name; std::int32_t* dest; std::int32_t keyMissingDefault; };
    const IntRead reads[] = {
        {"Sequence1", &settings.Sequence1, 1}, {"Sequence2", &settings.Sequence2, 1},
        {"MvSize", &settings.MvSize, 1},       {"Stop", &exitMask, 7},
        {"Sirent", &settings.Sirent, 0},       {"Repeat", &settings.Repeat, 1},
        {"Panel", &settings.Panel, 1},         {"SubFolders", &settings.SubFolders, 0},
    };
    // The table's default applies only on a false result. With the key present but the value
    // absent or not a number, the field keeps what the caller put there.
    for (const IntRead& r : reads)
        if (!ReadIntSetting(r.name, *r.dest)) *r.dest = r.keyMissingDefault;
}

std::int32_t ReadVolumeSetting()
{
    // The starting 50 serves an absent value, for which the read still returns true; the second 50
    // serves a missing key.
    std::int32_t volume = 50;
    if (!ReadIntSetting("Volume", volume)) volume = 50;
    return volume;
}

std::int32_t ReadIdleMinutesSetting()
{
    // Read without opening the key: the daemon reads whenever the settings folder changes, and
    // must not change it by reading.
    std::int32_t minutes = kDefaultIdleMinutes;
    if (std::optional<reg::Value> v = reg::GetValue(kSettingsKey, "IdleMinutes"))
        if (std::optional<std::uint32_t> number = reg::AsDword(*v)) minutes = static_cast<std::int32_t>(*number);
    // A hand-edited value out of range is held to the nearest end, never taken as "at once".
    if (minutes < kMinIdleMinutes) return kMinIdleMinutes;
    // A stored 0 gives 1 and 500 gives 120. A number above INT32_MAX turns negative in the cast
    // and so gives 1.
    return minutes > kMaxIdleMinutes ? kMaxIdleMinutes : minutes;
}

CProfile::CProfile(std::string_view vendor, std::string_view program)
    : m_vendor(vendor), m_program(program)
{
}

std::string CProfile::KeyFor(std::string_view section) const
{
    // With the default vendor and program, section "Para" gives exactly kSettingsKey.
    return "Software\\" + m_vendor + "\\" + m_program + "\\" + std::string(section);
}

int CProfile::GetProfileInt(std::string_view section, std::string_view entry, int defaultValue) const
{
    std::optional<reg::Value> v = reg::GetValue(KeyFor(section), entry);
    std::optional<std::uint32_t> number = v ? reg::AsDword(*v) : std::nullopt;
    return number ? static_cast<int>(*number) : defaultValue;
}

std::string CProfile::GetProfileString(std::string_view section, std::string_view entry,
                                       std::string_view defaultValue) const
{
    std::optional<reg::Value> v = reg::GetValue(KeyFor(section), entry);
    // A number stored under this name counts as absent; it is not converted to text.
    if (!v || v->type != reg::ValueType::String) return std::string(defaultValue);
    const char* text = reinterpret_cast<const char*>(v->bytes.data());
    return std::string(text, strnlen(text, v->bytes.size()));
}

bool CProfile::WriteProfileInt(std::string_view section, std::string_view entry, int value) const
{
    // A negative value survives the round trip: -1 is stored as 4294967295 and GetProfileInt casts
    // it back to -1.
    return reg::SetDword(KeyFor(section), entry, static_cast<std::uint32_t>(value)) == reg::Status::Ok;
}

bool CProfile::WriteProfileString(std::string_view section, std::string_view entry,
                                  std::string_view value) const
{
    return reg::SetString(KeyFor(section), entry, value) == reg::Status::Ok;
}
