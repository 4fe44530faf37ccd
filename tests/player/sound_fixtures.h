#pragma once
// Sound files made byte by byte for the player's tests, and readers for what the wav: device
// wrote. Shared by the device and the player tests.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sound_fixtures {

inline std::string Le32(std::uint32_t v)
{
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}
inline std::string Le16(std::uint16_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }

inline std::string Chunk(const std::string& id, const std::string& body, std::optional<std::uint32_t> claimed = {})
{
    std::string c = id + Le32(claimed ? *claimed : static_cast<std::uint32_t>(body.size())) + body;
    if (body.size() % 2) c += '\0';
    return c;
}

// A fmt chunk body of 18 bytes (16 when `bytes` says so).
inline std::string FmtBody(int tag, int channels, int rate, int bits, int bytes = 18)
{
    int align = channels * bits / 8;
    std::string b = Le16(static_cast<std::uint16_t>(tag)) + Le16(static_cast<std::uint16_t>(channels)) +
                    Le32(static_cast<std::uint32_t>(rate)) + Le32(static_cast<std::uint32_t>(rate * align)) +
                    Le16(static_cast<std::uint16_t>(align)) + Le16(static_cast<std::uint16_t>(bits)) + Le16(0);
    return b.substr(0, static_cast<std::size_t>(bytes));
}

inline std::string Riff(const std::string& form, const std::string& chunks)
{
    return "RIFF" + Le32(static_cast<std::uint32_t>(4 + chunks.size())) + form + chunks;
}

inline std::string PcmWav(int channels, int bits, int rate, const std::string& data)
{
    return Riff("WAVE", Chunk("fmt ", FmtBody(1, channels, rate, bits)) + Chunk("data", data));
}

// Deterministic bytes without 0xFF, so they never look like an MPEG frame sync.
inline std::string Pattern(std::size_t n, unsigned seed = 1)
{
    std::string s(n, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>((x >> 16) % 255);
    }
    return s;
}

inline std::string Id3v1(const std::string& title, const std::string& artist, char pad = ' ')
{
    std::string t = "TAG" + title + std::string(30 - title.size(), pad) + artist + std::string(30 - artist.size(), pad);
    return t + std::string(128 - t.size(), '\0');
}

inline std::string ReadFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& p, const std::string& bytes)
{
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// What the wav: device wrote: format and samples of a 44-byte-header PCM file.
struct WrittenWav {
    int channels = 0, bits = 0, rate = 0;
    std::string data;
    bool ok = false;
};

inline WrittenWav ReadWrittenWav(const std::filesystem::path& p)
{
    WrittenWav w;
    std::string f = ReadFile(p);
    if (f.size() < 44 || f.compare(0, 4, "RIFF") != 0 || f.compare(36, 4, "data") != 0) return w;
    auto u = [&](std::size_t at, int n) {
        std::uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(f[at + static_cast<std::size_t>(i)]);
        return v;
    };
    w.channels = static_cast<int>(u(22, 2));
    w.rate = static_cast<int>(u(24, 4));
    w.bits = static_cast<int>(u(34, 2));
    std::uint32_t size = u(40, 4);
    w.data = f.substr(44);
    w.ok = size == w.data.size() && u(4, 4) == 36 + size;
    return w;
}

// True when `written` is `expected` followed by fewer than `block` bytes of `silence`.
inline ::testing::AssertionResult IsPaddedCopy(const std::string& written, const std::string& expected,
                                               std::size_t block, char silence)
{
    if (written.size() < expected.size() || written.compare(0, expected.size(), expected) != 0)
        return ::testing::AssertionFailure() << "written data does not begin with the expected "
                                             << expected.size() << " bytes (" << written.size() << " written)";
    std::size_t pad = written.size() - expected.size();
    if (pad >= block) return ::testing::AssertionFailure() << pad << " bytes of padding, a block is " << block;
    if (written.find_first_not_of(silence, expected.size()) != std::string::npos)
        return ::testing::AssertionFailure() << "padding is not silence";
    return ::testing::AssertionSuccess();
}

// Collects a player's events from its decode threads; waits for one by condition.
class EventLog {
public:
    void operator()(int code, int value)
    {
        {
            std::lock_guard lock(m_mutex);
            m_events.emplace_back(code, value);
        }
        m_changed.notify_all();
    }
    // Waits until `count` events of `code` have arrived (the deadline only guards against a hang).
    bool WaitFor(int code, int count = 1, std::chrono::seconds deadline = std::chrono::seconds(30))
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, deadline, [&] { return CountLocked(code) >= count; });
    }
    int Count(int code)
    {
        std::lock_guard lock(m_mutex);
        return CountLocked(code);
    }
    std::vector<std::pair<int, int>> Events()
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    int CountLocked(int code) const
    {
        int n = 0;
        for (auto& e : m_events) n += e.first == code;
        return n;
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::pair<int, int>> m_events;
};

}  // namespace sound_fixtures
