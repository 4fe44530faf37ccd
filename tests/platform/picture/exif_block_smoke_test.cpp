// A short run of the Exif block fuzz target (tests/fuzz/exif_block_fuzz.cpp) in every build: the
// encoders' files with Exif blocks, then many cut and mutated copies of them. The long campaigns
// run with libFuzzer (docs/fuzzing.md).
#include "tests/support/encoded_pictures.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void Feed(const std::string& bytes)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(ExifBlockFuzzSmoke, CutAndMutatedFilesOfEveryFormatAreReadSafely)
{
    testing_support::TempDir dir;
    const auto png = dir / "source.png";
    ASSERT_TRUE(testing_support::DrawQuarters(png, 16, 8));
    ASSERT_TRUE(testing_support::MakeExifFile(dir / "x.exif", 6, "2025:07:14 10:20:30"));
    std::vector<std::string> seeds;
    for (const char* name : {"a.png", "a.webp", "a.tif", "a.heic", "a.jxl", "a.jpg"}) {
        ASSERT_TRUE(testing_support::EncodePicture(png, dir / name)) << name;
        ASSERT_TRUE(testing_support::WriteExif(dir / name, 6, "2025:07:14 10:20:30")) << name;
        seeds.push_back(testing_support::ReadWholeFile(dir / name));
    }
    ASSERT_TRUE(testing_support::EncodePicture(png, dir / "a.avif", "--exif " + testing_support::Quoted(dir / "x.exif")));
    seeds.push_back(testing_support::ReadWholeFile(dir / "a.avif"));

    std::mt19937 rng(2026);
    for (const std::string& seed : seeds) {
        ASSERT_FALSE(seed.empty());
        Feed(seed);
        for (std::size_t cut = 0; cut < seed.size(); cut += 1 + seed.size() / 64) Feed(seed.substr(0, cut));
        for (int round = 0; round < 400; ++round) {
            std::string mutated = seed;
            // A few bytes set to values that matter to lengths and offsets.
            for (int i = 0; i < 1 + static_cast<int>(rng() % 4); ++i) {
                const std::uint8_t values[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, static_cast<std::uint8_t>(rng())};
                mutated[rng() % mutated.size()] = static_cast<char>(values[rng() % 6]);
            }
            Feed(mutated);
        }
    }
}

}  // namespace
