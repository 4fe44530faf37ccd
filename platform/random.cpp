/*
 * Forwards both free functions to one shared generator, whose state starts at 1.
 */
#include "random.h"

std::atomic<std::int32_t> LastRandomDraw{0};

namespace platform {
namespace {
RuntimeRandom g_random;
}

void SeedRandom(std::uint32_t seed) { g_random.Seed(seed); }
int DrawRandom() { return g_random.Next(); }

}  // namespace platform
