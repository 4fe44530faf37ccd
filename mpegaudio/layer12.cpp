// Layers I and II: bit allocation, scale factors (with Layer II's selection information),
// grouped samples and requantisation into subband samples, then the synthesis.
//
// Both layers work on entries: one per subband for a single channel, two per subband (2s left,
// 2s + 1 right) otherwise. The allocation pass writes a code per entry with the joint-stereo
// pairing and the decoding limit folded in, so the sample loop only dispatches on it.

#include <algorithm>
#include <cstring>

#include "mpeg_audio_decoder.h"
#include "tables.h"

namespace {

// Layer I codes: 0 silent, 1..14 a sample of code + 1 bits, 15 a silent pair, 16..29 a shared
// sample of code - 14 bits for a pair, then the markers.
constexpr uint8_t kL1PairBase = 15;
// Both markers lie above the sample codes, so the sample loop finds the end of a slot by
// comparison alone.
constexpr uint8_t kL1End = 30;
constexpr uint8_t kL1Limit = 31;
// Layer II codes: the class (0..17), class + 18 for a pair, then the markers.
constexpr uint8_t kL2PairBase = 18;
constexpr uint8_t kL2End = 36;
constexpr uint8_t kL2Limit = 37;

}  // namespace

// The result counts entries, not subbands: modeExtension 0 gives 8, which is subband 4 of a
// two-channel frame. Outside mode 1 the bound equals or exceeds the entry count that goes with the
// mode, so no pairs form.
int CMpegAudioDecoder::JointBound(int mode, int modeExtension)
{
    if (mode == 1)
        return 8 * (modeExtension + 1);
    return mode == 3 ? 32 : 64;
}

// Converts the subband limit into entries: a limit of 16 becomes 32 for two channels. DecodeLayer1
// relies on the counts and synthesis pointer set here.
int CMpegAudioDecoder::SetupLayer1(const MpegStreamInfo& info)
{
    m_nChannels = info.channels;
    m_nEntries = 32 * m_nChannels;
    m_SubbandLimit = std::min(SubbandLimit(), 32) * m_nChannels;
    m_pfnSynth = m_nChannels == 1 ? &CMpegAudioDecoder::SynthSlotsMono : &CMpegAudioDecoder::SynthSlotsStereo;
    // The sample loop does not write entries at or above the limit, so this clearing is what keeps
    // them silent in the synthesis.
    std::memset(m_SubbandSamples, 0, 12 * 64 * sizeof(float));
    return 1;
}

// Picks the allocation table, then scales its group sizes to entries. It returns 0 for a bit rate
// that has no table in the stream's mode, before changing any member.
int CMpegAudioDecoder::SetupLayer2(const MpegStreamInfo& info)
{
    const Layer2AllocTable* table = &kLayer2TableLsf;
    if (info.version == 1) {
        const int i = info.bitrateIndex;
        const int fs = info.sampleRate;
        table = nullptr;
        // With two channels the indices 1, 2, 3 and 5 leave table null and are refused. Index 10
        // at 44100 Hz selects table B, at 48000 Hz table A.
        if (info.mode != 3) {
            if (i == 4 || i == 6)
                table = fs == 32000 ? &kLayer2TableD : &kLayer2TableC;
            else if (i >= 7 && i <= 9)
                table = &kLayer2TableA;
            else if (i >= 10)
                table = fs == 48000 ? &kLayer2TableA : &kLayer2TableB;
        } else {
            // A single channel reaches the larger tables at lower indices, and indices above 10
            // are refused.
            if (i <= 2)
                table = fs == 32000 ? &kLayer2TableD : &kLayer2TableC;
            else if (i <= 5)
                table = &kLayer2TableA;
            else if (i <= 10)
                table = fs == 48000 ? &kLayer2TableA : &kLayer2TableB;
        }
        if (!table)
            return 0;
    }
    m_nChannels = info.channels;
    int subbands = 0;
    for (int g = 0; g < 4; ++g) {
        m_GroupSize[g] = table->groupSize[g] * m_nChannels;
        m_GroupClasses[g] = table->classes[g];
        subbands += table->groupSize[g];
    }
    m_nEntries = subbands * m_nChannels;
    m_SubbandLimit = std::min(SubbandLimit(), subbands) * m_nChannels;
    m_pfnSynth = m_nChannels == 1 ? &CMpegAudioDecoder::SynthSlotsMono : &CMpegAudioDecoder::SynthSlotsStereo;
    std::memset(m_SubbandSamples, 0, 36 * 64 * sizeof(float));
    return 1;
}

// Bits are consumed strictly in stream order: allocations, scale factors, then twelve slots of
// samples. Skipping any field, even one above the decoding limit, would misalign what follows.
void CMpegAudioDecoder::DecodeLayer1(const MpegFrameJob& job, const uint8_t* frame, int16_t* out)
{
    CBitReader& br = m_Reader;
    br.Init(frame + (job.crc ? 6 : 4));
    const int entries = m_nEntries;
    const int limit = m_SubbandLimit;
    const int bound = JointBound(job.mode, job.modeExtension);
    int skip = 0;
    for (int e = 0; e < entries; ++e) {
        int a = static_cast<int>(br.GetBits(4));
        // Allocation 15 is forbidden; such an entry decodes as silence and reads no samples.
        if (a == 15)
            a = 0;
        m_Allocation[e] = static_cast<uint8_t>(a);
        m_Ratio[e] = m_R1[a];
        // skip collects the bits that one slot spends above the limit. An allocation of 3 adds 4
        // bits, and a pair adds its bits once because the loop steps over its second entry.
        if (e >= limit && a != 0)
            skip += a + 1;
        // From the bound upwards both channels share one allocation field. The second test keeps
        // the write to e + 1 inside the arrays when a frame's mode disagrees with the stream's
        // channel count.
        if (e >= bound && e + 1 < entries) {
            m_Allocation[e + 1] = static_cast<uint8_t>(a);
            m_Ratio[e + 1] = m_R1[a];
            m_Code[e] = m_Code[e + 1] = static_cast<uint8_t>(a + kL1PairBase);
            ++e;
        } else {
            m_Code[e] = static_cast<uint8_t>(a);
        }
    }
    // Written after the allocation pass because it replaces the code of the first entry above the
    // limit. The end marker comes second, so when limit equals entries it wins and nothing is
    // skipped.
    m_Code[limit] = kL1Limit;
    m_Code[entries] = kL1End;
    // Tests m_Allocation rather than m_Code, whose value at limit is now a marker. Entries above
    // the limit are read too, and both halves of a pair have their own scale factor.
    for (int e = 0; e < entries; ++e)
        if (m_Allocation[e])
            m_Scale[0][e] = m_SF[br.GetBits(6)] * m_Ratio[e];
    for (int slot = 0; slot < 12; ++slot) {
        float* x = m_SubbandSamples + 64 * slot;
        int e = 0;
        for (;;) {
            const int code = m_Code[e];
            if (code == 0) {
                x[e] = 0.0f;
                e += 1;
            } else if (code < kL1PairBase) {
                const int n = code + 1;
                const int c = static_cast<int>(br.GetBits(n));
                // Subtracting the offset centres the unsigned sample on zero: code 3 reads 4 bits
                // with offset 7, so a raw 10 becomes 3.
                x[e] = static_cast<float>(c - ((1 << (n - 1)) - 1)) * m_Scale[0][e];
                e += 1;
            } else if (code == kL1PairBase) {
                x[e] = x[e + 1] = 0.0f;
                e += 2;
            } else if (code < kL1End) {
                // Undoes the pair offset of 15 and adds the one extra bit, so code 16 reads 2
                // bits. The single sample is scaled separately for the two channels.
                const int n = code - 14;
                const float v = static_cast<float>(static_cast<int>(br.GetBits(n)) - ((1 << (n - 1)) - 1));
                x[e] = v * m_Scale[0][e];
                x[e + 1] = v * m_Scale[0][e + 1];
                e += 2;
            } else {
                if (code == kL1Limit)
                    br.SkipBits(skip);
                break;
            }
        }
    }
    (this->*m_pfnSynth)(m_SubbandSamples, out, 12);
}

void CMpegAudioDecoder::DecodeLayer2(const MpegFrameJob& job, const uint8_t* frame, int16_t* out)
{
    CBitReader& br = m_Reader;
    br.Init(frame + (job.crc ? 6 : 4));
    const int entries = m_nEntries;
    const int limit = m_SubbandLimit;
    const int bound = JointBound(job.mode, job.modeExtension);
    int skip = 0;
    int e = 0;
    for (int g = 0; g < 4; ++g) {
        const int bits = kLayer2AllocBits[g];
        const uint8_t* classes = m_GroupClasses[g];
        // The entry guard keeps a pair that a damaged frame's joint-stereo mode moves across a
        // group boundary inside the arrays.
        for (int count = 0; count < m_GroupSize[g] && e < entries; ++count, ++e) {
            // The raw field is only an index into the group's list; the class it yields decides
            // the sample format from here on.
            const int cls = classes[br.GetBits(bits)];
            m_Allocation[e] = static_cast<uint8_t>(cls);
            m_Ratio[e] = m_Q[cls];
            // Counts the bits of one granule, not of one slot, because the sample loop skips once
            // per granule.
            if (e >= limit)
                skip += kLayer2GranuleBits[cls];
            if (e >= bound && e + 1 < entries) {
                m_Allocation[e + 1] = static_cast<uint8_t>(cls);
                m_Ratio[e + 1] = m_Q[cls];
                m_Code[e] = m_Code[e + 1] = static_cast<uint8_t>(cls + kL2PairBase);
                ++e;
                // Group sizes are in entries, so a pair must advance count as well as e.
                ++count;
            } else {
                m_Code[e] = static_cast<uint8_t>(cls);
            }
        }
    }
    // The order matters when limit equals e: the end marker must overwrite the limit marker so
    // that no bits are skipped.
    m_Code[limit] = kL2Limit;
    m_Code[e] = kL2End;
    // All selection fields precede the first scale factor in the stream, hence two passes. Silent
    // entries carry no field; their 4 falls through to the default case, and the 5 after the last
    // entry ends the second loop.
    for (int i = 0; i < entries; ++i)
        m_Selection[i] = m_Allocation[i] ? static_cast<uint8_t>(br.GetBits(2)) : 4;
    m_Selection[entries] = 5;
    for (int i = 0; m_Selection[i] <= 4; ++i) {
        const float ratio = m_Ratio[i];
        // The selection tells which of the three parts share a factor: 0 reads three, 1 shares
        // between the first two, 2 uses one for all, and 3 shares between the last two. That is
        // 18, 12, 6 or 12 bits.
        switch (m_Selection[i]) {
        case 0:
            m_Scale[0][i] = m_SF[br.GetBits(6)] * ratio;
            m_Scale[1][i] = m_SF[br.GetBits(6)] * ratio;
            m_Scale[2][i] = m_SF[br.GetBits(6)] * ratio;
            break;
        case 1:
            m_Scale[0][i] = m_Scale[1][i] = m_SF[br.GetBits(6)] * ratio;
            m_Scale[2][i] = m_SF[br.GetBits(6)] * ratio;
            break;
        case 2:
            m_Scale[0][i] = m_Scale[1][i] = m_Scale[2][i] = m_SF[br.GetBits(6)] * ratio;
            break;
        case 3:
            m_Scale[0][i] = m_SF[br.GetBits(6)] * ratio;
            m_Scale[1][i] = m_Scale[2][i] = m_SF[br.GetBits(6)] * ratio;
            break;
        default:
            break;
        }
    }
    for (int part = 0; part < 3; ++part) {
        const float* scale = m_Scale[part];
        for (int granule = 0; granule < 4; ++granule) {
            // Three parts of four granules of three slots make the 36 slots. Part 2, granule 3
            // starts at slot 33.
            float* x = m_SubbandSamples + 64 * 3 * (4 * part + granule);
            int i = 0;
            for (;;) {
                const int code = m_Code[i];
                if (code >= kL2End) {
                    if (code == kL2Limit)
                        br.SkipBits(skip);
                    break;
                }
                const bool pair = code >= kL2PairBase;
                const int cls = pair ? code - kL2PairBase : code;
                float v[3];
                if (cls == 0) {
                    v[0] = v[1] = v[2] = 0.0f;
                } else if (cls == 1 || cls == 2 || cls == 4) {
                    if (cls == 1) {
                        const int8_t* d = m_Degroup3[br.GetBits(5)];
                        v[0] = d[0], v[1] = d[1], v[2] = d[2];
                    } else if (cls == 2) {
                        const int8_t* d = m_Degroup5[br.GetBits(7)];
                        v[0] = d[0], v[1] = d[1], v[2] = d[2];
                    } else {
                        const int16_t* d = m_Degroup9[br.GetBits(10)];
                        v[0] = d[0], v[1] = d[1], v[2] = d[2];
                    }
                } else {
                    // Class 3 has 3-bit samples; from class 5 on the width is one less than the
                    // class, so class 5 reads 4 bits with offset 7 and class 17 reads 16.
                    const int n = cls == 3 ? 3 : cls - 1;
                    const int offset = (1 << (n - 1)) - 1;
                    for (int k = 0; k < 3; ++k)
                        v[k] = static_cast<float>(static_cast<int>(br.GetBits(n)) - offset);
                }
                for (int k = 0; k < 3; ++k)
                    x[64 * k + i] = v[k] * scale[i];
                // The right channel reuses the samples with its own scale, which is how a shared
                // subband keeps its stereo level.
                if (pair) {
                    for (int k = 0; k < 3; ++k)
                        x[64 * k + i + 1] = v[k] * scale[i + 1];
                    i += 2;
                } else {
                    i += 1;
                }
            }
        }
    }
    (this->*m_pfnSynth)(m_SubbandSamples, out, 36);
}
