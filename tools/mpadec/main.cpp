// mpadec: decodes an MPEG audio file (Layers I, II, III of MPEG-1, MPEG-2 and MPEG-2.5) to a
// WAV file or to raw 16-bit little-endian PCM, with the music player's frame loop.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "mpeg_stream.h"

namespace {

const char kUsage[] =
    "usage: mpadec [--raw] INPUT OUTPUT\n"
    "Decodes the MPEG audio stream in INPUT (Layer I, II or III; MPEG-1, MPEG-2 or MPEG-2.5)\n"
    "and writes it to OUTPUT as a 16-bit PCM WAV file at the stream's own rate and channels.\n"
    "\n"
    "  --raw    write raw signed 16-bit little-endian samples (interleaved) instead of WAV\n"
    "  --help   show this help\n"
    "\n"
    "A leading ID3v2 tag and a VBR (Xing/VBRI) tag frame are skipped; damaged frames are\n"
    "skipped by resynchronising. Exits with status 1 and a one-line reason when the input\n"
    "cannot be decoded, and 2 for a wrong command line.\n";

void PutLe(uint8_t* p, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The canonical 44-byte header of a PCM WAV file.
void MakeWavHeader(uint8_t* h, const MpegStreamInfo& info, uint32_t dataBytes)
{
    const uint32_t blockAlign = static_cast<uint32_t>(info.channels) * 2;
    std::memcpy(h, "RIFF", 4);
    PutLe(h + 4, 36 + dataBytes, 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutLe(h + 16, 16, 4);
    PutLe(h + 20, 1, 2);
    PutLe(h + 22, static_cast<uint32_t>(info.channels), 2);
    PutLe(h + 24, static_cast<uint32_t>(info.sampleRate), 4);
    PutLe(h + 28, static_cast<uint32_t>(info.sampleRate) * blockAlign, 4);
    PutLe(h + 32, blockAlign, 2);
    PutLe(h + 34, 16, 2);
    std::memcpy(h + 36, "data", 4);
    PutLe(h + 40, dataBytes, 4);
}

int Fail(const char* input, const std::string& reason)
{
    std::fprintf(stderr, "mpadec: %s: %s\n", input, reason.c_str());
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
    std::FILE* in = std::fopen(input, "rb");
    if (!in)
        return Fail(input, std::strerror(errno));
    std::FILE* out = std::fopen(output, "wb");
    if (!out) {
        const std::string reason = std::strerror(errno);
        std::fclose(in);
        return Fail(output, reason);
    }
    static char outBuffer[1 << 16];
    std::setvbuf(out, outBuffer, _IOFBF, sizeof outBuffer);
    if (!raw) {
        uint8_t placeholder[44] = {};
        std::fwrite(placeholder, 1, sizeof placeholder, out);
    }
    uint64_t dataBytes = 0;
    MpegStreamIo io;
    io.read = [in](uint8_t* dst, size_t size) { return std::fread(dst, 1, size, in); };
    io.write = [out, &dataBytes](const uint8_t* pcm, size_t size) {
        dataBytes += size;
        return std::fwrite(pcm, 1, size, out) == size;
    };
    auto decoder = std::make_unique<CMpegAudioDecoder>();
    MpegStreamResult result;
    const bool ok = DecodeMpegStream(*decoder, io, result);
    const bool readError = std::ferror(in) != 0;
    std::fclose(in);
    if (ok && !raw) {
        uint8_t header[44];
        MakeWavHeader(header, result.info, static_cast<uint32_t>(dataBytes > 0xFFFFFFD3u ? 0xFFFFFFD3u : dataBytes));
        std::fseek(out, 0, SEEK_SET);
        std::fwrite(header, 1, sizeof header, out);
    }
    const bool closed = std::fclose(out) == 0;
    if (!ok || readError || !closed) {
        std::remove(output);
        return Fail(ok && !readError ? output : input,
                    !ok ? result.error : readError ? std::string("read error") : std::string("cannot write the output"));
    }
    return 0;
}
