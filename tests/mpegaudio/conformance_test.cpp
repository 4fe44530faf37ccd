// Decodes the ISO/IEC 11172-4 and 13818-4 compliance bitstreams as the music player reads them and
// compares the negated output with the reference decoder's PCM.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "stream_reader.h"
#include "pcm_compare.h"

namespace {

namespace fs = std::filesystem;

fs::path ConformanceDir()
{
    return fs::path(GLIMMORA_SHARED_DIR) / "conformance" / "mpeg-audio";
}

std::vector<uint8_t> ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Decoded {
    int error = 0;
    ProbedStream stream;
    std::vector<int16_t> pcm;
};

Decoded DecodeFile(const fs::path& path)
{
    Decoded out;
    auto decoder = std::make_unique<CMpegAudioDecoder>();
    out.error = DecodeSoundFile(
        path.string(), *decoder,
        [&](const uint8_t* pcm, size_t size) {
            const size_t at = out.pcm.size();
            out.pcm.resize(at + size / 2);
            std::memcpy(out.pcm.data() + at, pcm, size);
            return true;
        },
        &out.stream);
    return out;
}

enum class Judge {
    Clean,        // whole band within 1 LSB RMS of the negated reference
    BandLimited,  // our band limit cuts content: judged after low-passing both below the limit
    Report,       // references that do not line up sample for sample (LSF intensity stereo): figures only
};

struct Stream {
    const char* name;
    Judge judge;
};

// The decoder never decodes the highest subband (and in Layer III the lines from its limit on):
// at 32 kHz it stops at 15.5 kHz, at the lower frequencies at about 46% of fs. l1-fl6 is a
// 44.1 kHz stream with content in the top subband (21.4-22 kHz), so it is judged below it too.
constexpr Stream kStreams[] = {
    {"l1-fl1", Judge::Clean},        {"l1-fl2", Judge::Clean},      {"l1-fl3", Judge::Clean},
    {"l1-fl4", Judge::BandLimited},   {"l1-fl5", Judge::Clean},       {"l1-fl6", Judge::BandLimited},
    {"l1-fl7", Judge::Clean},         {"l1-fl8", Judge::Clean},       {"l2-fl10", Judge::Clean},
    {"l2-fl11", Judge::Clean},       {"l2-fl12", Judge::Clean},     {"l2-fl13", Judge::BandLimited},
    {"l2-fl14", Judge::Clean},        {"l2-fl15", Judge::Clean},      {"l2-fl16", Judge::Clean},
    {"l2-test32", Judge::BandLimited}, {"l3-compl", Judge::Clean},    {"l3-he_32khz", Judge::BandLimited},
    {"l3-he_44khz", Judge::Clean},    {"l3-he_48khz", Judge::Clean},  {"l3-hecommon", Judge::Clean},
    {"l3-si", Judge::Clean},          {"l3-si_block", Judge::Clean},  {"l3-si_huff", Judge::Clean},
    {"l3-sin1k0db", Judge::Clean},   {"l3-test45", Judge::Report},   {"l3-test46", Judge::Report},
    {"M2L3_bitrate_16_all", Judge::BandLimited}, {"M2L3_bitrate_22_all", Judge::BandLimited},
    {"M2L3_bitrate_24_all", Judge::BandLimited}, {"M2L3_compl24", Judge::BandLimited},
    {"M2L3_noise", Judge::BandLimited},
};

class Conformance : public ::testing::TestWithParam<Stream> {};

TEST_P(Conformance, NegatedOutputMatchesReference)
{
    const Stream& stream = GetParam();
    const fs::path dir = ConformanceDir();
    if (!fs::exists(dir / (std::string(stream.name) + ".bit")))
        GTEST_SKIP() << "conformance streams not found in " << dir << "; skipped";
    const Decoded decoded = DecodeFile(dir / (std::string(stream.name) + ".bit"));
    ASSERT_EQ(decoded.error, 0);
    const std::vector<uint8_t> refBytes = ReadFile(dir / (std::string(stream.name) + ".pcm"));
    std::vector<int16_t> reference(refBytes.size() / 2);
    std::memcpy(reference.data(), refBytes.data(), reference.size() * 2);
    const MpegStreamInfo& info = decoded.stream.mpeg;
    const int channels = info.channels;
    const long samplesPerFrame = static_cast<long>(info.pcmBytesPerFrame / 2 / channels);
    const PcmComparison whole = ComparePcm(decoded.pcm, reference, channels, 2 * samplesPerFrame, true);
    std::printf("[ figures  ] %-20s %5d Hz %d ch  shift %5ld  samples %8ld  rms %.3f  max %d\n", stream.name,
                info.sampleRate, channels, whole.shift / channels, whole.compared, whole.rms, whole.maxDiff);
    EXPECT_GT(whole.compared, reference.size() / 2) << "less than half of the reference was compared";
    // Streams whose band the limit cuts are also compared below it: a little under the lowest
    // limit of the stream's rate (30 of 32 subbands at the lower frequencies, 31 otherwise), to
    // leave room for the filters' transition band.
    const bool cut = stream.judge == Judge::BandLimited || info.version != 1 || info.sampleRate == 32000;
    PcmComparison below;
    if (cut) {
        const double cutoff = (info.version == 1 ? 31.0 : 30.0) / 64.0 - 0.03;
        std::vector<int16_t> negated(decoded.pcm.size());
        for (size_t i = 0; i < negated.size(); ++i)
            negated[i] = static_cast<int16_t>(std::max(-32767, -decoded.pcm[i]));
        below = CompareBelow(negated, reference, channels, whole.shift, cutoff);
        std::printf("[ figures  ] %-20s below %.0f Hz: rms %.3f  max %d\n", stream.name, cutoff * info.sampleRate,
                    below.rms, below.maxDiff);
    }
    if (stream.judge == Judge::Clean) {
        EXPECT_LE(whole.rms, 1.0);
    } else if (stream.judge == Judge::BandLimited) {
        EXPECT_LE(below.rms, 1.0);
    }
}

INSTANTIATE_TEST_SUITE_P(IsoStreams, Conformance, ::testing::ValuesIn(kStreams),
                         [](const ::testing::TestParamInfo<Stream>& p) {
                             std::string name = p.param.name;
                             for (auto& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

}  // namespace
