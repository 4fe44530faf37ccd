/*
 * Turns a probed sound file into blocks of PCM, one pass at a time. Begin must come first, then
 * PrepareDecoder, then repeated calls of Next. PCM is read straight into the output buffer, a
 * codec stream fills that buffer itself, and MPEG goes through an input buffer whose undecoded
 * part is described by m_readPos and m_available. A failed MPEG frame leaves that position
 * unmoved, so Resync has to run before the next pass. DecodeSoundFile drives the whole sequence
 * for one path.
 */
#include "stream_reader.h"

#include "player_codes.h"

#include <algorithm>
#include <cstring>

namespace {
// The decoder may load a few bytes beyond the data it is given.
constexpr std::size_t kReadAheadTail = 16;
}  // namespace

void SoundStreamReader::Reset()
{
    m_file = nullptr;
    m_capacity = m_readPos = m_available = m_pcmBytes = 0;
    m_audioLeft = 0;
    m_pcmRead = 0;
}

int SoundStreamReader::Begin(SoundFile& file, const ProbedStream& stream, int inputFrames, std::size_t outputBytes)
{
    Reset();
    m_file = &file;
    m_stream = stream;
    m_file->Seek(stream.startOffset);
    m_output.assign(outputBytes, 0);
    if (stream.kind == StreamKind::Pcm) return 0;
    if (stream.kind == StreamKind::Codec) return stream.codec && stream.codec->Begin() ? 0 : PLAYER_ERR_INVALID;
    // Both factors are widened before multiplying, so the product cannot overflow, and negatives
    // count as 0 and are refused below. 30 frames of at most 1441 bytes give 43230.
    std::uint64_t capacity = static_cast<std::uint64_t>(std::max(inputFrames, 0)) *
                             static_cast<std::uint64_t>(std::max(stream.mpeg.maxFrameBytes, 0));
    // The upper limit also keeps m_available within the int that the decoder calls take.
    if (capacity == 0 || capacity > (1u << 30)) return PLAYER_ERR_INVALID;
    // Without a VBR tag the largest size is the first frame's, and a damaged header can claim
    // up to kMaxFrameBytes: a buffer that cannot hold such a frame would end the track there.
    capacity = std::max<std::uint64_t>(capacity, CMpegAudioDecoder::kMaxFrameBytes);
    m_capacity = static_cast<std::size_t>(capacity);
    m_input.assign(m_capacity + kReadAheadTail, 0);
    // The offsets are unsigned, so an end at or before the start must become 0 rather than wrap to
    // a huge length.
    m_audioLeft = stream.endOffset > stream.startOffset ? stream.endOffset - stream.startOffset : 0;
    m_available = ReadAudio(m_input.data(), m_capacity);
    return m_available == 0 ? PLAYER_ERR_INVALID : 0;
}

int SoundStreamReader::PrepareDecoder(CMpegAudioDecoder& decoder)
{
    if (m_stream.kind != StreamKind::Mpeg) return 0;
    if (!decoder.PrepareStream(m_input.data(), static_cast<int>(m_available))) return PLAYER_ERR_DECODER;
    // The decoder has seen the tag frame by now, so only the read position moves. With 43230 bytes
    // held and a tag frame of 417, 42813 remain.
    std::size_t skip = std::min<std::size_t>(static_cast<std::size_t>(std::max(m_stream.mpeg.tagFrameBytes, 0)), m_available);
    m_readPos += skip;
    m_available -= skip;
    return 0;
}

std::size_t SoundStreamReader::ReadAudio(std::uint8_t* to, std::size_t bytes)
{
    std::size_t got = m_file->Read(to, static_cast<std::size_t>(std::min<std::uint64_t>(bytes, m_audioLeft)));
    m_audioLeft -= got;
    return got;
}

std::size_t SoundStreamReader::TopUp()
{
    // The undecoded rest moves to the front to make room behind it; source and destination may
    // overlap, which rules out memcpy.
    std::memmove(m_input.data(), m_input.data() + m_readPos, m_available);
    m_readPos = 0;
    std::size_t got = ReadAudio(m_input.data() + m_available, m_capacity - m_available);
    m_available += got;
    // What lies behind the data is stale; keep the decoder's read-ahead on zeros.
    std::memset(m_input.data() + m_available, 0, m_input.size() - m_available);
    return got;
}

SoundStreamReader::Pass SoundStreamReader::Next(CMpegAudioDecoder& decoder)
{
    if (m_stream.kind == StreamKind::Pcm) {
        const std::int64_t chunk = m_stream.pcmChunk;
        if (m_pcmRead > m_stream.dataLength) return Pass::End;
        std::int64_t n = chunk;
        m_pcmRead += chunk;
        // The last block is cut to what remains. With 10000 bytes and a chunk of 4096, the third
        // pass takes m_pcmRead to 12288 and n becomes 10000 - 8192 = 1808. When the length is an
        // exact multiple, n comes out as 0 and the pass ends the track.
        if (m_pcmRead > m_stream.dataLength) n = m_stream.dataLength - (m_pcmRead - chunk);
        n = std::min<std::int64_t>(n, static_cast<std::int64_t>(m_output.size()));
        // Silence goes in first, because a short read still hands out n bytes; 8-bit samples are
        // unsigned, with their midpoint at 0x80.
        std::memset(m_output.data(), m_stream.bitsPerSample == 8 ? 0x80 : 0, static_cast<std::size_t>(n));
        if (n <= 0 || m_file->Read(m_output.data(), static_cast<std::size_t>(n)) == 0) return Pass::End;
        m_pcmBytes = static_cast<std::size_t>(n);
        return Pass::Pcm;
    }

    if (m_stream.kind == StreamKind::Codec) {
        switch (m_stream.codec->Next(m_output.data(), m_output.size(), m_pcmBytes)) {
        case CodecStream::Pass::Pcm: return Pass::Pcm;
        case CodecStream::Pass::DecodeError: return Pass::DecodeError;
        case CodecStream::Pass::End: break;
        }
        return Pass::End;
    }

    MpegFrameJob job{};
    job.input = m_input.data() + m_readPos;
    job.inputBytes = static_cast<std::int32_t>(m_available);
    job.output = m_output.data();
    if (decoder.DecodeFrame(job)) {
        // The decoder has replaced inputBytes with the number of bytes it consumed; clamping keeps
        // m_available from wrapping below zero.
        std::size_t used = std::min<std::size_t>(static_cast<std::size_t>(std::max(job.inputBytes, 0)), m_available);
        m_readPos += used;
        m_available -= used;
        m_pcmBytes = std::min<std::size_t>(static_cast<std::size_t>(std::max(job.outputBytes, 0)), m_output.size());
        return Pass::Pcm;
    }
    // A refill yields no PCM, so the caller simply calls Next again. If nothing more can be read,
    // an incomplete last frame is dropped.
    if (decoder.GetLastError() == MPA_ERR_NEED_DATA) return TopUp() == 0 ? Pass::End : Pass::Refilled;
    return Pass::DecodeError;
}

bool SoundStreamReader::Resync(CMpegAudioDecoder& decoder)
{
    // The codec stream has already stepped over the packet that failed.
    if (m_stream.kind == StreamKind::Codec) return true;
    // Without this step the search would find the header that just failed again.
    if (m_available > 0) {
        ++m_readPos;
        --m_available;
    }
    for (;;) {
        int offset = 0;
        if (decoder.FindSync(m_input.data() + m_readPos, static_cast<int>(m_available), offset)) {
            m_readPos += static_cast<std::size_t>(offset);
            m_available -= static_cast<std::size_t>(offset);
            return true;
        }
        // No sync in what is held: only the last three bytes may still begin one, so the rest
        // makes room for more of the file (junk longer than the buffer must not end the track).
        std::size_t keep = std::min<std::size_t>(m_available, 3);
        // With 1000 bytes held, 997 are skipped and 3 kept. Each further turn needs at least one
        // new byte, so the loop ends with the audio.
        m_readPos += m_available - keep;
        m_available = keep;
        if (TopUp() == 0) return false;
    }
}

int DecodeSoundFile(const std::string& path, CMpegAudioDecoder& decoder,
                    const std::function<bool(const std::uint8_t*, std::size_t)>& pcm, ProbedStream* streamOut,
                    SoundInfo* infoOut, int* decodeErrors)
{
    SoundFile file;
    if (!file.Open(path)) return PLAYER_ERR_OPEN;
    decoder.Init();
    ProbedStream stream;
    SoundInfo info;
    CodecStream codec;
    int error = ProbeSoundFile(file, decoder, stream, info, &codec);
    // Copied out before the error check, so the caller also gets what a failed probe had filled
    // in.
    if (streamOut) *streamOut = stream;
    if (infoOut) *infoOut = info;
    if (error) return error;
    SoundStreamReader reader;
    std::size_t outputBytes = stream.kind != StreamKind::Mpeg ? static_cast<std::size_t>(stream.pcmChunk)
                                                             : static_cast<std::size_t>(std::max(stream.mpeg.pcmBytesPerFrame, 0));
    if ((error = reader.Begin(file, stream, 128, outputBytes)) != 0) return error;
    if ((error = reader.PrepareDecoder(decoder)) != 0) return error;
    int errors = 0;
    for (bool going = true; going;) {
        switch (reader.Next(decoder)) {
        case SoundStreamReader::Pass::Pcm:
            // A callback that returns false ends the loop, and the result is still 0.
            going = pcm(reader.Pcm(), reader.PcmBytes());
            break;
        case SoundStreamReader::Pass::Refilled:
            break;
        case SoundStreamReader::Pass::DecodeError:
            ++errors;
            going = reader.Resync(decoder);
            break;
        case SoundStreamReader::Pass::End:
            going = false;
            break;
        }
    }
    if (decodeErrors) *decodeErrors = errors;
    return 0;
}
