// The order of a photo folder's list: the tournament replay of the selection sort against the
// plain selection sort it must match, at folder sizes from 1,000 to 100,000 names.
#include "slideshow/media_list.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

// Camera-like names with many repeats of the same prefix, and times with many equal values.
MediaList MakeList(std::size_t n)
{
    std::mt19937 rng(2024);
    MediaList list;
    list.entries.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%05u.JPG", static_cast<unsigned>(rng() % (n / 2 + 1)));
        list.entries.push_back({name, 130000000000000000ull + rng() % (n / 4 + 1) * 10000000ull});
    }
    return list;
}

template <void (*Sort)(MediaList&)>
void Run(benchmark::State& state)
{
    const MediaList original = MakeList(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        MediaList list = original;
        state.ResumeTiming();
        Sort(list);
        benchmark::DoNotOptimize(list.entries.data());
    }
}

void FastByName(MediaList& l) { SortByName(l, platform::text::CodePage::Utf8); }
void PlainByName(MediaList& l) { SelectionSortByName(l, platform::text::CodePage::Utf8); }
void FastByDate(MediaList& l) { SortByDate(l); }
void PlainByDate(MediaList& l) { SelectionSortByDate(l); }

BENCHMARK(Run<FastByName>)->Name("ByName/tournament")->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(Run<PlainByName>)->Name("ByName/selection")->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Run<FastByDate>)->Name("ByDate/tournament")->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(Run<PlainByDate>)->Name("ByDate/selection")->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// The show's set-up on a tree (SubFolders on): one walk, then the picture and music lists in name
// order (the walk looks at folders only) or date order (it looks up every file's time). The tree
// is GLIMMORA_BENCH_TREE (bench/slideshow/photo_bench.sh makes one of 100,000 files in 1,000
// folders); skipped without it. TreeWalk is the walk alone.
void TreeSetUp(benchmark::State& state)
{
    const char* tree = std::getenv("GLIMMORA_BENCH_TREE");
    if (!tree) {
        state.SkipWithError("GLIMMORA_BENCH_TREE names no tree");
        return;
    }
    const std::int32_t order = static_cast<std::int32_t>(state.range(0));
    const bool lists = state.range(1) != 0;
    for (auto _ : state) {
        std::vector<platform::file::DirEntry> found;
        ListMediaFolder(tree, true, found, order == kOrderByDate);
        state.counters["files"] = static_cast<double>(found.size());
        if (!lists) continue;
        MediaList pictures, music;
        ScanListing(pictures, found, kPicturePatterns, order, platform::text::CodePage::Utf8);
        ScanListing(music, found, kMusicPatterns, order, platform::text::CodePage::Utf8);
        benchmark::DoNotOptimize(pictures.entries.data());
    }
}
BENCHMARK(TreeSetUp)
    ->Name("TreeSetUp")
    ->ArgNames({"order", "lists"})
    ->Args({kOrderByName, 1})
    ->Args({kOrderByDate, 1})
    ->Args({kOrderByName, 0})
    ->Args({kOrderByDate, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK_MAIN();
