// A libFuzzer target's entry point driven without libFuzzer, for a short smoke run in every build:
// each file named on the command line, then deterministic damage of it (cut short, bytes
// overwritten, bytes flipped), through LLVMFuzzerTestOneInput. Usage: SMOKE [-runs N] FILE...

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv)
{
    int runs = 40;
    int done = 0;
    for (int a = 1; a < argc; ++a) {
        if (std::strcmp(argv[a], "-runs") == 0 && a + 1 < argc) {
            runs = std::atoi(argv[++a]);
            continue;
        }
        std::ifstream in(argv[a], std::ios::binary);
        const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::uint32_t x = 2463534242u;
        auto next = [&] { x ^= x << 13; x ^= x >> 17; x ^= x << 5; return x; };
        for (int r = 0; r <= runs; ++r) {
            // The first byte is the target's selector; the file follows whole or damaged.
            std::string input = std::string(1, static_cast<char>(r)) + file;
            if (r > 0 && file.size() > 16) {
                switch (r % 3) {
                case 0: input.resize(1 + next() % file.size()); break;
                case 1:
                    for (int i = 0; i < 8; ++i) input[1 + next() % file.size()] = static_cast<char>(next());
                    break;
                default: {
                    const std::size_t at = 1 + next() % file.size();
                    for (std::size_t i = at; i < input.size() && i < at + 64; ++i) input[i] = static_cast<char>(~input[i]);
                }
                }
            }
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
            ++done;
        }
    }
    std::printf("%d inputs, no finding\n", done);
    return done > 0 ? 0 : 1;
}
