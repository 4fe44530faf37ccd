// The Win32 side of the registry adapter: the current user's real registry through the wide API.
// Strings are REG_SZ (UTF-8 here, UTF-16 there), numbers REG_DWORD, as Windows programs store them.
#include "platform/registry.h"
#include "wide.h"

#include "platform/win32/windows_api.h"

#include <cstring>

namespace platform::registry {

namespace {

Status FromError(LONG error)
{
    switch (error) {
    case ERROR_SUCCESS:
        return Status::Ok;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return Status::NotFound;
    case ERROR_MORE_DATA:
        return Status::MoreData;
    default:
        return Status::Failed;
    }
}

// An open key, closed when it goes out of scope.
class Key {
public:
    ~Key()
    {
        if (m_key) ::RegCloseKey(m_key);
    }
    HKEY* Out() { return &m_key; }
    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

LONG Create(std::string_view keyPath, Key& key, DWORD* disposition = nullptr)
{
    return ::RegCreateKeyExW(HKEY_CURRENT_USER, win32::Wide(keyPath).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_READ | KEY_WRITE, nullptr, key.Out(), disposition);
}

LONG OpenForReading(std::string_view keyPath, Key& key)
{
    return ::RegOpenKeyExW(HKEY_CURRENT_USER, win32::Wide(keyPath).c_str(), 0, KEY_READ, key.Out());
}

Status SetValue(std::string_view keyPath, std::string_view name, DWORD type, const void* data, DWORD size)
{
    Key key;
    LONG error = Create(keyPath, key);
    if (error == ERROR_SUCCESS)
        error = ::RegSetValueExW(key.Get(), win32::Wide(name).c_str(), 0, type, static_cast<const BYTE*>(data), size);
    return FromError(error) == Status::Ok ? Status::Ok : Status::Failed;
}

}  // namespace

std::filesystem::path FileForKey(std::string_view) { return {}; }

Status CreateKey(std::string_view keyPath, bool* created)
{
    if (created) *created = false;
    Key key;
    DWORD disposition = 0;
    if (Create(keyPath, key, &disposition) != ERROR_SUCCESS) return Status::Failed;
    if (created) *created = disposition == REG_CREATED_NEW_KEY;
    return Status::Ok;
}

bool KeyExists(std::string_view keyPath)
{
    Key key;
    return OpenForReading(keyPath, key) == ERROR_SUCCESS;
}

std::optional<Value> GetValue(std::string_view keyPath, std::string_view name)
{
    Key key;
    if (OpenForReading(keyPath, key) != ERROR_SUCCESS) return std::nullopt;
    const std::wstring wideName = win32::Wide(name);
    DWORD type = 0, size = 0;
    std::vector<std::uint8_t> raw;
    LONG error;
    // The value may grow between the two calls; ask again until it fits.
    do {
        error = ::RegQueryValueExW(key.Get(), wideName.c_str(), nullptr, &type, nullptr, &size);
        if (error != ERROR_SUCCESS) return std::nullopt;
        raw.resize(size);
        error = ::RegQueryValueExW(key.Get(), wideName.c_str(), nullptr, &type, raw.data(), &size);
    } while (error == ERROR_MORE_DATA);
    if (error != ERROR_SUCCESS) return std::nullopt;
    raw.resize(size);
    Value value;
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        // The stored text up to its first NUL (a value written without one ends with the data).
        std::wstring text(raw.size() / sizeof(wchar_t), L'\0');
        std::memcpy(text.data(), raw.data(), text.size() * sizeof(wchar_t));
        text.resize(std::wcslen(text.c_str()));
        const std::string utf8 = win32::Utf8(text);
        value.type = ValueType::String;
        value.bytes.assign(utf8.begin(), utf8.end());
        value.bytes.push_back(0);
    } else {
        value.type = type == REG_DWORD ? ValueType::Dword : ValueType::Binary;
        value.bytes = std::move(raw);
    }
    return value;
}

Status QueryValue(std::string_view keyPath, std::string_view name, ValueType* type, void* buffer,
                  std::uint32_t* size)
{
    if (!KeyExists(keyPath)) return Status::NotFound;
    std::optional<Value> value = GetValue(keyPath, name);
    if (!value) return Status::NotFound;
    if (type) *type = value->type;
    const auto needed = static_cast<std::uint32_t>(value->bytes.size());
    if (!size) return Status::Ok;
    const std::uint32_t room = *size;
    *size = needed;
    if (!buffer) return Status::Ok;
    if (needed > room) return Status::MoreData;
    if (needed) std::memcpy(buffer, value->bytes.data(), needed);
    return Status::Ok;
}

Status SetString(std::string_view keyPath, std::string_view name, std::string_view text)
{
    const std::wstring wide = win32::Wide(text);
    return SetValue(keyPath, name, REG_SZ, wide.c_str(), static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
}

Status SetDword(std::string_view keyPath, std::string_view name, std::uint32_t value)
{
    const DWORD number = value;
    return SetValue(keyPath, name, REG_DWORD, &number, sizeof number);
}

Status DeleteKey(std::string_view keyPath)
{
    return FromError(::RegDeleteKeyW(HKEY_CURRENT_USER, win32::Wide(keyPath).c_str()));
}

// The registry has no file to damage or back up.
void KeepBackupOfDamagedFiles(bool) {}
std::optional<std::filesystem::path> TakeBackupMade() { return std::nullopt; }

}  // namespace platform::registry
