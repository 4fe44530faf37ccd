// mpadec: decodes an MPEG audio file (Layers I, II, III of MPEG-1, MPEG-2 and MPEG-2.5) to a
// WAV file or to raw 16-bit little-endian PCM. The file is probed and read by the music
// player's own code (DecodeSoundFile), so it decodes exactly what the player would play.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "player_codes.h"
#include "stream_reader.h"

namespace {

const char kUsage[] =
    "usage: mpadec [--raw] INPUT OUTPUT\n"
    "Decodes the MPEG audio stream in INPUT (Layer I, II or III; MPEG-1, MPEG-2 or MPEG-2.5)\n"
    "and writes it to OUTPUT as a 16-bit PCM WAV file at the stream's own rate and channels.\n"
    "\n"
    "  --raw    write raw signed 16-bit little-endian samples (interleaved) instead of WAV\n"
    "  --help   show this help\n"
    "\n"
    "INPUT is read as the music player reads it: a plain stream or MPEG audio inside a RIFF\n"
    "file (\"WAVE\" with format tag 0x50 or 0x55, \"RMP3\", ...); ID3v2, ID3v1 and Lyrics3 tags\n"
    "and a VBR (Xing/VBRI) tag frame are not decoded; damaged frames are skipped by\n"
    "resynchronising. A RIFF WAVE file of 16-bit PCM is copied as the player plays it; PCM of\n"
    "other sample sizes is refused. Exits with status 1 and a one-line reason when the input\n"
    "cannot be decoded or the output cannot be written, and 2 for a wrong command line.\n";

void PutLe(uint8_t* p, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The canonical 44-byte header of a 16-bit PCM WAV file.
void MakeWavHeader(uint8_t* h, const ProbedStream& stream, uint32_t dataBytes)
{
    const uint32_t blockAlign = static_cast<uint32_t>(stream.channels) * 2;
    std::memcpy(h, "RIFF", 4);
    PutLe(h + 4, 36 + dataBytes, 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutLe(h + 16, 16, 4);
    PutLe(h + 20, 1, 2);
    PutLe(h + 22, static_cast<uint32_t>(stream.channels), 2);
    PutLe(h + 24, static_cast<uint32_t>(stream.sampleRate), 4);
    PutLe(h + 28, static_cast<uint32_t>(stream.sampleRate) * blockAlign, 4);
    PutLe(h + 32, blockAlign, 2);
    PutLe(h + 34, 16, 2);
    std::memcpy(h + 36, "data", 4);
    PutLe(h + 40, dataBytes, 4);
}

// The one-line reason for a failed probe or start.
std::string ReasonFor(int code, int openErrno)
{
    switch (code) {
    case PLAYER_ERR_OPEN:
        return openErrno ? std::strerror(openErrno) : "not a regular file";
    case PLAYER_ERR_READ:
        return "nothing to read where the audio should begin";
    case PLAYER_ERR_NO_SYNC:
        return "no MPEG audio frame found";
    case PLAYER_ERR_BAD_STREAM:
        return "no decodable MPEG audio frame where the audio begins (free format, reserved header values, "
               "a damaged VBR tag or no MPEG audio)";
    case PLAYER_ERR_FORMAT:
        return "a RIFF file whose format is neither PCM nor MPEG audio";
    case PLAYER_ERR_INVALID:
        return "no audio data";
    case PLAYER_ERR_DECODER:
        return "Layer II bit rate not allowed with the stream's channel mode";
    default:
        return "the stream cannot be decoded (player error " + std::to_string(code) + ")";
    }
}

int Fail(const char* path, const std::string& reason)
{
    std::fprintf(stderr, "mpadec: %s: %s\n", path, reason.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    bool raw = false;
    const char* paths[2] = {};
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--raw") == 0) {
            raw = true;
        } else if (count < 2 && (argv[i][0] != '-' || argv[i][1] == '\0')) {
            paths[count++] = argv[i];
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (count != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const char* input = paths[0];
    const char* output = paths[1];
    {
        // An input that cannot be opened leaves an existing output untouched.
        SoundFile probe;
        errno = 0;
        if (!probe.Open(input))
            return Fail(input, ReasonFor(PLAYER_ERR_OPEN, errno));
    }
    std::FILE* out = std::fopen(output, "wb");
    if (!out)
        return Fail(output, std::strerror(errno));
    static char outBuffer[1 << 16];
    std::setvbuf(out, outBuffer, _IOFBF, sizeof outBuffer);
    if (!raw) {
        uint8_t placeholder[44] = {};
        std::fwrite(placeholder, 1, sizeof placeholder, out);
    }
    uint64_t dataBytes = 0;
    bool writeFailed = false, pcmRefused = false;
    ProbedStream stream;
    auto decoder = std::make_unique<CMpegAudioDecoder>();
    errno = 0;
    const int error = DecodeSoundFile(
        input, *decoder,
        [&](const uint8_t* pcm, size_t size) {
            // The probe has filled `stream` before the first pass.
            if (stream.kind == StreamKind::Pcm && stream.bitsPerSample != 16) {
                pcmRefused = true;
                return false;
            }
            dataBytes += size;
            writeFailed = std::fwrite(pcm, 1, size, out) != size;
            return !writeFailed;
        },
        &stream);
    const int openErrno = errno;
    std::string reason;
    const char* culprit = input;
    if (error)
        reason = ReasonFor(error, openErrno);
    else if (pcmRefused)
        reason = "PCM with " + std::to_string(stream.bitsPerSample) + "-bit samples is not copied (16-bit only)";
    else if (dataBytes == 0)
        reason = stream.kind == StreamKind::Mpeg ? "no frame could be decoded" : "no audio data";
    if (reason.empty() && !raw) {
        uint8_t header[44];
        MakeWavHeader(header, stream, static_cast<uint32_t>(dataBytes > 0xFFFFFFD3u ? 0xFFFFFFD3u : dataBytes));
        std::fseek(out, 0, SEEK_SET);
        std::fwrite(header, 1, sizeof header, out);
    }
    if ((std::fclose(out) != 0 || writeFailed) && reason.empty()) {
        reason = "cannot write the output";
        culprit = output;
    }
    if (!reason.empty()) {
        // No partial file is left behind; a device or pipe given as OUTPUT (/dev/null) stays.
        struct stat st {};
        if (::stat(output, &st) == 0 && S_ISREG(st.st_mode))
            std::remove(output);
        return Fail(culprit, reason);
    }
    return 0;
}
