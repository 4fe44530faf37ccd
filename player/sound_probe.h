#pragma once
// Working out what a sound file holds before anything is played: PCM in a RIFF WAVE file, MPEG
// audio inside a RIFF file (forms "WAVE" with tag 0x50/0x55, "RMP3", ...), or a plain MPEG audio
// stream with or without tags. The probe goes by the content, never by the file name.

#include "codec_stream.h"
#include "sound_file.h"

#include <mpegaudio/mpeg_audio_decoder.h>

#include <cstdint>

// A short description of a track, filled by the probe.
struct SoundInfo {
    char title[128];   // PCM: "WAVE_FORMAT_PCM"; MPEG: the ID3v1 title or empty
    char artist[128];  // PCM: "WAVE_FORMAT_PCM"; MPEG: the ID3v1 artist or empty
    std::int32_t channels;
    std::int32_t bitsOrKbps;  // PCM: bits per sample; MPEG: first frame's kbit/s, 0 with a VBR tag
    std::int32_t sampleRate;
    std::int32_t seconds;     // duration in whole seconds
};

// PCM from a WAV file and MPEG audio on our own code; everything else through CodecStream.
enum class StreamKind { Pcm, Mpeg, Codec };

// Where the audio is and how to play it.
struct ProbedStream {
    StreamKind kind = StreamKind::Mpeg;
    std::uint64_t startOffset = 0;  // first audio byte
    std::int64_t dataLength = 0;    // audio bytes (PCM: what is played; MPEG: for the duration)
    std::uint64_t endOffset = 0;    // MPEG: first byte behind the audio (the data chunk's end, or the
                                    // file less a trailing ID3v1 tag and Lyrics3 block); never read
    int channels = 0;
    int bitsPerSample = 0;
    int sampleRate = 0;
    int pcmChunk = 0;               // PCM bytes read per pass: 4096, or 1024 for 8-bit samples;
                                    // Codec: bytes of decoded PCM handed out per pass
    MpegStreamInfo mpeg{};          // the first frame's stream information (MPEG)
    int seconds = 0;
    CodecStream* codec = nullptr;   // Codec: the open stream (owned by the caller of the probe)
};

// Probes an open file. Clears `info` first. Returns 0, or the PLAYER_ERR_ code of the failure.
// For MPEG the decoder is left committed to the stream (sample rate, PCM bytes per frame). FLAC,
// Ogg, MP4/M4A and ADTS files are opened in `codec`, which then stays open on `file`; without a
// codec stream they fail with PLAYER_ERR_FORMAT.
int ProbeSoundFile(const SoundFile& file, CMpegAudioDecoder& decoder, ProbedStream& stream, SoundInfo& info,
                   CodecStream* codec = nullptr);

// Duration helpers, in integers as the durations are reported.
std::int64_t BytesToSampleFrames(std::int64_t bytes, int bitsPerSample, int channels);
std::int32_t SampleFramesToSeconds(std::int64_t frames, int sampleRate);
