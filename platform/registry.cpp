/*
 * Keeps a Windows-style registry in REGEDIT4 text files below the user's configuration folder.
 * Locate turns a key path into a folder, a file and a section; ReadFile and ParseRegText bring the
 * whole file into memory, a change is made there, and WriteFile puts the whole file back by a
 * rename. Nothing is cached between calls, so each lookup reads the disk again. Writers have to
 * pass the read result through MayReplace before WriteFile, because a file that was only partly
 * understood must not be overwritten without a backup.
 */
#include "registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace platform::registry {
namespace {

// Key paths come without the root and start at Software; Locate puts it in front for the section
// names in the file.
constexpr std::string_view kRoot = "HKEY_CURRENT_USER";

// Folds ASCII letters only and compares other bytes exactly, so the result does not depend on the
// locale.
bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

std::vector<std::string> SplitKey(std::string_view keyPath)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= keyPath.size()) {
        std::size_t end = keyPath.find('\\', start);
        if (end == std::string_view::npos) end = keyPath.size();
        if (end > start) parts.emplace_back(keyPath.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// A variable that is unset or not an absolute path is passed over for the next source. An empty
// result means there is no place to keep keys, and Locate then refuses every key.
std::filesystem::path ConfigHome()
{
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return xdg;
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return std::filesystem::path(home) / ".config";
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        return std::filesystem::path(pw->pw_dir) / ".config";
    return {};
}

// A path component that could leave the configuration folder is no key we keep.
bool SafeComponent(const std::string& part)
{
    // ".." would climb out of the folder, and appending a part that starts with a slash would
    // replace the folder path altogether.
    return !part.empty() && part != "." && part != ".." && part.find('/') == std::string::npos;
}

// Callers tell the level of a key by which members are empty.
struct KeyLocation {
    std::filesystem::path folder;
    std::filesystem::path file;      // empty for two-level keys
    std::string section;             // empty for keys of fewer than four levels
};

// Software\Acme\Show\Main becomes the folder <config>/Acme, the file Acme/Show.reg and the section
// [HKEY_CURRENT_USER\Software\Acme\Show\Main]. Without Main the key is the file itself, without
// Show the folder.
std::optional<KeyLocation> Locate(std::string_view keyPath)
{
    std::vector<std::string> parts = SplitKey(keyPath);
    if (parts.size() < 2 || !EqualNoCase(parts[0], "Software")) return std::nullopt;
    // Only the second and third parts become names on the disk; deeper ones go into the section
    // text alone and need no such check.
    if (!SafeComponent(parts[1]) || (parts.size() >= 3 && !SafeComponent(parts[2])))
        return std::nullopt;
    std::filesystem::path home = ConfigHome();
    if (home.empty()) return std::nullopt;
    KeyLocation loc;
    loc.folder = home / parts[1];
    if (parts.size() >= 3) loc.file = loc.folder / (parts[2] + ".reg");
    if (parts.size() >= 4) {
        loc.section = std::string(kRoot);
        for (const std::string& p : parts) loc.section += "\\" + p;
    }
    return loc;
}

// Damaged: the file was read, but not all of it could be understood; `sections` holds what could.
enum class ReadResult { Ok, Damaged, Missing, Failed };

// While this is false, a damaged file is never replaced.
bool g_backupDamaged = false;
// Path of the latest backup, held until TakeBackupMade collects it.
std::optional<std::filesystem::path> g_backupMade;

// `raw` receives the bytes exactly as read, for a backup, and is filled only for Ok and Damaged.
// An empty file is Ok with no sections.
ReadResult ReadFile(const std::filesystem::path& file, std::vector<Section>& sections, std::string* raw = nullptr)
{
    sections.clear();
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::error_code ec;
        // Writers create a file that is Missing but give up on Failed, so a file that is there and
        // cannot be opened is not taken for a new one.
        return std::filesystem::exists(file, ec) ? ReadResult::Failed : ReadResult::Missing;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return ReadResult::Failed;
    bool whole = true;
    sections = ParseRegText(text.str(), &whole);
    if (raw) *raw = text.str();
    return whole ? ReadResult::Ok : ReadResult::Damaged;
}

bool Readable(ReadResult result) { return result == ReadResult::Ok || result == ReadResult::Damaged; }

bool WriteAll(int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        // write may take only part of the data, so each turn goes on from what is done; an
        // interrupted call is simply repeated.
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The file a write must replace: the target of a symlink (followed to its end), else the path.
std::filesystem::path WriteTarget(const std::filesystem::path& file)
{
    std::error_code ec;
    if (!std::filesystem::is_symlink(file, ec)) return file;
    // A rename onto the link's own path would put a plain file in the link's place, so the target
    // has to be found first.
    std::filesystem::path target = std::filesystem::weakly_canonical(file, ec);
    return ec ? file : target;
}

// The new name is an entry in the folder, which the fsync of the file itself does not cover.
bool SyncFolder(const std::filesystem::path& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Replaces the file in one step, so that a reader sees either the old or the new content, and a
// crash right after leaves the new one on the disk: a temporary file in the same folder, synced,
// renamed over it, and the folder synced. A symlink stays one: its target is replaced. The mode
// stays the file's own (a new file gets 0644).
bool WriteBytes(const std::filesystem::path& path, const std::string& data)
{
    const std::filesystem::path file = WriteTarget(path);
    struct stat old {};
    // The mask drops the file type bits that st_mode also holds and keeps the permissions.
    const mode_t mode = ::stat(file.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    // For Acme/Show.reg the template is Acme/.Show.reg.XXXXXX. It has to be in the same folder
    // because rename cannot cross file systems.
    std::string tmpl = file.parent_path().string();
    tmpl += "/.";
    tmpl += file.filename().string();
    tmpl += ".XXXXXX";
    // mkstemp writes the chosen name over the X characters, so it needs a writable buffer with a
    // terminating zero.
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    // mkstemp creates the file for its owner only, hence the fchmod. The data must be synced
    // before the rename, or a crash could leave the new name on incomplete content.
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, data) && ::fsync(fd) == 0;
    // close stands first so that it runs even when an earlier step failed.
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(name.data(), file.c_str()) == 0) {
        // The replacement has already happened here, so the result of the sync does not change the
        // answer.
        SyncFolder(file.parent_path());
        return true;
    }
    ::unlink(name.data());
    return false;
}

bool WriteFile(const std::filesystem::path& file, const std::vector<Section>& sections)
{
    return WriteBytes(file, FormatRegText(sections));
}

// May a file read with this result be replaced? Whole files and new ones, yes. A damaged one
// only by a program that keeps the old one beside it: its bytes go to <file>.bak first.
bool MayReplace(ReadResult read, const std::filesystem::path& file, const std::string& raw)
{
    // Call this only when a write is about to follow, since it may itself write the backup.
    if (read != ReadResult::Damaged) return true;
    if (!g_backupDamaged) return false;
    std::filesystem::path backup = WriteTarget(file);
    backup += ".bak";
    // The backup has to be complete before the caller replaces the original; if it fails, the
    // original stays as it is.
    if (!WriteBytes(backup, raw)) return false;
    g_backupMade = backup;
    return true;
}

bool EnsureFolder(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // create_directories also returns false for a folder that was already there, so the answer
    // comes from a separate look.
    return std::filesystem::is_directory(folder, ec);
}

// The pointer leads into the vector and is void once a section is added or erased.
Section* FindSection(std::vector<Section>& sections, std::string_view name)
{
    for (Section& s : sections)
        if (EqualNoCase(s.name, name)) return &s;
    return nullptr;
}

// The empty name stands for the key's default value, written as @ in the file.
const Value* FindValue(const Section& section, std::string_view name)
{
    for (const auto& [n, v] : section.values)
        if (EqualNoCase(n, name)) return &v;
    return nullptr;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted text starting at text[pos] == '"'. Strings may run over line ends (a folder name
// may hold one). Returns false on an unterminated string.
bool ReadQuoted(std::string_view text, std::size_t& pos, std::string& out)
{
    out.clear();
    ++pos;
    while (pos < text.size()) {
        char c = text[pos++];
        if (c == '"') return true;
        if (c == '\\' && pos < text.size() && (text[pos] == '\\' || text[pos] == '"')) c = text[pos++];
        out += c;
    }
    return false;
}

void SkipToLineEnd(std::string_view text, std::size_t& pos)
{
    while (pos < text.size() && text[pos] != '\n') ++pos;
    if (pos < text.size()) ++pos;
}

// Trimming the carriage return lets files with Windows line ends read like the others. `pos` does
// not move; SkipToLineEnd does that.
std::string_view RestOfLine(std::string_view text, std::size_t pos)
{
    std::size_t end = text.find('\n', pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? text.npos : end - pos);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    return line;
}

// Starts just behind the '=' and leaves `pos` at the next line even when the data is refused, so
// the parser can go on there. An unterminated string is the exception: it uses up the rest of the
// text.
std::optional<Value> ParseData(std::string_view text, std::size_t& pos)
{
    Value value;
    if (pos < text.size() && text[pos] == '"') {
        std::string s;
        if (!ReadQuoted(text, pos, s)) return std::nullopt;
        value.type = ValueType::String;
        value.bytes.assign(s.begin(), s.end());
        // String values carry their terminating zero in memory, as SetString stores them;
        // FormatRegText takes it off again.
        value.bytes.push_back(0);
        SkipToLineEnd(text, pos);
        return value;
    }
    std::string_view line = RestOfLine(text, pos);
    SkipToLineEnd(text, pos);
    if (line.substr(0, 6) == "dword:") {
        std::string_view digits = line.substr(6);
        // Eight digits fill 32 bits, so the shift below loses nothing. Shorter numbers are
        // accepted: "1f" gives 1, then 1 * 16 + 15 = 31.
        if (digits.empty() || digits.size() > 8) return std::nullopt;
        std::uint32_t v = 0;
        for (char c : digits) {
            int d = HexDigit(c);
            if (d < 0) return std::nullopt;
            v = (v << 4) | static_cast<std::uint32_t>(d);
        }
        return DwordValue(v);
    }
    if (line.substr(0, 4) == "hex:") {
        // Continuation lines are all joined before a digit is checked, so a bad digit drops the
        // entire value and the parser resumes behind its last line.
        std::string hex(line.substr(4));
        // Long binary values continue on the next line after a trailing backslash.
        while (!hex.empty() && hex.back() == '\\' && pos < text.size()) {
            hex.pop_back();
            std::string_view next = RestOfLine(text, pos);
            SkipToLineEnd(text, pos);
            while (!next.empty() && (next.front() == ' ' || next.front() == '\t')) next.remove_prefix(1);
            hex += next;
        }
        value.type = ValueType::Binary;
        std::size_t i = 0;
        while (i < hex.size()) {
            if (hex[i] == ',' || hex[i] == ' ') { ++i; continue; }
            // Bytes need two digits: "0a,ff" gives 10 and 255, while "0a,f" is refused.
            if (i + 1 >= hex.size()) return std::nullopt;
            int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
            if (hi < 0 || lo < 0) return std::nullopt;
            value.bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
            i += 2;
        }
        return value;
    }
    // Other kinds, such as hex(2): or the - that deletes a value, have no form in Value and make
    // the file count as damaged.
    return std::nullopt;
}

void AppendQuoted(std::string& out, std::string_view s)
{
    out += '"';
    for (char c : s) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
}

}  // namespace

// Repeated sections are merged and names compared without case. `whole` becomes false as soon as
// something is not understood, while parsing goes on to save the rest.
std::vector<Section> ParseRegText(std::string_view text, bool* whole)
{
    std::vector<Section> sections;
    Section* current = nullptr;
    std::size_t pos = 0;
    // A UTF-16 export has a zero byte in each ASCII character, so it is reported as damaged.
    bool understood = text.find('\0') == std::string_view::npos;
    while (pos < text.size()) {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r')) ++pos;
        if (pos >= text.size()) break;
        char c = text[pos];
        if (c == '[') {
            std::string_view line = RestOfLine(text, pos);
            SkipToLineEnd(text, pos);
            // Values under a header that is refused must not land in the section before it; with
            // no current section they count as not understood.
            current = nullptr;
            // The shortest header is [x], three characters. A leading minus asks for the key to be
            // deleted, which is no section to keep.
            if (line.size() < 3 || line.back() != ']' || line[1] == '-') {
                understood = false;
                continue;
            }
            std::string name(line.substr(1, line.size() - 2));
            if (Section* existing = FindSection(sections, name)) {
                current = existing;
            } else {
                sections.push_back(Section{name, {}});
                // push_back may move all sections, so the pointer is taken afterwards.
                current = &sections.back();
            }
            continue;
        }
        if ((c == '"' || c == '@') && current) {
            std::string name;
            if (c == '"') {
                if (!ReadQuoted(text, pos, name)) {
                    understood = false;
                    // An unterminated name has run to the end of the text, so nothing is left to
                    // parse.
                    break;
                }
            } else {
                ++pos;
            }
            if (pos >= text.size() || text[pos] != '=') {
                understood = false;
                SkipToLineEnd(text, pos);
                continue;
            }
            ++pos;
            std::optional<Value> value = ParseData(text, pos);
            if (!value) {
                understood = false;  // a damaged line loses only itself
                continue;
            }
            bool replaced = false;
            // Of values with the same name the last one wins, at the place and with the spelling
            // of the first.
            for (auto& [n, v] : current->values) {
                if (EqualNoCase(n, name)) {
                    v = *value;
                    replaced = true;
                    break;
                }
            }
            if (!replaced) current->values.emplace_back(std::move(name), std::move(*value));
            continue;
        }
        // Besides sections and values, a file holds its header, comments and blank lines.
        std::string_view line = RestOfLine(text, pos);
        if (!line.empty() && line != "REGEDIT4" && line != "Windows Registry Editor Version 5.00" && line[0] != ';')
            understood = false;
        SkipToLineEnd(text, pos);
    }
    if (whole) *whole = understood;
    return sections;
}

// Writes the form ParseRegText reads back, with section and value order kept.
std::string FormatRegText(const std::vector<Section>& sections)
{
    static const char* const kHex = "0123456789abcdef";
    std::string out = "REGEDIT4\n";
    for (const Section& s : sections) {
        out += "\n[" + s.name + "]\n";
        for (const auto& [name, value] : s.values) {
            if (name.empty()) out += '@'; else AppendQuoted(out, name);
            out += '=';
            switch (value.type) {
            case ValueType::String: {
                std::string_view text(reinterpret_cast<const char*>(value.bytes.data()), value.bytes.size());
                // Only the one terminating zero goes, because ParseData adds it again.
                if (!text.empty() && text.back() == '\0') text.remove_suffix(1);
                AppendQuoted(out, text);
                break;
            }
            case ValueType::Dword: {
                std::uint32_t v = AsDword(value).value_or(0);
                out += "dword:";
                // Writes eight digits from the highest four bits down: 31 becomes 0000001f.
                for (int shift = 28; shift >= 0; shift -= 4) out += kHex[(v >> shift) & 15];
                break;
            }
            case ValueType::Binary:
                out += "hex:";
                for (std::size_t i = 0; i < value.bytes.size(); ++i) {
                    if (i) out += ',';
                    out += kHex[value.bytes[i] >> 4];
                    out += kHex[value.bytes[i] & 15];
                }
                break;
            }
            out += '\n';
        }
    }
    return out;
}

// Empty for a two-level key, which is a folder, as well as for a key that Locate refuses.
std::filesystem::path FileForKey(std::string_view keyPath)
{
    std::optional<KeyLocation> loc = Locate(keyPath);
    return loc ? loc->file : std::filesystem::path();
}

bool KeyExists(std::string_view keyPath)
{
    std::optional<KeyLocation> loc = Locate(keyPath);
    if (!loc) return false;
    std::error_code ec;
    if (loc->file.empty()) return std::filesystem::is_directory(loc->folder, ec);
    if (loc->section.empty()) return std::filesystem::is_regular_file(loc->file, ec);
    std::vector<Section> sections;
    // A damaged file still answers for the sections that could be read from it.
    if (!Readable(ReadFile(loc->file, sections))) return false;
    return FindSection(sections, loc->section) != nullptr;
}

// Creates what is missing at the key's level and leaves the file untouched when the key is already
// there. `created` is false on failure.
Status CreateKey(std::string_view keyPath, bool* created)
{
    if (created) *created = false;
    std::optional<KeyLocation> loc = Locate(keyPath);
    if (!loc) return Status::Failed;
    std::error_code ec;
    // Has to be asked before EnsureFolder, which makes the folder exist.
    bool folderExisted = std::filesystem::is_directory(loc->folder, ec);
    if (!EnsureFolder(loc->folder)) return Status::Failed;
    if (loc->file.empty()) {
        if (created) *created = !folderExisted;
        return Status::Ok;
    }
    std::vector<Section> sections;
    std::string raw;
    ReadResult read = ReadFile(loc->file, sections, &raw);
    if (read == ReadResult::Failed) return Status::Failed;
    bool isNew = false;
    if (loc->section.empty()) {
        // A three-level key is the file itself, so it is new only when there is no file; it is
        // then written with the header line alone.
        isNew = (read == ReadResult::Missing);
    } else if (!FindSection(sections, loc->section)) {
        sections.push_back(Section{loc->section, {}});
        isNew = true;
    }
    if (isNew && read == ReadResult::Damaged && !g_backupDamaged) {
        // The key is as good as new to the reader, but a file we could not read whole is never
        // rewritten from the lines we understood: what the user wrote there stays.
        if (created) *created = true;
        return Status::Ok;
    }
    // The order matters: the backup is made first, and WriteFile runs only if MayReplace agreed.
    if (isNew && (!MayReplace(read, loc->file, raw) || !WriteFile(loc->file, sections))) return Status::Failed;
    if (created) *created = isNew;
    return Status::Ok;
}

// Nothing is returned for keys of fewer than four levels, since only sections hold values.
std::optional<Value> GetValue(std::string_view keyPath, std::string_view name)
{
    std::optional<KeyLocation> loc = Locate(keyPath);
    if (!loc || loc->section.empty()) return std::nullopt;
    std::vector<Section> sections;
    if (!Readable(ReadFile(loc->file, sections))) return std::nullopt;
    const Section* section = FindSection(sections, loc->section);
    if (!section) return std::nullopt;
    const Value* value = FindValue(*section, name);
    if (!value) return std::nullopt;
    return *value;
}

// With a null `buffer` it only reports type and size. NotFound covers every reason for GetValue to
// come back empty.
Status QueryValue(std::string_view keyPath, std::string_view name, ValueType* type, void* buffer,
                  std::uint32_t* size)
{
    std::optional<Value> value = GetValue(keyPath, name);
    if (!value) return Status::NotFound;
    if (type) *type = value->type;
    std::uint32_t needed = static_cast<std::uint32_t>(value->bytes.size());
    if (!size) return Status::Ok;
    // The text abc needs 4 bytes with its zero; a `size` of 3 gives MoreData, sets `size` to 4 and
    // leaves the buffer untouched, so the caller can retry.
    if (buffer && needed > *size) {
        *size = needed;
        return Status::MoreData;
    }
    if (buffer && needed) std::memcpy(buffer, value->bytes.data(), needed);
    *size = needed;
    return Status::Ok;
}

namespace {

// Reads the whole file, changes one value and writes everything back, creating folder, file and
// section as needed. Both public setters end here.
Status SetValue(std::string_view keyPath, std::string_view name, Value value)
{
    std::optional<KeyLocation> loc = Locate(keyPath);
    if (!loc || loc->section.empty()) return Status::Failed;
    if (!EnsureFolder(loc->folder)) return Status::Failed;
    std::vector<Section> sections;
    std::string raw;
    ReadResult read = ReadFile(loc->file, sections, &raw);
    // Failed is ruled out first: MayReplace refuses only damaged files and would let it pass.
    if (read == ReadResult::Failed || !MayReplace(read, loc->file, raw)) return Status::Failed;
    Section* section = FindSection(sections, loc->section);
    if (!section) {
        sections.push_back(Section{loc->section, {}});
        section = &sections.back();
    }
    bool replaced = false;
    for (auto& [n, v] : section->values) {
        if (EqualNoCase(n, name)) {
            v = value;
            replaced = true;
            break;
        }
    }
    // Moving is fine here because the loop stored no copy of the value.
    if (!replaced) section->values.emplace_back(std::string(name), std::move(value));
    return WriteFile(loc->file, sections) ? Status::Ok : Status::Failed;
}

}  // namespace

// `text` needs no terminating zero of its own; one is added.
Status SetString(std::string_view keyPath, std::string_view name, std::string_view text)
{
    Value value;
    value.type = ValueType::String;
    value.bytes.assign(text.begin(), text.end());
    value.bytes.push_back(0);
    return SetValue(keyPath, name, std::move(value));
}

Status SetDword(std::string_view keyPath, std::string_view name, std::uint32_t v)
{
    return SetValue(keyPath, name, DwordValue(v));
}

// Removes a single section and its values; sections of deeper keys have longer names and stay.
// Folder and file levels cannot be deleted here.
Status DeleteKey(std::string_view keyPath)
{
    std::optional<KeyLocation> loc = Locate(keyPath);
    if (!loc || loc->section.empty()) return Status::Failed;
    std::vector<Section> sections;
    std::string raw;
    ReadResult read = ReadFile(loc->file, sections, &raw);
    if (read == ReadResult::Failed) return Status::Failed;
    if (read == ReadResult::Missing) return Status::NotFound;
    for (auto it = sections.begin(); it != sections.end(); ++it) {
        if (EqualNoCase(it->name, loc->section)) {
            // Asked only once the section is found, so a key that is not there causes no backup.
            if (!MayReplace(read, loc->file, raw)) return Status::Failed;
            sections.erase(it);
            return WriteFile(loc->file, sections) ? Status::Ok : Status::Failed;
        }
    }
    return Status::NotFound;
}

// Holds for the whole process. While it is off, SetValue and DeleteKey fail on a damaged file, and
// CreateKey reports success without writing.
void KeepBackupOfDamagedFiles(bool keep) { g_backupDamaged = keep; }

std::optional<std::filesystem::path> TakeBackupMade()
{
    std::optional<std::filesystem::path> made = std::move(g_backupMade);
    // A moved-from optional still counts as holding a value, so without the reset the next call
    // would report a backup again.
    g_backupMade.reset();
    return made;
}

}  // namespace platform::registry
