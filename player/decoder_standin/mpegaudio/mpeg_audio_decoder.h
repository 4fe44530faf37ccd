#pragma once
// Stand-in for the MPEG audio decoder while it is being written elsewhere: the same names, finds
// frame syncs, decodes nothing. Used only when the mpegaudio library is not part of the build.

#include <cstdint>

constexpr int MPA_ERR_NO_SYNC = 3;
constexpr int MPA_ERR_BAD_HEADER = 4;
constexpr int MPA_ERR_NEED_DATA = 5;

struct MpegHeader {
    std::int32_t version, layer, crc, bitrateIndex, sampleRateIndex, padding, privateBit, mode,
        modeExtension, rightsBit, copyBit, emphasis;
};

struct MpegStreamInfo : MpegHeader {
    std::int32_t channels, bitsPerSample, sampleRate, bitrate, frameCount, tagFrameBytes, streamBytes,
        minFrameBytes, maxFrameBytes, pcmBytesPerFrame;
};

struct MpegFrameJob : MpegHeader {
    std::int32_t bitrate;
    const std::uint8_t* input;
    std::int32_t inputBytes;
    void* output;
    std::int32_t outputBytes;
};

class CMpegAudioDecoder {
public:
    void Init() {}
    int FindSync(const std::uint8_t* data, int length, int& offset)
    {
        offset = 0;
        for (int i = 0; i < length - 3; ++i) {
            if (data[i] == 0xFF && (data[i + 1] & 0xE0) == 0xE0) {
                offset = i;
                return 1;
            }
        }
        m_error = MPA_ERR_NEED_DATA;
        return 0;
    }
    int ReadStreamInfo(const std::uint8_t*, int, MpegStreamInfo&, int) { return Fail(); }
    int PrepareStream(const std::uint8_t*, int) { return Fail(); }
    int DecodeFrame(MpegFrameJob&) { return Fail(); }
    int GetLastError() const { return m_error; }

private:
    int Fail()
    {
        m_error = MPA_ERR_BAD_HEADER;
        return 0;
    }
    int m_error = 0;
};
