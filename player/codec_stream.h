#pragma once
// Music in the formats of today's folders: FLAC, Ogg Vorbis, Opus, AAC (in MP4/M4A or ADTS) and
// ALAC, decoded by FFmpeg's libraries. The probe recognises the container by its first bytes and
// opens the stream here; the decode loop then takes 16-bit PCM one pass at a time, as it takes
// PCM from a WAV file.
//
// What comes out: the stream's own sample rate (Opus: 48 kHz), one or two channels (more are
// mixed down to stereo), 16-bit signed little-endian samples; sources of more than 16 bits
// (24-bit lossless, the float output of the lossy decoders) are reduced with triangular dither.
// Lossless 16-bit sources come out sample-exact.
//
// The stream reads through the already opened SoundFile, never by name. Only the demuxer chosen
// from the first bytes and the five decoders above are used, whatever the file claims.
//
// Threads: Open on the caller's thread, Begin and Next on the decode thread; one at a time.

#include "sound_file.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

enum class CodecContainer { None, Flac, Ogg, Mp4, Adts };

// What Open learned; the output format, not the source's where they differ.
struct CodecStreamInfo {
    int channels = 0;        // 1 or 2
    int sampleRate = 0;
    int sourceBits = 0;      // lossless: bits per source sample; lossy: 0
    int kbps = 0;            // lossy: the stream's bit rate; 0 when unknown
    std::int64_t frames = 0; // duration in sample frames; 0 when unknown
    std::string title, artist;
};

class CodecStream {
public:
    enum class Pass { Pcm, DecodeError, End };

    CodecStream();
    ~CodecStream();
    CodecStream(const CodecStream&) = delete;
    CodecStream& operator=(const CodecStream&) = delete;

    // The container the bytes at a stream's start belong to, or None.
    static CodecContainer Recognise(const std::uint8_t* bytes, std::size_t count);

    // Opens the audio that begins at `startOffset` of `file` (which must stay open until Close)
    // and decodes its first frame, so that a file that cannot play fails here. Returns 0,
    // PLAYER_ERR_FORMAT (no audio stream this player decodes, or encrypted audio) or
    // PLAYER_ERR_BAD_STREAM (the stream cannot be read or decoded).
    int Open(const SoundFile& file, std::uint64_t startOffset, CodecContainer container);
    const CodecStreamInfo& Info() const;
    bool IsOpen() const;

    // Starts (again) from the first sample. False when the stream cannot be read any more.
    bool Begin();
    // Up to `capacity` bytes of whole sample frames (capacity holds at least one frame).
    // DecodeError: a packet failed to decode and was skipped; the next call goes on behind it.
    Pass Next(std::uint8_t* out, std::size_t capacity, std::size_t& bytes);

    void Close();

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};
