#pragma once
// CMpegAudioDecoder: MPEG-1, MPEG-2 and MPEG-2.5 audio, Layers I, II and III, to 16-bit PCM,
// one frame per call.
//
// Contract
// - One decoder per player. It is not thread-safe and takes no lock: one thread at a time.
// - It allocates nothing and holds no resource; all state, tables included, lives in the object
//   (about 90 KB: allocate it once, statically or on the heap). There is no tear-down.
// - Operations return 1 on success and 0 on failure; a failure records a code that
//   GetLastError returns. Success never clears the code.
// - Byte pointers handed in are only read during the call; the decoder keeps no pointer to them.
//
// Order of use (the music player's):
//   1. Init()                       before every track; builds every table.
//   2. FindSync / ReadStreamInfo    on the first bytes of the audio data (commit = 1).
//   3. PrepareStream                on a buffer that starts with the first frame; then the caller
//                                   steps over info.tagFrameBytes so a VBR-tag frame is not played.
//   4. DecodeFrame                  frame after frame. On MPA_ERR_NEED_DATA the caller keeps the
//                                   unread bytes and supplies more; on any other code it steps one
//                                   byte forward and searches the next sync with FindSync.
//
// Output: the stream's own rate, channels as coded (1 for single channel, else 2; dual channel
// plays as stereo), signed 16-bit native-endian samples (little-endian on our targets),
// interleaved left first. The output's polarity is inverted against the ISO reference synthesis,
// and the highest of the 32 subbands is never decoded.

#include <cstdint>

#include "bit_reader.h"

// Error codes kept by the decoder.
enum : int {
    MPA_ERR_NO_SYNC = 3,      // first byte not 0xFF, or second byte's high nibble not 0xF/0xE
    MPA_ERR_BAD_HEADER = 4,   // reserved/free-format field values, or an Xing tag with no counts
    MPA_ERR_NEED_DATA = 5,    // too few bytes for the sync search, the stream info or the frame
    MPA_ERR_NOT_PREPARED = 6, // DecodeFrame without a successful PrepareStream since Init
};

// A decoded 4-byte frame header.
struct MpegHeader {
    int32_t version = 0;          // 1 = MPEG-1, 2 = MPEG-2, 3 = MPEG-2.5
    int32_t layer = 0;            // 1, 2 or 3
    int32_t crc = 0;              // 1 when a 16-bit CRC follows the header (never verified)
    int32_t bitrateIndex = 0;     // 1..14
    int32_t sampleRateIndex = 0;  // 0..2
    int32_t padding = 0;
    int32_t privateBit = 0;
    int32_t mode = 0;             // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
    int32_t modeExtension = 0;
    int32_t rightsBit = 0;
    int32_t copyBit = 0;
    int32_t emphasis = 0;         // kept, never applied
};

// What ReadStreamInfo reports about a stream.
struct MpegStreamInfo : MpegHeader {
    int32_t channels = 0;          // 1 when mode is 3, else 2
    int32_t bitsPerSample = 0;     // always 16
    int32_t sampleRate = 0;        // Hz
    int32_t bitrate = 0;           // bit/s of the first frame; 0 when a VBR tag was found
    int32_t frameCount = 0;        // from the VBR tag; 0 without one
    int32_t tagFrameBytes = 0;     // length of the first frame when it carries a VBR tag, else 0
    int32_t streamBytes = 0;       // from the VBR tag; 0 without one
    int32_t minFrameBytes = 0;     // smallest frame length to expect
    int32_t maxFrameBytes = 0;     // largest frame length to expect at the stream's bit rates
    int32_t pcmBytesPerFrame = 0;  // samples per frame x channels x 2
};

// The record DecodeFrame works on.
struct MpegFrameJob : MpegHeader {  // out: the frame's own header
    int32_t bitrate = 0;            // out: the frame's bit rate in bit/s
    const uint8_t* input = nullptr; // in: the frame's first byte
    int32_t inputBytes = 0;         // in: bytes readable from input; out: the frame's length
    void* output = nullptr;         // in: room for pcmBytesPerFrame bytes, 2-byte aligned
    int32_t outputBytes = 0;        // out: PCM bytes written (the committed size per frame)
};

// Layer III side information of one granule and channel (field names of ISO/IEC 11172-3).
struct GranuleInfo {
    int32_t part2_3_length = 0;
    int32_t big_values = 0;
    int32_t global_gain = 0;  // minus 2 in middle/side frames (the 1/sqrt2 of the M/S step)
    int32_t scalefac_compress = 0;
    int32_t window_switching_flag = 0;
    int32_t block_type = 0;
    int32_t mixed_block_flag = 0;
    int32_t table_select[3] = {};
    int32_t subblock_gain[3] = {};
    int32_t region0_count = 0;
    int32_t region1_count = 0;
    int32_t preflag = 0;
    int32_t scalefac_scale = 0;
    int32_t count1table_select = 0;
};

struct Layer3SideInfo {
    int32_t main_data_begin = 0;
    int32_t private_bits = 0;
    int32_t scfsi[2] = {};
    GranuleInfo granules[2][2] = {};  // [granule slot][channel]
};

struct ScaleFactors {
    int32_t longBands[23] = {};
    int32_t shortBands[3][13] = {};  // [window][band]
};

struct LsfIntensityInfo {
    int32_t counts[3] = {};
    int32_t slen[3] = {};
    int32_t intensity_scale = 0;
};

struct GranuleBands {
    int32_t isShort = 0;
    int32_t lastNonZeroBand = 0;
    int32_t longBandCount = 0;
    int32_t lastNonZeroShort[3] = {};
};

// Cosine factors and windows of the transforms, built by Init.
struct MpegDspTables {
    float dct[31] = {};  // 0.5 / cos((2k + 1) pi / 4N) for N = 16, 8, 4, 2, 1
    float c72[18] = {};
    float c36[9] = {};
    float c9[9][4] = {};
    float c24[6] = {};
    float c12[3] = {};
    float r3 = 0;
    float imdctWindow[4][36] = {};  // by block type, with the folding signs applied
};

// The transform kernels, free so that benches and tests can drive them directly.
// y[m] = sum x[k * stride] cos((2k + 1) m pi / 64), m, k = 0..31.
void Dct32(const float* x, int stride, float* y, const MpegDspTables& t);
// 36-point IMDCT of one subband, in place, folded outputs (see hybrid.cpp).
void Imdct36(float* x, const MpegDspTables& t);
// Three 12-point IMDCTs of one window-interleaved short-block subband, in place.
void Imdct12x3(float* x, const MpegDspTables& t);
// The synthesis window over one channel's ring at offset o (where the newest slot's DCT output
// sits): 32 samples, consecutive (mono) or every second one (one channel of a stereo pair).
void WindowMono16(const float* ring, int o, int16_t* out);
void WindowStereo16(const float* ring, int o, int16_t* out);
// Builds every table of MpegDspTables.
void BuildDspTables(MpegDspTables& t);

class CMpegAudioDecoder {
public:
    CMpegAudioDecoder() = default;
    CMpegAudioDecoder(const CMpegAudioDecoder&) = delete;
    CMpegAudioDecoder& operator=(const CMpegAudioDecoder&) = delete;

    // Builds every table and forgets the stream (DecodeFrame needs a new PrepareStream).
    void Init();
    // Finds the first 0xFF followed by a byte whose high nibble is 0xF or 0xE, below length - 3.
    // Returns 1 with offset at it, else 0 with MPA_ERR_NEED_DATA (offset 0).
    int FindSync(const uint8_t* data, int length, int& offset);
    // Decodes the 4 bytes at `bytes`; 1 when valid, else 0 with MPA_ERR_NO_SYNC or _BAD_HEADER.
    int ParseHeader(const uint8_t* bytes, MpegHeader& header);
    // Describes the stream whose first frame is at `bytes` (at least 156 readable bytes, else
    // MPA_ERR_NEED_DATA). With commit = 1 the sample rate and PCM size per frame become the ones
    // DecodeFrame uses.
    int ReadStreamInfo(const uint8_t* bytes, int length, MpegStreamInfo& info, int commit);
    // Sets the decoder up for the stream whose first frame is at `bytes`: commits its stream
    // info, resets the synthesis and the Layer III state and chooses the layer decoder. Fails
    // with the header codes, or when a Layer II bit rate is not allowed with its mode (the
    // error code is then left as it was). After a failure DecodeFrame refuses to run.
    int PrepareStream(const uint8_t* bytes, int length);
    // Decodes the frame at job.input. On success job.inputBytes is the frame's length (the
    // caller steps over it) and job.outputBytes PCM bytes were written to job.output. On failure
    // nothing is consumed or written: MPA_ERR_NEED_DATA when the buffer ends inside the frame,
    // MPA_ERR_NO_SYNC / _BAD_HEADER when input holds no valid header, MPA_ERR_NOT_PREPARED
    // before a successful PrepareStream.
    int DecodeFrame(MpegFrameJob& job);
    int GetLastError() const { return m_nLastError; }

    // Frame length in bytes for a header's layer, version and padding at bit rate br (bit/s)
    // and sampling frequency fs (Hz).
    static int FrameLength(int layer, int version, int br, int fs, int padding);
    // Largest length any header can claim at any committed rate: the most DecodeFrame asks for.
    static constexpr int kMaxFrameBytes = 6913;

private:
    friend struct MpegAudioDecoderTestAccess;

    using LayerDecoder = void (CMpegAudioDecoder::*)(const MpegFrameJob& job, const uint8_t* frame, int16_t* out);
    using SynthRoutine = void (CMpegAudioDecoder::*)(const float* samples, int16_t* out, int countOrChannel);
    using GranuleRoutine = void (CMpegAudioDecoder::*)(int16_t* pcm, int g);

    static constexpr int kEntries = 64;
    // Bytes after a frame's start that a damaged Layer I or II body can make the reader touch:
    // 64 entries of allocation, selection and scale factors plus 12 granules of 48-bit samples.
    static constexpr int kLayer12ReadBytes = 4864;
    static constexpr int kFrameCopyBytes = kMaxFrameBytes + kLayer12ReadBytes;
    static constexpr int kReservoirBytes = 8192;
    // Kept free at the reservoir's end for the reader's lookahead past the last main-data byte.
    static constexpr int kReservoirTail = 64;

    void SetError(int code) { m_nLastError = code; }
    int SubbandLimit() const;

    // Layers I and II.
    int SetupLayer1(const MpegStreamInfo& info);
    int SetupLayer2(const MpegStreamInfo& info);
    void DecodeLayer1(const MpegFrameJob& job, const uint8_t* frame, int16_t* out);
    void DecodeLayer2(const MpegFrameJob& job, const uint8_t* frame, int16_t* out);
    static int JointBound(int mode, int modeExtension);

    // Layer III.
    int SetupLayer3(const MpegStreamInfo& info);
    void DecodeLayer3(const MpegFrameJob& job, const uint8_t* frame, int16_t* out);
    int ReadSideInfoMpeg1();
    int ReadSideInfoLsf(int g);
    void DecodeGranule(const MpegFrameJob& job, int16_t* pcm, int g);
    void ReadScaleFactorsMpeg1(int g, int c);
    void ReadScaleFactorsLsf(int g, int c);
    void DecodeBigValues(int32_t* dst, int n, int tableSelect);
    int DecodeCount1(int32_t* dst, int n, int bits, int tableSelect);
    void Requantize(float* x, int g, int c);
    void MsStereo(int g, int n);
    void IntensityStereoMpeg1(int g);
    void IntensityStereoLsf(int g);
    void Antialias(float* x, int b);
    void AliasReduction(int g);
    int BandEnd(int isShort, int band) const { return isShort ? m_ShortBandEnd[band] : m_LongBandEnd[band]; }
    void HybridGranuleMono(int16_t* pcm, int g);
    void HybridGranuleStereo(int16_t* pcm, int g);
    void HybridGranuleChannel(int16_t* pcm, int g, int c);
    int HybridFilter(float* cur, float* prev, float* out, int blockType, int mixed, int longLines, int lines,
                     int prevLines);
    static void FrequencyInversion(float* out, int extent);
    float* Spectrum(int c, int g) { return m_SubbandSamples + (c * 2 + g) * 576; }

    // Synthesis.
    void SynthReset();
    void SynthSlotsMono(const float* samples, int16_t* out, int slots);
    void SynthSlotsStereo(const float* samples, int16_t* out, int slots);
    void SynthGranuleMono(const float* granule, int16_t* out, int unused);
    void SynthGranuleStereo(const float* granule, int16_t* out, int channel);

    // Table building (Init).
    void BuildLayer12Tables();
    void BuildLayer3Tables();

    // Header and stream state.
    int m_nLastError = 0;
    int m_nCommittedRate = 0;
    int m_nCommittedPcmBytes = 0;
    int m_nFrameBytes = 0;
    LayerDecoder m_pfnLayerDecoder = nullptr;
    SynthRoutine m_pfnSynth = nullptr;
    GranuleRoutine m_pfnGranule = nullptr;
    int m_SubbandLimit = 0;
    alignas(16) float m_SubbandSamples[2304] = {};
    CBitReader m_Reader;
    // The frame being decoded, with a zeroed tail, so that no damaged body reads past our memory.
    alignas(16) uint8_t m_FrameCopy[kFrameCopyBytes] = {};

    // Layer I and II per-stream values and per-frame arrays.
    int m_nEntries = 0;
    int m_nChannels = 0;
    int m_GroupSize[4] = {};
    const uint8_t* m_GroupClasses[4] = {};
    uint8_t m_Allocation[kEntries + 2] = {};
    uint8_t m_Code[kEntries + 2] = {};
    uint8_t m_Selection[kEntries + 2] = {};
    float m_Ratio[kEntries + 2] = {};
    float m_Scale[3][kEntries + 2] = {};

    // Layer III per-stream values.
    int m_nStreamVersion = 0;
    int m_nMixedLongBands = 0;
    int m_nMaxLines = 0;
    int m_nLongEnd = 0;
    int m_nShortEnd = 0;
    int m_nGranulePcmSamples = 0;
    int m_LongBandEnd[22] = {};
    int m_ShortBandEnd[13] = {};
    int m_LongBandWidth[22] = {};
    int m_ShortBandWidth[13] = {};
    // Layer III per-frame and carried state.
    alignas(16) uint8_t m_Reservoir[kReservoirBytes] = {};
    int m_ReservoirFill = 0;
    int m_MainDataStart = 0;
    int m_MainDataBitPos = 0;
    int m_LsfGranule = 0;
    int m_MsStereo = 0;
    int m_IntensityStereo = 0;
    Layer3SideInfo m_SideInfo;
    ScaleFactors m_ScaleFactors[2][2];
    LsfIntensityInfo m_LsfIntensity;
    GranuleBands m_GranuleBands[2][2];
    int m_NonZeroLines[2][2] = {};
    // The Huffman stage's integers for the channels of the current granule.
    alignas(16) int32_t m_Quantized[2][576] = {};
    alignas(16) float m_HybridOut[576] = {};

    // Synthesis state.
    alignas(16) float m_SynthHistory[2][512] = {};
    int m_SynthOffset[2] = {};

    // Tables built by Init.
    float m_R1[16] = {};
    float m_Q[18] = {};
    float m_SF[64] = {};
    int8_t m_Degroup3[32][3] = {};
    int8_t m_Degroup5[128][3] = {};
    int16_t m_Degroup9[1024][3] = {};
    float m_GainTable[262] = {};
    float m_ScaleFactorTable[2][4][32] = {};
    float m_SubblockGainTable[8] = {};
    float m_Pow43Small[64] = {};
    float m_IntensityRatioTable[2][16][2] = {};  // positions 7..15 all act as the illegal one
    float m_LsfIntensityTable[2][2][64][2] = {};
    float m_AntialiasTable[8][2] = {};
    MpegDspTables m_Dsp;
};
