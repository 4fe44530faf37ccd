/*
 * Gives tests references into a decoder's state, forwards calls to its single stages, and builds
 * the frames to feed it. BitWriter packs a frame body, MakeHeader makes the four bytes in front of
 * it, and MakeFrameBuffer joins and pads the two. MakeDecoder returns an initialised decoder, on
 * which a test calls PrepareStream before it runs DecodeFrame with a job from MakeJob. The
 * accessors return references or pointers into the live decoder, so a write through them changes
 * what the next stage sees.
 */
#pragma once
// Test-only access to the decoder's stages and state, and a bit writer for building frames.

#include <cstdint>
#include <memory>
#include <vector>

#include "mpeg_audio_decoder.h"

struct MpegAudioDecoderTestAccess {
    // The struct borrows the decoder, which must outlive it; tests build it in place with braces
    // around an existing object.
    CMpegAudioDecoder& d;

    // State.
    int& ReservoirFill() { return d.m_ReservoirFill; }
    int& MainDataStart() { return d.m_MainDataStart; }
    int& MainDataBitPos() { return d.m_MainDataBitPos; }
    int& MsStereo() { return d.m_MsStereo; }
    int& IntensityStereo() { return d.m_IntensityStereo; }
    int& SubbandLimit() { return d.m_SubbandLimit; }
    int& MaxLines() { return d.m_nMaxLines; }
    int& Entries() { return d.m_nEntries; }
    int& GroupSize(int g) { return d.m_GroupSize[g]; }
    int& SynthOffset(int c) { return d.m_SynthOffset[c]; }
    int& NonZeroLines(int g, int c) { return d.m_NonZeroLines[g][c]; }
    int& LongBandEnd(int j) { return d.m_LongBandEnd[j]; }
    int& ShortBandEnd(int j) { return d.m_ShortBandEnd[j]; }
    Layer3SideInfo& SideInfo() { return d.m_SideInfo; }
    GranuleInfo& Granule(int g, int c) { return d.m_SideInfo.granules[g][c]; }
    ScaleFactors& Scale(int g, int c) { return d.m_ScaleFactors[g][c]; }
    GranuleBands& Bands(int g, int c) { return d.m_GranuleBands[g][c]; }
    LsfIntensityInfo& LsfIntensity() { return d.m_LsfIntensity; }
    int32_t* Quantized(int c) { return d.m_Quantized[c]; }
    const uint8_t* Reservoir() { return d.m_Reservoir; }
    // Channel comes first here, while the accessors for granule state above take the granule
    // first. Swapping the two still compiles, because both are int.
    float* Spectrum(int c, int g) { return d.Spectrum(c, g); }
    float* SubbandSamples() { return d.m_SubbandSamples; }
    float* HybridOut() { return d.m_HybridOut; }
    const int8_t* Degroup3(int v) { return d.m_Degroup3[v]; }
    const int8_t* Degroup5(int v) { return d.m_Degroup5[v]; }
    const int16_t* Degroup9(int v) { return d.m_Degroup9[v]; }
    float SF(int i) { return d.m_SF[i]; }
    float Q(int c) { return d.m_Q[c]; }
    const float* History(int c) { return d.m_SynthHistory[c]; }
    const MpegDspTables& Dsp() { return d.m_Dsp; }
    CBitReader& Reader() { return d.m_Reader; }
    // The array reference makes the compiler insist on exactly four sizes, so the loop bound
    // cannot run past the argument.
    bool Layer2GroupsAre(const int (&sizes)[4])
    {
        for (int g = 0; g < 4; ++g)
            if (d.m_GroupSize[g] != sizes[g])
                return false;
        return true;
    }

    // Stages.
    int SetupLayer2(const MpegStreamInfo& info) { return d.SetupLayer2(info); }
    void DecodeBigValues(int32_t* dst, int n, int table) { d.DecodeBigValues(dst, n, table); }
    int DecodeCount1(int32_t* dst, int n, int bits, int table) { return d.DecodeCount1(dst, n, bits, table); }
    void ReadScaleFactorsMpeg1(int g, int c) { d.ReadScaleFactorsMpeg1(g, c); }
    void ReadScaleFactorsLsf(int g, int c) { d.ReadScaleFactorsLsf(g, c); }
    int ReadSideInfoMpeg1() { return d.ReadSideInfoMpeg1(); }
    int ReadSideInfoLsf(int g) { return d.ReadSideInfoLsf(g); }
    // Supplies the spectrum pointer itself, turning (g, c) into the (c, g) order that Spectrum
    // expects.
    void Requantize(int g, int c) { d.Requantize(d.Spectrum(c, g), g, c); }
    void MsStereoStep(int g, int n) { d.MsStereo(g, n); }
    void IntensityMpeg1(int g) { d.IntensityStereoMpeg1(g); }
    void IntensityLsf(int g) { d.IntensityStereoLsf(g); }
    void Antialias(float* x, int b) { d.Antialias(x, b); }
    void AliasReduction(int g) { d.AliasReduction(g); }
    int& Channels() { return d.m_nChannels; }
    int HybridFilter(float* cur, float* prev, float* out, int b, int mixed, int L, int n, int p)
    {
        return d.HybridFilter(cur, prev, out, b, mixed, L, n, p);
    }
    static void FrequencyInversion(float* out, int e) { CMpegAudioDecoder::FrequencyInversion(out, e); }
    void SynthSlotsStereo(const float* s, int16_t* out, int slots) { d.SynthSlotsStereo(s, out, slots); }
    void SynthSlotsMono(const float* s, int16_t* out, int slots) { d.SynthSlotsMono(s, out, slots); }
};

// Writes bits most significant first, then pads with zero bytes.
class BitWriter {
public:
    // Takes the low `bits` bits of the value, at most 32 because of the shift. A fresh byte is
    // opened when the position is 0, so Put(5, 3) on an empty writer leaves 0xA0 with position 3.
    void Put(uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            if (m_bit == 0)
                m_bytes.push_back(0);
            if ((value >> i) & 1)
                m_bytes.back() |= static_cast<uint8_t>(0x80 >> m_bit);
            m_bit = (m_bit + 1) & 7;
        }
    }
    // Takes a code as text, such as "0101"; a character other than '1' is written as a zero bit,
    // so spaces would count as bits.
    void PutCode(const char* bits)
    {
        for (const char* p = bits; *p; ++p)
            Put(*p == '1' ? 1 : 0, 1);
    }
    // Position 0 means the last byte is full or there is none, so nothing is subtracted. After 11
    // bits there are 2 bytes and the position is 3: 16 - 5 = 11.
    size_t BitCount() const { return m_bytes.size() * 8 - (m_bit ? 8 - m_bit : 0); }
    // `padTo` is a minimum length: a longer body is returned whole.
    std::vector<uint8_t> Bytes(size_t padTo = 0) const
    {
        std::vector<uint8_t> out = m_bytes;
        if (out.size() < padTo)
            out.resize(padTo, 0);
        return out;
    }

private:
    std::vector<uint8_t> m_bytes;
    int m_bit = 0;
};

// A 4-byte header: version 1/2/3, layer 1..3, no CRC unless asked.
inline std::vector<uint8_t> MakeHeader(int version, int layer, int bitrateIndex, int rateIndex, int mode,
                                       int modeExtension = 0, int padding = 0, bool crc = false)
{
    // MPEG-2.5 is marked by the cleared low bit of the sync nibble, so versions 2 and 3 can share
    // ID bit 0.
    const int nibble = version == 3 ? 0xE : 0xF;
    const int id = version == 1 ? 1 : 0;
    // The layer is stored as 4 - layer and the protection bit is inverted, 1 meaning no CRC.
    // MakeHeader(1, 3, 9, 0, 1) gives 0xFF 0xFB 0x90 0x40.
    return {0xFF, static_cast<uint8_t>((nibble << 4) | (id << 3) | ((4 - layer) << 1) | (crc ? 0 : 1)),
            static_cast<uint8_t>((bitrateIndex << 4) | (rateIndex << 2) | (padding << 1)),
            static_cast<uint8_t>((mode << 6) | (modeExtension << 4))};
}

// A stream buffer: the header followed by `body` and zero bytes up to `size`.
inline std::vector<uint8_t> MakeFrameBuffer(const std::vector<uint8_t>& header, const std::vector<uint8_t>& body,
                                            size_t size)
{
    std::vector<uint8_t> out = header;
    out.insert(out.end(), body.begin(), body.end());
    if (out.size() < size)
        out.resize(size, 0);
    return out;
}

// A DecodeFrame job over `bytes` with `inputBytes` readable and PCM going to `out`.
inline MpegFrameJob MakeJob(const std::vector<uint8_t>& bytes, int inputBytes, void* out)
{
    // The job keeps a raw pointer to the vector's storage, so the vector must stay alive and must
    // not reallocate while the job is used.
    MpegFrameJob job;
    job.input = bytes.data();
    job.inputBytes = inputBytes;
    job.output = out;
    return job;
}

inline std::unique_ptr<CMpegAudioDecoder> MakeDecoder()
{
    auto d = std::make_unique<CMpegAudioDecoder>();
    // Degroup tables can be read straight after this call, without a prepared stream; the Layer II
    // degrouping test depends on that.
    d->Init();
    return d;
}
