// Frame sync, header decoding, frame lengths and the stream information of the first frame.

#include <cstring>

#include "mpeg_audio_decoder.h"
#include "tables.h"

namespace {

// Assembling the value byte by byte works at any alignment and host byte order. The widening to
// uint32_t before the shift keeps a first byte of 0x80 or more out of the sign bit of an int.
uint32_t ReadBigEndian32(const uint8_t* p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// These counts must agree with what the layer decoders write: 12 slots of 32 samples in Layer I,
// 36 slots in Layer II, and two granules of 576 in version 1 Layer III but one otherwise.
int SamplesPerFrame(int layer, int version)
{
    if (layer == 1)
        return 384;
    if (layer == 2 || version == 1)
        return 1152;
    return 576;
}

}  // namespace

// The scan stops three bytes before the end, so a hit at offset has a whole four-byte header
// behind it for ParseHeader. Only the eleven sync bits are tested, so a hit is just a candidate.
// On failure offset is 0.
int CMpegAudioDecoder::FindSync(const uint8_t* data, int length, int& offset)
{
    offset = 0;
    if (length - 3 <= 0) {
        SetError(MPA_ERR_NEED_DATA);
        return 0;
    }
    for (int i = 0; i < length - 3; ++i) {
        if (data[i] == 0xFF && (data[i + 1] & 0xE0) == 0xE0) {
            offset = i;
            return 1;
        }
    }
    SetError(MPA_ERR_NEED_DATA);
    return 0;
}

// Needs four readable bytes. The fields are filled in before validation, so h is partly
// overwritten even when 0 is returned. For FF FB 90 00 the result is version 1, layer 3, crc 0,
// bitrateIndex 9 and sampleRateIndex 0.
int CMpegAudioDecoder::ParseHeader(const uint8_t* bytes, MpegHeader& h)
{
    const int b1 = bytes[1], b2 = bytes[2], b3 = bytes[3];
    const int id = (b1 >> 3) & 1;
    const int layerCode = (b1 >> 1) & 3;
    // The stream's bit is inverted: crc is 1 when two check bytes follow the header.
    h.crc = 1 - (b1 & 1);
    h.bitrateIndex = b2 >> 4;
    h.sampleRateIndex = (b2 >> 2) & 3;
    h.padding = (b2 >> 1) & 1;
    h.privateBit = b2 & 1;
    h.mode = b3 >> 6;
    h.modeExtension = (b3 >> 4) & 3;
    h.rightsBit = (b3 >> 3) & 1;
    h.copyBit = (b3 >> 2) & 1;
    h.emphasis = b3 & 3;
    if (bytes[0] != 0xFF) {
        SetError(MPA_ERR_NO_SYNC);
        return 0;
    }
    if ((b1 >> 4) == 0xF) {
        h.version = id ? 1 : 2;
    } else if ((b1 >> 4) == 0xE) {
        h.version = 3;
    } else {
        SetError(MPA_ERR_NO_SYNC);
        return 0;
    }
    // Free format (bit-rate index 0) cannot be decoded: its frame length is not in the header.
    if (h.sampleRateIndex == 3 || h.bitrateIndex == 0 || h.bitrateIndex == 15 || layerCode == 0) {
        SetError(MPA_ERR_BAD_HEADER);
        return 0;
    }
    h.layer = 4 - layerCode;
    return 1;
}

int CMpegAudioDecoder::FrameLength(int layer, int version, int br, int fs, int padding)
{
    if (layer == 1)
        return (br * 12 / fs + padding) * 4;
    if (layer == 3 && version != 1)
        return br * 144 / fs / 2 + padding;
    return br * 144 / fs + padding;
}

int CMpegAudioDecoder::ReadStreamInfo(const uint8_t* bytes, int length, MpegStreamInfo& info, int commit)
{
    // The tag search reads up to byte 54; 156 bytes are asked for whatever the frame's size.
    if (length < 156) {
        SetError(MPA_ERR_NEED_DATA);
        return 0;
    }
    if (!ParseHeader(bytes, info))
        return 0;
    const int row = BitrateRow(info.version, info.layer);
    // q is where a tag would start: past the header, the check bytes and, in Layer III, the side
    // information, whose sizes match what the ReadSideInfo methods return. Version 1 stereo
    // without CRC gives 36.
    int q = 4 + (info.crc ? 2 : 0);
    if (info.layer == 3) {
        const bool mono = info.mode == 3;
        if (info.version == 1)
            q += mono ? 17 : 32;
        else
            q += mono ? 9 : 17;
    }
    info.bitrate = kBitrateKbps[row][info.bitrateIndex] * 1000;
    info.sampleRate = kSampleRates[info.version - 1][info.sampleRateIndex];
    bool tag = false;
    info.frameCount = 0;
    info.streamBytes = 0;
    if (std::memcmp(bytes + q, "Xing", 4) == 0) {
        const uint32_t flags = ReadBigEndian32(bytes + q + 4);
        // With both low flag bits clear the tag is rejected. This happens before the commit, so
        // the decoder's members keep their values.
        if ((flags & 3) == 0) {
            SetError(MPA_ERR_BAD_HEADER);
            return 0;
        }
        info.frameCount = static_cast<int32_t>(ReadBigEndian32(bytes + q + 8));
        info.streamBytes = static_cast<int32_t>(ReadBigEndian32(bytes + q + 12));
        tag = true;
    } else if (std::memcmp(bytes + q, "VBRI", 4) == 0) {
        info.streamBytes = static_cast<int32_t>(ReadBigEndian32(bytes + q + 10));
        info.frameCount = static_cast<int32_t>(ReadBigEndian32(bytes + q + 14));
        tag = true;
    }
    const int fs = info.sampleRate;
    const int slot = info.layer == 1 ? 4 : 1;
    if (tag) {
        // Frames of a tagged stream may differ in bit rate, so the bounds cover indices 1 to 14,
        // the ones ParseHeader accepts. The upper bound adds one padding slot.
        int minBr = kBitrateKbps[row][1], maxBr = kBitrateKbps[row][1];
        for (int i = 2; i <= 14; ++i) {
            minBr = kBitrateKbps[row][i] < minBr ? kBitrateKbps[row][i] : minBr;
            maxBr = kBitrateKbps[row][i] > maxBr ? kBitrateKbps[row][i] : maxBr;
        }
        info.tagFrameBytes = FrameLength(info.layer, info.version, info.bitrate, fs, info.padding);
        info.minFrameBytes = FrameLength(info.layer, info.version, minBr * 1000, fs, 0);
        info.maxFrameBytes = FrameLength(info.layer, info.version, maxBr * 1000, fs, 0) + slot;
    } else {
        info.tagFrameBytes = 0;
        info.minFrameBytes = FrameLength(info.layer, info.version, info.bitrate, fs, 0);
        info.maxFrameBytes = info.minFrameBytes + slot;
    }
    info.channels = info.mode == 3 ? 1 : 2;
    info.bitsPerSample = 16;
    info.pcmBytesPerFrame = SamplesPerFrame(info.layer, info.version) * info.channels * 2;
    if (commit == 1) {
        m_nCommittedRate = info.sampleRate;
        m_nCommittedPcmBytes = info.pcmBytesPerFrame;
    }
    // Cleared only here, because the tagFrameBytes calculation above still needs the first frame's
    // own rate.
    if (tag)
        info.bitrate = 0;
    return 1;
}
