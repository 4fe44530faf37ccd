#pragma once
// The reading side of the decode loop, shared by the player's decode thread and by command-line
// tools: from a probed file to PCM, one pass at a time. It neither pauses nor touches a device;
// the caller decides what a pass costs (the player sleeps after a refill, a tool does not).

#include "sound_file.h"
#include "sound_probe.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class SoundStreamReader {
public:
    enum class Pass {
        Pcm,          // Pcm()/PcmBytes() hold the pass's output
        Refilled,     // MPEG: the input buffer was topped up from the file
        DecodeError,  // MPEG: a frame failed for a reason other than lack of data; call Resync
        End,          // nothing more to play
    };

    // Starts reading at the stream's start offset. MPEG: the input buffer holds `inputFrames`
    // frames of the largest size and is filled at once; nothing at or past the stream's end
    // offset (trailing tags, chunks behind the data) is read. `outputBytes` is the capacity of the
    // output buffer (one output block). Returns 0 or PLAYER_ERR_INVALID (nothing to read).
    int Begin(SoundFile& file, const ProbedStream& stream, int inputFrames, std::size_t outputBytes);

    // MPEG: chooses the decoder for the stream and steps over a VBR-tag frame.
    // Returns 0 or PLAYER_ERR_DECODER.
    int PrepareDecoder(CMpegAudioDecoder& decoder);

    Pass Next(CMpegAudioDecoder& decoder);

    // After DecodeError: one byte on, then the next frame sync, topping the buffer up as needed.
    // False when the file ends first.
    bool Resync(CMpegAudioDecoder& decoder);

    const std::uint8_t* Pcm() const { return m_output.data(); }
    std::size_t PcmBytes() const { return m_pcmBytes; }

    // Forgets the track; the buffers stay for the next one.
    void Reset();

private:
    // Reads from the file, never past the end of the audio.
    std::size_t ReadAudio(std::uint8_t* to, std::size_t bytes);
    std::size_t TopUp();

    SoundFile* m_file = nullptr;
    ProbedStream m_stream;
    std::vector<std::uint8_t> m_input;  // capacity plus a spare tail the decoder may read ahead into
    std::size_t m_capacity = 0;
    std::size_t m_readPos = 0;
    std::size_t m_available = 0;
    std::uint64_t m_audioLeft = 0;      // MPEG: bytes of the file still to read before the audio ends
    std::vector<std::uint8_t> m_output;
    std::size_t m_pcmBytes = 0;
    std::int64_t m_pcmRead = 0;
};

// Decodes a whole sound file exactly as the player reads it, without pauses and without a
// device: probe, then every pass in order. `pcm` receives each pass's output and may return
// false to stop; `decodeErrors` counts the failed frames. Returns 0 or a PLAYER_ERR_ code of
// the probe or the start.
int DecodeSoundFile(const std::string& path, CMpegAudioDecoder& decoder,
                    const std::function<bool(const std::uint8_t*, std::size_t)>& pcm,
                    ProbedStream* stream = nullptr, SoundInfo* info = nullptr, int* decodeErrors = nullptr);
