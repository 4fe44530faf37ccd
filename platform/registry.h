#pragma once
// The current user's registry, kept as text files under the XDG configuration folder.
//
// Key paths are written as on Windows, below HKEY_CURRENT_USER: "Software\Vendor\Program\Section".
// "Software\Vendor" is the folder ${XDG_CONFIG_HOME:-$HOME/.config}/Vendor, "Software\Vendor\Program"
// is the file Vendor/Program.reg in it, and every deeper key is a section of that file. A key exists
// when its folder, file or section exists. Value names compare without regard to ASCII case.
//
// Every operation reads the file afresh and every change replaces it atomically and durably
// (temporary file in the same folder, synced, renamed, the folder synced), so two programs sharing
// the file always see whole states. A symlinked file is written through to its target, and the
// target keeps its mode. Strings are kept as bytes: a value that is not UTF-8 is written back as
// it was read.
//
// A file that cannot be understood whole (a broken section header, junk, a damaged value) reads
// as far as it can and is never rewritten from the lines understood: changes to it fail, and a
// key it lacks reads as newly created without being written. Only a program that has asked to
// keep such files (KeepBackupOfDamagedFiles) replaces one, after saving its bytes as <file>.bak.
// Not thread-safe between concurrent writers; each program here has one writer thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry {

enum class ValueType : std::uint32_t { String = 1, Binary = 3, Dword = 4 };

struct Value {
    ValueType type = ValueType::String;
    // String values: their UTF-8 text with a terminating NUL, as the registry hands them out.
    // Dword values: four bytes, little-endian.
    std::vector<std::uint8_t> bytes;
};

enum class Status {
    Ok,
    NotFound,        // the key or the value does not exist
    MoreData,        // the value is longer than the caller's buffer; nothing was copied
    Failed,          // the store could not be read or written
};

// The file that holds a key of three or more levels; empty when the path has fewer levels or the
// configuration folder cannot be determined.
std::filesystem::path FileForKey(std::string_view keyPath);

// Opens the key, creating it and any missing parents. `created` tells whether it was new.
Status CreateKey(std::string_view keyPath, bool* created);

bool KeyExists(std::string_view keyPath);

// Copies the value's bytes into [buffer, buffer + *size) when they fit and sets *size to their length.
// When they do not fit, returns MoreData, copies nothing and sets *size to the length needed.
Status QueryValue(std::string_view keyPath, std::string_view name, ValueType* type, void* buffer,
                  std::uint32_t* size);

std::optional<Value> GetValue(std::string_view keyPath, std::string_view name);

// A number as the registry holds it (four bytes, little-endian), and the number a value holds
// when it is a well-formed DWORD.
Value DwordValue(std::uint32_t number);
std::optional<std::uint32_t> AsDword(const Value& value);

// Set a value, creating the key and its parents as needed.
Status SetString(std::string_view keyPath, std::string_view name, std::string_view text);
Status SetDword(std::string_view keyPath, std::string_view name, std::uint32_t value);

// Removes the key's own section (keys of three levels: nothing, their file holds other keys).
Status DeleteKey(std::string_view keyPath);

// The file format, exposed for tests: parse a registry export text and write one back.
struct Section {
    std::string name;   // full key name, "HKEY_CURRENT_USER\Software\..."
    std::vector<std::pair<std::string, Value>> values;
};
// `whole` tells whether every line was understood.
std::vector<Section> ParseRegText(std::string_view text, bool* whole = nullptr);

// Whether this program may replace a damaged file, keeping its bytes beside it as <file>.bak.
void KeepBackupOfDamagedFiles(bool keep);
// The backup made since the last call, if any (to tell the user).
std::optional<std::filesystem::path> TakeBackupMade();
std::string FormatRegText(const std::vector<Section>& sections);

}  // namespace platform::registry
