// mpadec: decodes an MPEG audio file (Layers I, II, III of MPEG-1, MPEG-2 and MPEG-2.5) to a
// WAV file or to raw 16-bit little-endian PCM. The file is probed and read by the music
// player's own code (DecodeSoundFile), so it decodes exactly what the player would play.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/console.h"
#include "player_codes.h"
#include "stream_reader.h"

namespace {

const char kUsage[] =
    "usage: mpadec [--raw] INPUT OUTPUT\n"
    "Decodes the MPEG audio stream in INPUT (Layer I, II or III; MPEG-1, MPEG-2 or MPEG-2.5)\n"
    "and writes it to OUTPUT as a 16-bit PCM WAV file at the stream's own rate and channels.\n"
    "INPUT - reads standard input, OUTPUT - writes standard output (mpadec song.mp3 - | aplay);\n"
    "a file named - is ./-. A WAV stream on a pipe carries the length 0xFFFFFFFF, which players\n"
    "read as \"until the end\".\n"
    "\n"
    "  --raw      write raw signed 16-bit little-endian samples (interleaved) instead of WAV\n"
    "  --help     show this help\n"
    "  --version  print the version\n"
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

const char kStdin[] = "standard input";
const char kStdout[] = "standard output";

int Fail(const char* path, const std::string& reason)
{
    std::fprintf(stderr, "mpadec: %s: %s\n", path, reason.c_str());
    return 1;
}

bool IsDash(const char* path) { return std::strcmp(path, "-") == 0; }

// The probe reads a file at will (tags sit at its end), so standard input is first copied into
// an unnamed file; the player's reader then opens it by name like any other. Returns the
// descriptor, or -1 with `reason` set.
int CopyStandardInput(std::string& path, std::string& reason)
{
    if (platform::console::IsTerminal(0)) {
        reason = "is a terminal; give a file or a pipe";
        return -1;
    }
    return platform::console::SpoolStandardInput(path, reason);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args = platform::console::Arguments(argc, argv);
    argc = static_cast<int>(args.size());
    bool raw = false;
    const char* paths[2] = {};
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        const char* arg = args[static_cast<size_t>(i)].c_str();
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(arg, "--version") == 0) {
            std::printf("mpadec %s\n", GLIMMORA_VERSION);
            return 0;
        }
        if (std::strcmp(arg, "--raw") == 0) {
            raw = true;
        } else if (count < 2 && (arg[0] != '-' || arg[1] == '\0')) {
            paths[count++] = arg;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (count != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const bool toStdout = IsDash(paths[1]);
    const char* inputName = IsDash(paths[0]) ? kStdin : paths[0];
    const char* outputName = toStdout ? kStdout : paths[1];
    if (toStdout && platform::console::IsTerminal(1))
        return Fail(outputName, "is a terminal; redirect it to a file or a pipe");
    std::string input = paths[0];
    int inputFd = -1;
    if (IsDash(paths[0])) {
        std::string reason;
        if ((inputFd = CopyStandardInput(input, reason)) < 0)
            return Fail(inputName, reason);
    }
    {
        // An input that cannot be opened leaves an existing output untouched.
        SoundFile probe;
        errno = 0;
        if (!probe.Open(input))
            return Fail(inputName, ReasonFor(PLAYER_ERR_OPEN, errno));
    }
    std::FILE* out = platform::console::OpenOutput(toStdout ? nullptr : paths[1]);
    if (!out)
        return Fail(outputName, std::strerror(errno));
    static char outBuffer[1 << 16];
    std::setvbuf(out, outBuffer, _IOFBF, sizeof outBuffer);
    const int64_t headerAt = raw ? -1 : platform::console::RewritableOffset(out);
    uint64_t dataBytes = 0;
    bool writeFailed = false, pcmRefused = false, headerWritten = raw;
    int writeErrno = 0;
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
            if (!headerWritten) {
                // The header goes out with the first samples, as the format is known only now. Its
                // lengths say "until the end" for a reader on a pipe; a file gets the true ones below.
                uint8_t header[44];
                MakeWavHeader(header, stream, 0xFFFFFFFFu);
                PutLe(header + 4, 0xFFFFFFFFu, 4);
                writeFailed = std::fwrite(header, 1, sizeof header, out) != sizeof header;
                headerWritten = true;
            }
            dataBytes += size;
            writeFailed = writeFailed || std::fwrite(pcm, 1, size, out) != size;
            if (writeFailed)
                writeErrno = errno;
            return !writeFailed;
        },
        &stream);
    const int openErrno = errno;
    if (inputFd >= 0)
        platform::console::CloseSpooled(inputFd);
    std::string reason;
    const char* culprit = inputName;
    if (error)
        reason = ReasonFor(error, openErrno);
    else if (pcmRefused)
        reason = "PCM with " + std::to_string(stream.bitsPerSample) + "-bit samples is not copied (16-bit only)";
    else if (dataBytes == 0)
        reason = stream.kind == StreamKind::Mpeg ? "no frame could be decoded" : "no audio data";
    if (reason.empty() && headerAt >= 0 && !writeFailed) {
        uint8_t header[44];
        MakeWavHeader(header, stream, static_cast<uint32_t>(dataBytes > 0xFFFFFFD3u ? 0xFFFFFFD3u : dataBytes));
        writeFailed = std::fseek(out, static_cast<long>(headerAt), SEEK_SET) != 0 ||
                      std::fwrite(header, 1, sizeof header, out) != sizeof header;
        if (writeFailed)
            writeErrno = errno;
    }
    if (std::fflush(out) != 0 && !writeFailed) {
        writeFailed = true;
        writeErrno = errno;
    }
    if ((std::fclose(out) != 0 || writeFailed) && reason.empty()) {
        reason = writeErrno ? std::strerror(writeErrno) : "cannot write the output";
        culprit = outputName;
    }
    if (!reason.empty()) {
        // No partial file is left behind; standard output, or a device or pipe given as OUTPUT
        // (/dev/null), stays.
        if (!toStdout)
            platform::console::RemoveRegularFile(paths[1]);
        return Fail(culprit, reason);
    }
    return 0;
}
