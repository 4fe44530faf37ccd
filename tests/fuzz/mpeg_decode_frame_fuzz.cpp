// Fuzzes DecodeFrame: a stream is prepared with one of a set of valid first frames (chosen by
// the first input byte), then the rest of the input is fed through the player's frame loop.
// Every buffer handed to the decoder has exactly the size the contract promises, so the
// sanitizers see any read or write past it.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "mpeg_audio_decoder.h"

namespace {

// Second to fourth header bytes of valid first frames: every layer and version, mono and
// stereo, joint stereo with both tools, CRC, the lowest and highest rates.
constexpr uint8_t kHeaders[][3] = {
    {0xFB, 0x90, 0x44}, {0xFB, 0xE0, 0x64}, {0xFA, 0x10, 0xC0}, {0xF3, 0x80, 0x74}, {0xF3, 0x18, 0xC0},
    {0xE3, 0x48, 0x34}, {0xE2, 0xE8, 0xC0}, {0xFD, 0xA4, 0x00}, {0xFD, 0x38, 0xC0}, {0xF5, 0x80, 0x64},
    {0xFF, 0xE0, 0x10}, {0xFF, 0x14, 0xC0}, {0xF7, 0x80, 0x40}, {0xE7, 0x08, 0xC0}, {0xFB, 0x58, 0x00},
};

CMpegAudioDecoder& Decoder()
{
    static auto decoder = [] {
        auto d = std::make_unique<CMpegAudioDecoder>();
        d->Init();
        return d;
    }();
    return *decoder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 200000)
        return 0;
    CMpegAudioDecoder& d = Decoder();
    const auto& h = kHeaders[data[0] % (sizeof kHeaders / sizeof kHeaders[0])];
    std::vector<uint8_t> first(4 + size - 1 + 160, 0);
    first[0] = 0xFF;
    std::memcpy(&first[1], h, 3);
    std::memcpy(&first[4], data + 1, size - 1);
    MpegStreamInfo info;
    if (!d.ReadStreamInfo(first.data(), static_cast<int>(first.size()), info, 1))
        return 0;
    if (!d.PrepareStream(first.data(), static_cast<int>(first.size())))
        return 0;
    // The rest, starting with the prepared first frame, in a buffer of its exact size.
    const int total = static_cast<int>(first.size()) - 160;
    std::unique_ptr<uint8_t[]> input(new uint8_t[total]);
    std::memcpy(input.get(), first.data(), total);
    std::unique_ptr<int16_t[]> pcm(new int16_t[info.pcmBytesPerFrame / 2]);
    int pos = 0;
    while (pos < total) {
        MpegFrameJob job;
        job.input = input.get() + pos;
        job.inputBytes = total - pos;
        job.output = pcm.get();
        if (d.DecodeFrame(job)) {
            if (job.inputBytes <= 0 || job.outputBytes != info.pcmBytesPerFrame)
                __builtin_trap();
            pos += job.inputBytes;
        } else if (d.GetLastError() == MPA_ERR_NEED_DATA) {
            break;
        } else {
            int offset = 0;
            pos += 1;
            if (!d.FindSync(input.get() + pos, total - pos, offset))
                break;
            pos += offset;
        }
    }
    return 0;
}
