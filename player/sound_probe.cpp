#include "sound_probe.h"

#include "player_codes.h"
#include "tag_readers.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kProbeBytes = 10240;

enum class RiffKind { None, Pcm, Unsupported };

std::uint32_t Le32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24); }
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

struct FormatRecord {
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSec = 0;
    std::uint16_t bitsPerSample = 0;
};

// Tags are cut off the data's extent; a tag that claims more than is left leaves nothing,
// never a negative length.
void CutTag(std::int64_t& dataLength, std::int64_t tagBytes, std::int64_t fileSize)
{
    dataLength = std::clamp<std::int64_t>(dataLength - tagBytes, 0, fileSize);
}

// A data chunk's size is believed when it is not 0 and the chunk ends where the audio ends (the
// file less its trailing tags, give or take the pad byte) or where another chunk begins: an id of
// four letters, digits or blanks (LIST, id3, JUNK, ...). Anything else, MPEG frames behind the
// claimed end for one, means that the writer never filled the size in.
bool ChunkSizeIsPlausible(const SoundFile& file, std::uint64_t start, std::uint64_t size, std::uint64_t audioEnd)
{
    if (size == 0) return false;
    const std::uint64_t end = start + size;
    if (end >= audioEnd) return true;
    if (end + (size & 1) == audioEnd) return true;
    std::uint8_t id[4];
    if (file.ReadAt(end + (size & 1), id, 4) != 4) return false;
    for (std::uint8_t c : id)
        if (!std::isalnum(c) && c != ' ') return false;
    return true;
}

// Offsets are 64-bit so that chunk sizes near 4 GiB cannot wrap the walk back to its start.
RiffKind WalkRiff(const SoundFile& file, ProbedStream& stream, FormatRecord& format)
{
    std::uint8_t h[18];
    if (file.ReadAt(0, h, 12) != 12 || std::memcmp(h, "RIFF", 4) != 0) return RiffKind::None;
    RiffKind kind = RiffKind::None;
    std::uint64_t offset = 12;
    stream.startOffset = offset;
    for (;;) {
        if (file.ReadAt(offset, h, 8) != 8) return kind;
        std::uint64_t size = Le32(h + 4);
        if (std::memcmp(h, "fmt ", 4) == 0) {
            std::uint8_t f[18];
            if (file.ReadAt(offset + 8, f, 18) != 18) return RiffKind::Unsupported;
            format.formatTag = Le16(f);
            format.channels = Le16(f + 2);
            format.samplesPerSec = Le32(f + 4);
            format.bitsPerSample = Le16(f + 14);
            if (format.formatTag == 1) kind = RiffKind::Pcm;
            else if (format.formatTag != 0x0050 && format.formatTag != 0x0055) return RiffKind::Unsupported;
        } else if (std::memcmp(h, "data", 4) == 0) {
            stream.startOffset = offset + 8;
            // The size bounds PCM. For MPEG it only serves the duration, and streaming writers
            // leave it 0 or too small: MPEG reads on to the end unless the size is believable.
            if (kind != RiffKind::Pcm && !ChunkSizeIsPlausible(file, stream.startOffset, size, stream.endOffset))
                size = stream.endOffset > stream.startOffset ? stream.endOffset - stream.startOffset : 0;
            if (static_cast<std::int64_t>(size) < stream.dataLength) stream.dataLength = static_cast<std::int64_t>(size);
            stream.endOffset = std::min(stream.endOffset, stream.startOffset + size);
            return kind;
        }
        offset += 8 + size + (size & 1);
        stream.startOffset = offset;
    }
}

void CopyText(char (&dest)[128], const std::string& text)
{
    std::size_t n = std::min(text.size(), sizeof dest - 1);
    std::memcpy(dest, text.data(), n);
    dest[n] = 0;
}

// Whether the frame at `frame` (stream info read into `info`, `available` bytes held, `toEnd`
// bytes of audio from it) is followed by a header of the same version, layer and sampling rate,
// or ends the audio.
bool NextHeaderAgrees(CMpegAudioDecoder& decoder, const std::uint8_t* frame, std::size_t available,
                      std::int64_t toEnd, const MpegStreamInfo& info)
{
    const int length = info.tagFrameBytes > 0 ? info.tagFrameBytes
                                              : CMpegAudioDecoder::FrameLength(info.layer, info.version, info.bitrate,
                                                                               info.sampleRate, info.padding);
    if (length <= 0) return false;
    if (length + 4 > toEnd) return true;
    MpegHeader next;
    return static_cast<std::size_t>(length) + 4 <= available && decoder.ParseHeader(frame + length, next) &&
           next.version == info.version && next.layer == info.layer && next.sampleRateIndex == info.sampleRateIndex;
}

// Finds the first frame in the 10240 bytes at the start offset and reads its stream
// information, committing it to the decoder. A sync is taken only when the frame it begins is
// followed by a header of its kind (or ends the audio): a stray 0xFF in a foreign header or in
// leftovers of an edit does not make the file unplayable or play as noise; the search goes on
// behind it. No sync at all: PLAYER_ERR_NO_SYNC; syncs, none of them a frame: PLAYER_ERR_BAD_STREAM.
int FindFirstFrame(const SoundFile& file, CMpegAudioDecoder& decoder, ProbedStream& stream)
{
    // The search window and, behind its last candidate, the 10240 bytes its stream info may use.
    std::vector<std::uint8_t> bytes(2 * kProbeBytes);
    const std::size_t got = file.ReadAt(stream.startOffset, bytes.data(), bytes.size());
    if (got == 0) return PLAYER_ERR_READ;
    const std::size_t window = std::min(got, kProbeBytes);
    const auto audioLeft = static_cast<std::int64_t>(stream.endOffset) - static_cast<std::int64_t>(stream.startOffset);
    int failure = PLAYER_ERR_NO_SYNC;
    for (std::size_t at = 0; at < window; ++at) {
        int sync = 0;
        if (!decoder.FindSync(bytes.data() + at, static_cast<int>(window - at), sync)) break;
        at += static_cast<std::size_t>(sync);
        failure = PLAYER_ERR_BAD_STREAM;
        const std::size_t available = std::min(got - at, kProbeBytes);
        if (decoder.ReadStreamInfo(bytes.data() + at, static_cast<int>(available), stream.mpeg, 1) &&
            NextHeaderAgrees(decoder, bytes.data() + at, available, audioLeft - static_cast<std::int64_t>(at),
                             stream.mpeg)) {
            stream.startOffset += at;
            return 0;
        }
    }
    return failure;
}

int SetUpMpeg(const SoundFile& file, CMpegAudioDecoder& decoder, ProbedStream& stream, SoundInfo& info)
{
    std::int64_t tagBytes = 0;
    if (ProbeId3v2(file, stream.startOffset, tagBytes))
        CutTag(stream.dataLength, tagBytes, static_cast<std::int64_t>(file.Size()));
    if (stream.startOffset == 0) {
        std::uint8_t first[4];
        if (file.ReadAt(0, first, 4) != 4) return PLAYER_ERR_READ;
        // A foreign 128-byte header in front of the stream.
        if (first[0] == 0) stream.startOffset = 128;
    }
    if (int error = FindFirstFrame(file, decoder, stream)) return error;
    const MpegStreamInfo& mpeg = stream.mpeg;
    stream.channels = mpeg.channels;
    stream.bitsPerSample = mpeg.bitsPerSample;
    stream.sampleRate = mpeg.sampleRate;
    std::int64_t frames = static_cast<std::uint32_t>(mpeg.frameCount);
    if (frames == 0 && mpeg.minFrameBytes > 0) frames = stream.dataLength / mpeg.minFrameBytes;
    std::int64_t pcmBytes = frames * std::max(mpeg.pcmBytesPerFrame, 0);
    stream.seconds = SampleFramesToSeconds(BytesToSampleFrames(pcmBytes, stream.bitsPerSample, stream.channels),
                                           stream.sampleRate);
    info.channels = stream.channels;
    info.bitsOrKbps = mpeg.bitrate / 1000;
    info.sampleRate = stream.sampleRate;
    info.seconds = stream.seconds;
    stream.kind = StreamKind::Mpeg;
    return 0;
}

// FLAC, Ogg, MP4 and ADTS files, recognised by their first bytes (behind an ID3v2 tag, which some
// writers put in front of FLAC and AAC too). Returns the container, or None for everything else.
CodecContainer FindCodecContainer(const SoundFile& file, std::uint64_t& start)
{
    std::uint64_t at = start;
    std::int64_t tagBytes = 0;
    ProbeId3v2(file, at, tagBytes);
    std::uint8_t head[12];
    const std::size_t got = file.ReadAt(at, head, sizeof head);
    const CodecContainer container = CodecStream::Recognise(head, got);
    if (container != CodecContainer::None) start = at;
    return container;
}

int SetUpCodec(CodecStream* codec, const SoundFile& file, CodecContainer container, ProbedStream& stream, SoundInfo& info)
{
    if (!codec) return PLAYER_ERR_FORMAT;
    if (int error = codec->Open(file, stream.startOffset, container)) return error;
    const CodecStreamInfo& c = codec->Info();
    stream.kind = StreamKind::Codec;
    stream.codec = codec;
    stream.channels = c.channels;
    stream.bitsPerSample = 16;
    stream.sampleRate = c.sampleRate;
    stream.pcmChunk = 4096;
    stream.dataLength = c.frames * 2 * c.channels;
    stream.endOffset = file.Size();
    stream.seconds = SampleFramesToSeconds(c.frames, c.sampleRate);
    if (info.title[0] == 0 && info.artist[0] == 0) {
        CopyText(info.title, c.title);
        CopyText(info.artist, c.artist);
    }
    info.channels = c.channels;
    info.bitsOrKbps = c.sourceBits > 0 ? c.sourceBits : c.kbps;
    info.sampleRate = c.sampleRate;
    info.seconds = stream.seconds;
    return 0;
}

}  // namespace

std::int64_t BytesToSampleFrames(std::int64_t bytes, int bitsPerSample, int channels)
{
    if (bitsPerSample <= 0 || channels <= 0 || bytes <= 0) return 0;
    if (bytes > 0x0FFFFFFF) return bytes / bitsPerSample / channels * 8;
    return bytes * 8 / bitsPerSample / channels;
}

std::int32_t SampleFramesToSeconds(std::int64_t frames, int sampleRate)
{
    if (sampleRate <= 0 || frames <= 0) return 0;
    return static_cast<std::int32_t>(std::min<std::int64_t>(frames / sampleRate, INT32_MAX));
}

int ProbeSoundFile(const SoundFile& file, CMpegAudioDecoder& decoder, ProbedStream& stream, SoundInfo& info,
                   CodecStream* codec)
{
    std::memset(&info, 0, sizeof info);
    stream = ProbedStream{};
    const auto fileSize = static_cast<std::int64_t>(file.Size());
    stream.dataLength = fileSize;

    std::string title, artist;
    if (ProbeId3v1(file, title, artist)) {
        CutTag(stream.dataLength, 128, fileSize);
        CopyText(info.title, title);
        CopyText(info.artist, artist);
    }
    std::int64_t lyricsBytes = 0;
    if (ProbeLyrics3(file, lyricsBytes)) CutTag(stream.dataLength, lyricsBytes, fileSize);
    // The trailing tags are kept out of what the decoder reads, so their bytes never play.
    stream.endOffset = static_cast<std::uint64_t>(stream.dataLength);

    FormatRecord format;
    switch (WalkRiff(file, stream, format)) {
    case RiffKind::Unsupported:
        return PLAYER_ERR_FORMAT;
    case RiffKind::Pcm:
        stream.kind = StreamKind::Pcm;
        stream.channels = format.channels;
        stream.bitsPerSample = format.bitsPerSample;
        stream.sampleRate = static_cast<int>(std::min<std::uint32_t>(format.samplesPerSec, INT32_MAX));
        stream.pcmChunk = stream.bitsPerSample == 8 ? 1024 : 4096;
        CopyText(info.title, "WAVE_FORMAT_PCM");
        CopyText(info.artist, "WAVE_FORMAT_PCM");
        stream.seconds = SampleFramesToSeconds(
            BytesToSampleFrames(stream.dataLength, stream.bitsPerSample, stream.channels), stream.sampleRate);
        info.channels = stream.channels;
        info.bitsOrKbps = stream.bitsPerSample;
        info.sampleRate = stream.sampleRate;
        info.seconds = stream.seconds;
        return 0;
    case RiffKind::None:
        break;
    }
    if (const CodecContainer container = FindCodecContainer(file, stream.startOffset); container != CodecContainer::None)
        return SetUpCodec(codec, file, container, stream, info);
    return SetUpMpeg(file, decoder, stream, info);
}
