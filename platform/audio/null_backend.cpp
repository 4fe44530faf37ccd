// GLIMMORA_AUDIO=null: a sink that hears everything and keeps nothing; the common machinery paces it.
#include "backend.h"

namespace platform::audio {
namespace {

class NullBackend final : public Backend {
public:
    bool Open(const WaveFormat&) override { return true; }
    bool Play(const std::uint8_t*, std::size_t) override { return true; }
    void Close() override {}
};

}  // namespace

std::unique_ptr<Backend> MakeNullBackend() { return std::make_unique<NullBackend>(); }

}  // namespace platform::audio
