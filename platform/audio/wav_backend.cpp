// GLIMMORA_AUDIO=wav:DIR: each opening writes the next file DIR/NNNN.wav in the stream's own
// format. The RIFF sizes are brought up to date after every block, so a file whose process ended
// in the middle of a track is still a complete WAV file of what was played.
#include "backend.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace platform::audio {
namespace {

void PutLe(std::uint8_t* p, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t bytes, off_t offset)
{
    while (bytes > 0) {
        ssize_t n = ::pwrite(fd, data, bytes, offset);
        if (n <= 0) return false;
        data += n;
        bytes -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

// 1 + the highest number among the folder's NNNN.wav files; 0 when the folder cannot be read.
int NextNumber(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    int highest = 0;
    while (dirent* d = ::readdir(dir)) {
        int number = 0;
        char tail[8] = {};
        if (std::strlen(d->d_name) == 8 && std::sscanf(d->d_name, "%4d%7s", &number, tail) == 2 &&
            std::strcmp(tail, ".wav") == 0 && number > highest)
            highest = number;
    }
    ::closedir(dir);
    return highest + 1;
}

class WavBackend final : public Backend {
public:
    explicit WavBackend(std::string folder) : m_folder(std::move(folder)) {}
    ~WavBackend() override { Close(); }

    bool Open(const WaveFormat& format) override
    {
        int number = NextNumber(m_folder);
        if (number <= 0 || number > 9999) return false;
        char name[16];
        std::snprintf(name, sizeof name, "%04d.wav", number);
        std::string path = m_folder + "/" + name;
        m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (m_fd < 0) return false;
        std::uint32_t align = static_cast<std::uint32_t>(format.channels * format.bitsPerSample / 8);
        std::uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
        PutLe(h + 16, 16, 4);
        PutLe(h + 20, 1, 2);
        PutLe(h + 22, static_cast<std::uint32_t>(format.channels), 2);
        PutLe(h + 24, static_cast<std::uint32_t>(format.sampleRate), 4);
        PutLe(h + 28, static_cast<std::uint32_t>(format.sampleRate) * align, 4);
        PutLe(h + 32, align, 2);
        PutLe(h + 34, static_cast<std::uint32_t>(format.bitsPerSample), 2);
        std::memcpy(h + 36, "data", 4);
        m_dataBytes = 0;
        if (!WriteAll(m_fd, h, sizeof h, 0) || !UpdateSizes()) {
            Close();
            return false;
        }
        return true;
    }

    bool Play(const std::uint8_t* data, std::size_t bytes) override
    {
        // A full disk ends the recording, not the music: the machinery keeps pacing the stream.
        if (m_fd < 0 || m_failed) return true;
        if (!WriteAll(m_fd, data, bytes, static_cast<off_t>(44 + m_dataBytes))) {
            m_failed = true;
            return true;
        }
        m_dataBytes += bytes;
        UpdateSizes();
        return true;
    }

    void Close() override
    {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    bool UpdateSizes()
    {
        std::uint8_t v[4];
        PutLe(v, static_cast<std::uint32_t>(36 + m_dataBytes), 4);
        bool ok = WriteAll(m_fd, v, 4, 4);
        PutLe(v, static_cast<std::uint32_t>(m_dataBytes), 4);
        return WriteAll(m_fd, v, 4, 40) && ok;
    }

    std::string m_folder;
    int m_fd = -1;
    std::uint64_t m_dataBytes = 0;
    bool m_failed = false;
};

}  // namespace

std::unique_ptr<Backend> MakeWavBackend(std::string folder) { return std::make_unique<WavBackend>(std::move(folder)); }

}  // namespace platform::audio
