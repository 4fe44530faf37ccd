#include "mpeg_stream.h"

#include <cstring>
#include <vector>

namespace {

// The player probes this many bytes for the first frame.
constexpr int kProbeBytes = 10240;
// Input buffer: room for many frames, and more than the longest frame a header can claim.
constexpr int kBufferBytes = 65536;

class InputBuffer {
public:
    explicit InputBuffer(const MpegStreamIo& io) : m_io(io), m_data(kBufferBytes + 8) {}

    const uint8_t* At() const { return m_data.data() + m_pos; }
    int Available() const { return m_end - m_pos; }
    bool AtEnd() const { return m_eof; }
    void Advance(int n) { m_pos += n; }
    // Moves the unread bytes to the front and reads until the buffer is full or the input ends.
    void Refill()
    {
        std::memmove(m_data.data(), m_data.data() + m_pos, static_cast<size_t>(m_end - m_pos));
        m_end -= m_pos;
        m_pos = 0;
        while (m_end < kBufferBytes && !m_eof) {
            const size_t got = m_io.read(m_data.data() + m_end, static_cast<size_t>(kBufferBytes - m_end));
            if (got == 0)
                m_eof = true;
            m_end += static_cast<int>(got);
        }
        // The decoder copies frames before reading them; a zeroed tail keeps short reads defined.
        std::memset(m_data.data() + m_end, 0, 8);
    }
    bool Full() const { return m_pos == 0 && m_end == kBufferBytes; }

private:
    const MpegStreamIo& m_io;
    std::vector<uint8_t> m_data;
    int m_pos = 0;
    int m_end = 0;
    bool m_eof = false;
};

// A leading ID3v2 tag: "ID3", version, flags, then a 28-bit syncsafe size; a footer adds 10.
void SkipId3v2(InputBuffer& in)
{
    in.Refill();
    const uint8_t* p = in.At();
    if (in.Available() < 10 || std::memcmp(p, "ID3", 3) != 0 || ((p[6] | p[7] | p[8] | p[9]) & 0x80))
        return;
    long size = 10 + ((long{p[6]} << 21) | (long{p[7]} << 14) | (long{p[8]} << 7) | p[9]);
    if (p[5] & 0x10)
        size += 10;
    while (size > 0) {
        const int step = static_cast<int>(std::min<long>(size, in.Available()));
        in.Advance(step);
        size -= step;
        in.Refill();
        if (in.Available() == 0)
            return;
    }
}

const char* ReasonFor(int code)
{
    switch (code) {
    case MPA_ERR_NO_SYNC:
        return "no MPEG audio frame found";
    case MPA_ERR_BAD_HEADER:
        return "unsupported MPEG audio stream (free format, reserved header values or a damaged VBR tag)";
    case MPA_ERR_NEED_DATA:
        return "the stream is too short to decode";
    default:
        return "the stream cannot be decoded";
    }
}

// Finds the first frame within the probe window whose stream information reads and whose next
// frame starts with a header of the same kind, so that stray sync patterns in other data are
// not taken for a stream. Leaves the buffer at that frame.
bool FindFirstFrame(CMpegAudioDecoder& decoder, InputBuffer& in, MpegStreamInfo& info, std::string& error)
{
    int lastError = MPA_ERR_NO_SYNC;
    int searched = 0;
    while (searched < kProbeBytes) {
        int offset = 0;
        const int window = std::min(in.Available(), kProbeBytes - searched + 3);
        if (!decoder.FindSync(in.At(), window, offset)) {
            error = ReasonFor(lastError);
            return false;
        }
        in.Advance(offset);
        searched += offset;
        if (in.Available() < kProbeBytes && !in.AtEnd())
            in.Refill();
        MpegStreamInfo candidate;
        if (decoder.ReadStreamInfo(in.At(), std::min(in.Available(), kProbeBytes), candidate, 1)) {
            const int length = candidate.tagFrameBytes ? candidate.tagFrameBytes
                                                       : CMpegAudioDecoder::FrameLength(candidate.layer, candidate.version,
                                                                                        candidate.bitrate, candidate.sampleRate,
                                                                                        candidate.padding);
            MpegHeader next;
            const bool lastFrame = length + 4 > in.Available() && in.AtEnd();
            if (lastFrame || (length + 4 <= in.Available() && decoder.ParseHeader(in.At() + length, next) &&
                              next.version == candidate.version && next.layer == candidate.layer &&
                              next.sampleRateIndex == candidate.sampleRateIndex)) {
                info = candidate;
                return true;
            }
        } else {
            lastError = decoder.GetLastError();
        }
        in.Advance(1);
        searched += 1;
    }
    error = ReasonFor(lastError);
    return false;
}

}  // namespace

bool DecodeMpegStream(CMpegAudioDecoder& decoder, const MpegStreamIo& io, MpegStreamResult& result)
{
    decoder.Init();
    InputBuffer in(io);
    SkipId3v2(in);
    if (!FindFirstFrame(decoder, in, result.info, result.error))
        return false;
    if (!decoder.PrepareStream(in.At(), in.Available())) {
        result.error = result.info.layer == 2 ? "Layer II bit rate not allowed with the stream's channel mode"
                                              : ReasonFor(decoder.GetLastError());
        return false;
    }
    in.Advance(result.info.tagFrameBytes);
    std::vector<uint8_t> pcm(static_cast<size_t>(result.info.pcmBytesPerFrame));
    MpegFrameJob job;
    for (;;) {
        job.input = in.At();
        job.inputBytes = in.Available();
        job.output = pcm.data();
        if (decoder.DecodeFrame(job)) {
            in.Advance(job.inputBytes);
            ++result.framesDecoded;
            if (!io.write(pcm.data(), static_cast<size_t>(job.outputBytes))) {
                result.error = "cannot write the output";
                return false;
            }
            continue;
        }
        if (decoder.GetLastError() == MPA_ERR_NEED_DATA && !in.Full()) {
            if (in.AtEnd())
                break;  // a partial frame or a short tag at the end
            in.Refill();
            continue;
        }
        // Not a frame here (or one longer than any buffer can hold): step on and resynchronise.
        ++result.resyncs;
        in.Advance(1);
        int offset = 0;
        if (decoder.FindSync(in.At(), in.Available(), offset)) {
            in.Advance(offset);
        } else {
            if (in.AtEnd())
                break;
            in.Advance(std::max(0, in.Available() - 3));
            in.Refill();
        }
    }
    if (result.framesDecoded == 0) {
        result.error = "no frame could be decoded";
        return false;
    }
    return true;
}
