#pragma once
// The C run-time's rand/srand of the Windows tool chain, value for value, so that a seeded show
// takes the same turns on every platform.

#include <atomic>
#include <cstdint>

namespace platform {

class RuntimeRandom {
public:
    void Seed(std::uint32_t seed) { m_state = seed; }
    // 0..32767
    int Next()
    {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int>((m_state >> 16) & 0x7FFF);
    }

private:
    std::uint32_t m_state = 1;
};

// The process-wide generator, used by the window thread only.
void SeedRandom(std::uint32_t seed);
int DrawRandom();

}  // namespace platform

// The last value drawn by the slide scheduler, read by the music controller on its own thread.
extern std::atomic<std::int32_t> LastRandomDraw;
