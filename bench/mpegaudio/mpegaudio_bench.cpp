// Micro-benchmarks of the decoder's hot stages. Whole-process timings against mpg123 and
// ffmpeg are in compare.sh beside this file.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "decoder_access.h"

namespace {

std::vector<float> Random(int n)
{
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> dist(-1000.0f, 1000.0f);
    std::vector<float> v(n);
    for (auto& x : v)
        x = dist(rng);
    return v;
}

MpegDspTables& Tables()
{
    static MpegDspTables t = [] {
        MpegDspTables tables;
        BuildDspTables(tables);
        return tables;
    }();
    return t;
}

void BM_Dct32(benchmark::State& state)
{
    const auto x = Random(64);
    float y[32];
    for (auto _ : state) {
        Dct32(x.data(), 1, y, Tables());
        benchmark::DoNotOptimize(y);
    }
}
BENCHMARK(BM_Dct32);

void BM_Imdct36(benchmark::State& state)
{
    auto x = Random(18);
    for (auto _ : state) {
        Imdct36(x.data(), Tables());
        benchmark::DoNotOptimize(x.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Imdct36);

void BM_Imdct12x3(benchmark::State& state)
{
    auto x = Random(18);
    for (auto _ : state) {
        Imdct12x3(x.data(), Tables());
        benchmark::DoNotOptimize(x.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Imdct12x3);

// One slot of the synthesis window: 32 samples from the ring.
void BM_SynthesisWindowMono(benchmark::State& state)
{
    const auto ring = Random(512);
    int16_t out[32];
    int o = 0;
    for (auto _ : state) {
        WindowMono16(ring.data(), o, out);
        o = (o - 32) & 511;
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_SynthesisWindowMono);

void BM_SynthesisWindowStereo(benchmark::State& state)
{
    const auto ring = Random(512);
    int16_t out[64];
    int o = 0;
    for (auto _ : state) {
        WindowStereo16(ring.data(), o, out);
        o = (o - 32) & 511;
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_SynthesisWindowStereo);

// The hybrid filterbank of one long-block granule and channel (31 subbands).
void BM_HybridFilterLong(benchmark::State& state)
{
    auto d = MakeDecoder();
    const auto stream = MakeFrameBuffer(MakeHeader(1, 3, 9, 0, 0), {}, 1000);
    d->PrepareStream(stream.data(), 1000);
    MpegAudioDecoderTestAccess a{*d};
    const auto spectrum = Random(576);
    std::vector<float> cur(576), prev = Random(576), out(576);
    for (auto _ : state) {
        std::copy(spectrum.begin(), spectrum.end(), cur.begin());
        benchmark::DoNotOptimize(a.HybridFilter(cur.data(), prev.data(), out.data(), 0, 0, 558, 558, 558));
    }
}
BENCHMARK(BM_HybridFilterLong);

// The Huffman stage of one granule's big-values region: 279 pairs of table 24 (the escape
// table of high bit rates) with random values, then a count1 region.
void BM_HuffmanBigValues(benchmark::State& state)
{
    auto d = MakeDecoder();
    const auto stream = MakeFrameBuffer(MakeHeader(1, 3, 14, 0, 1), {}, 2000);
    d->PrepareStream(stream.data(), 2000);
    MpegAudioDecoderTestAccess a{*d};
    // Codes of table 24 for small random pairs, with sign bits, as an encoder would write them.
    static const char* const kCodes[4][4] = {{"1111", "1101", "101110", "1010000"},
                                             {"1110", "1100", "10101", "100110"},
                                             {"101111", "10110", "101001", "1001010"},
                                             {"1010001", "100111", "1001011", "1000110"}};
    std::mt19937 rng(3);
    BitWriter w;
    for (int i = 0; i < 279; ++i) {
        const int x = static_cast<int>(rng() % 4), y = static_cast<int>(rng() % 4);
        w.PutCode(kCodes[x][y]);
        if (x)
            w.Put(rng() & 1, 1);
        if (y)
            w.Put(rng() & 1, 1);
    }
    const auto bytes = w.Bytes(w.BitCount() / 8 + 64);
    std::vector<int32_t> lines(576);
    for (auto _ : state) {
        a.Reader().Init(bytes.data());
        a.Reader().SetLimit(bytes.data() + bytes.size() - 8);
        a.DecodeBigValues(lines.data(), 558, 24);
        benchmark::DoNotOptimize(lines.data());
    }
    state.SetItemsProcessed(state.iterations() * 279);
}
BENCHMARK(BM_HuffmanBigValues);

}  // namespace

BENCHMARK_MAIN();
