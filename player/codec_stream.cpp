#include "codec_stream.h"

#include "player_codes.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/encryption_info.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr int kIoBufferBytes = 32768;
// What the demuxer may read and decode to learn the stream's parameters: a little, so that a
// damaged file fails fast instead of being searched through.
constexpr std::int64_t kProbeBytes = 1 << 20;
constexpr std::int64_t kAnalyzeMicroseconds = 2'000'000;
// Packets in a row that may fail before the first frame: a file that decodes none of them is not
// playable.
constexpr int kFirstFrameAttempts = 64;

bool IsPlayedCodec(AVCodecID id)
{
    return id == AV_CODEC_ID_FLAC || id == AV_CODEC_ID_ALAC || id == AV_CODEC_ID_VORBIS || id == AV_CODEC_ID_OPUS ||
           id == AV_CODEC_ID_AAC;
}

const char* DemuxerName(CodecContainer c)
{
    switch (c) {
    case CodecContainer::Flac: return "flac";
    case CodecContainer::Ogg: return "ogg";
    case CodecContainer::Mp4: return "mov";
    case CodecContainer::Adts: return "aac";
    case CodecContainer::None: break;
    }
    return nullptr;
}

// The file, seen from FFmpeg: bytes from the stream's start to the file's end.
struct FileIo {
    const SoundFile* file = nullptr;
    std::uint64_t base = 0;
    std::uint64_t position = 0;  // relative to base

    std::uint64_t Size() const { return file->Size() > base ? file->Size() - base : 0; }

    static int Read(void* opaque, std::uint8_t* buffer, int bytes)
    {
        auto* io = static_cast<FileIo*>(opaque);
        if (bytes <= 0) return 0;
        std::size_t got = io->file->ReadAt(io->base + io->position, buffer, static_cast<std::size_t>(bytes));
        io->position += got;
        return got == 0 ? AVERROR_EOF : static_cast<int>(got);
    }

    static std::int64_t Seek(void* opaque, std::int64_t offset, int whence)
    {
        auto* io = static_cast<FileIo*>(opaque);
        const auto size = static_cast<std::int64_t>(io->Size());
        switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE: return size;
        case SEEK_SET: break;
        case SEEK_CUR: offset += static_cast<std::int64_t>(io->position); break;
        case SEEK_END: offset += size; break;
        default: return AVERROR(EINVAL);
        }
        if (offset < 0) return AVERROR(EINVAL);
        io->position = static_cast<std::uint64_t>(offset);
        return offset;
    }
};

void QuietFfmpeg()
{
    // FFmpeg reports damaged input on standard error, where it would mix with the trace.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

}  // namespace

struct CodecStream::Impl {
    // Where the stream was opened from, for Begin.
    const SoundFile* file = nullptr;
    std::uint64_t startOffset = 0;
    CodecContainer container = CodecContainer::None;

    FileIo io;
    AVIOContext* avio = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int streamIndex = -1;

    // The resampler's input as it was set up; a frame that differs sets it up again.
    int inRate = 0;
    int inFormat = -1;
    AVChannelLayout inLayout{};
    AVChannelLayout outLayout{};

    CodecStreamInfo info;
    std::size_t frameBytes = 0;
    std::vector<std::uint8_t> pending;  // converted PCM not yet handed out, from `taken` on
    std::size_t taken = 0;
    bool flushed = false;    // the decoder has been told that no more packets come
    bool ended = false;      // the decoder and the resampler are empty
    bool begun = false;      // PCM has been handed out since Open

    ~Impl() { Release(); }

    void Release()
    {
        swr_free(&resampler);
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
        if (avio) {
            av_freep(&avio->buffer);
            avio_context_free(&avio);
        }
        av_packet_free(&packet);
        av_frame_free(&frame);
        av_channel_layout_uninit(&inLayout);
        av_channel_layout_uninit(&outLayout);
        inRate = 0;
        inFormat = -1;
        streamIndex = -1;
        pending.clear();
        taken = 0;
        flushed = ended = begun = encrypted = false;
    }

    int Open()
    {
        Release();
        info = CodecStreamInfo{};
        QuietFfmpeg();
        const AVInputFormat* demuxer = av_find_input_format(DemuxerName(container));
        if (!demuxer) return PLAYER_ERR_FORMAT;
        io = FileIo{file, startOffset, 0};
        auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes));
        if (!buffer) return PLAYER_ERR_BAD_STREAM;
        avio = avio_alloc_context(buffer, kIoBufferBytes, 0, &io, &FileIo::Read, nullptr, &FileIo::Seek);
        if (!avio) {
            av_free(buffer);
            return PLAYER_ERR_BAD_STREAM;
        }
        format = avformat_alloc_context();
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (!format || !packet || !frame) return PLAYER_ERR_BAD_STREAM;
        format->pb = avio;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        format->probesize = kProbeBytes;
        format->max_analyze_duration = kAnalyzeMicroseconds;
        if (avformat_open_input(&format, nullptr, demuxer, nullptr) < 0) {
            format = nullptr;  // freed by the failed open; the I/O context is still ours
            return PLAYER_ERR_BAD_STREAM;
        }
        if (avformat_find_stream_info(format, nullptr) < 0) return PLAYER_ERR_BAD_STREAM;
        streamIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (streamIndex < 0) return PLAYER_ERR_FORMAT;  // no audio at all (a video-only file)
        AVStream* stream = format->streams[streamIndex];
        for (unsigned i = 0; i < format->nb_streams; ++i)
            if (static_cast<int>(i) != streamIndex) format->streams[i]->discard = AVDISCARD_ALL;
        const AVCodecParameters* par = stream->codecpar;
        if (!IsPlayedCodec(par->codec_id)) return PLAYER_ERR_FORMAT;
        if (av_stream_get_side_data(stream, AV_PKT_DATA_ENCRYPTION_INIT_INFO, nullptr)) return PLAYER_ERR_FORMAT;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        if (!codec) return PLAYER_ERR_FORMAT;
        decoder = avcodec_alloc_context3(codec);
        if (!decoder || avcodec_parameters_to_context(decoder, par) < 0) return PLAYER_ERR_BAD_STREAM;
        decoder->pkt_timebase = stream->time_base;
        decoder->thread_count = 1;
        if (avcodec_open2(decoder, codec, nullptr) < 0) return PLAYER_ERR_BAD_STREAM;

        // The first frame says what comes out (HE-AAC, for one, doubles the rate it declares).
        int failures = 0;
        for (;;) {
            const Pass pass = Pull();
            if (pass == Pass::Pcm && Held() > 0) break;
            if (pass == Pass::End || (pass == Pass::DecodeError && ++failures >= kFirstFrameAttempts))
                return encrypted ? PLAYER_ERR_FORMAT : PLAYER_ERR_BAD_STREAM;
        }

        if (par->codec_id == AV_CODEC_ID_FLAC || par->codec_id == AV_CODEC_ID_ALAC) {
            info.sourceBits = decoder->bits_per_raw_sample > 0 ? decoder->bits_per_raw_sample : par->bits_per_raw_sample;
        } else {
            const std::int64_t rate = par->bit_rate > 0 ? par->bit_rate : format->bit_rate;
            info.kbps = static_cast<int>(std::clamp<std::int64_t>(rate / 1000, 0, 1 << 20));
        }
        const AVRational out{1, info.sampleRate};
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            info.frames = av_rescale_q(stream->duration, stream->time_base, out);
        else if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
            info.frames = av_rescale_q(format->duration, AVRational{1, AV_TIME_BASE}, out);
        info.frames = std::max<std::int64_t>(info.frames, 0);
        for (AVDictionary* tags : {format->metadata, stream->metadata}) {
            if (const AVDictionaryEntry* e = av_dict_get(tags, "title", nullptr, 0); e && info.title.empty()) info.title = e->value;
            if (const AVDictionaryEntry* e = av_dict_get(tags, "artist", nullptr, 0); e && info.artist.empty()) info.artist = e->value;
        }
        return 0;
    }

    std::size_t Held() const { return pending.size() - taken; }

    // Sets the resampler up for the frame's format; the output format was fixed by the first frame.
    bool Configure(const AVFrame* f)
    {
        AVChannelLayout layout{};
        if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&f->ch_layout) == 0)
            av_channel_layout_default(&layout, f->ch_layout.nb_channels);
        else if (av_channel_layout_copy(&layout, &f->ch_layout) < 0)
            return false;
        if (layout.nb_channels <= 0 || f->sample_rate <= 0) {
            av_channel_layout_uninit(&layout);
            return false;
        }
        if (resampler && f->sample_rate == inRate && f->format == inFormat &&
            av_channel_layout_compare(&layout, &inLayout) == 0) {
            av_channel_layout_uninit(&layout);
            return true;
        }
        if (info.sampleRate == 0) {
            // One or two channels play as they are; more are mixed down to stereo.
            av_channel_layout_default(&outLayout, std::min(layout.nb_channels, 2));
            info.channels = outLayout.nb_channels;
            info.sampleRate = f->sample_rate;
            frameBytes = static_cast<std::size_t>(2 * info.channels);
        }
        swr_free(&resampler);
        av_channel_layout_uninit(&inLayout);
        inLayout = layout;
        inRate = f->sample_rate;
        inFormat = f->format;
        if (swr_alloc_set_opts2(&resampler, &outLayout, AV_SAMPLE_FMT_S16, info.sampleRate, &inLayout,
                                static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr) < 0)
            return false;
        // More than 16 bits (24-bit integers, floats) are reduced with triangular dither.
        if (av_get_bytes_per_sample(static_cast<AVSampleFormat>(f->format)) > 2)
            av_opt_set_int(resampler, "dither_method", SWR_DITHER_TRIANGULAR, 0);
        return swr_init(resampler) >= 0;
    }

    // Converts `f` (or, with null, what the resampler still holds) onto the pending PCM.
    bool Convert(const AVFrame* f)
    {
        if (f && !Configure(f)) return false;
        if (!resampler) return true;
        const int room = swr_get_out_samples(resampler, f ? f->nb_samples : 0);
        if (room <= 0) return true;
        if (taken > 0) {
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(taken));
            taken = 0;
        }
        const std::size_t at = pending.size();
        pending.resize(at + static_cast<std::size_t>(room) * frameBytes);
        std::uint8_t* out = pending.data() + at;
        const int got = swr_convert(resampler, &out, room, f ? const_cast<const std::uint8_t**>(f->extended_data) : nullptr,
                                    f ? f->nb_samples : 0);
        pending.resize(at + static_cast<std::size_t>(std::max(got, 0)) * frameBytes);
        return got >= 0;
    }

    bool encrypted = false;

    // Decodes until some PCM is pending, a packet fails, or the stream has ended.
    Pass Pull()
    {
        for (;;) {
            if (ended) return Pass::End;
            int r = avcodec_receive_frame(decoder, frame);
            if (r == 0) {
                const bool ok = Convert(frame);
                av_frame_unref(frame);
                if (!ok) return Pass::DecodeError;
                if (Held() > 0) return Pass::Pcm;
                continue;
            }
            if (r == AVERROR_EOF) {
                ended = true;
                Convert(nullptr);
                return Held() > 0 ? Pass::Pcm : Pass::End;
            }
            if (r != AVERROR(EAGAIN)) return Pass::DecodeError;
            if (flushed) {
                // A decoder that neither gives frames nor ends after the flush: nothing more comes.
                ended = true;
                continue;
            }
            r = av_read_frame(format, packet);
            if (r < 0) {
                // The end of the file, or a read that cannot go on: what was decoded plays out.
                avcodec_send_packet(decoder, nullptr);
                flushed = true;
                continue;
            }
            if (packet->stream_index != streamIndex) {
                av_packet_unref(packet);
                continue;
            }
            if (av_packet_get_side_data(packet, AV_PKT_DATA_ENCRYPTION_INFO, nullptr)) {
                // Encrypted samples cannot be heard; the stream ends where they begin.
                encrypted = true;
                av_packet_unref(packet);
                avcodec_send_packet(decoder, nullptr);
                flushed = true;
                continue;
            }
            r = avcodec_send_packet(decoder, packet);
            av_packet_unref(packet);
            if (r < 0 && r != AVERROR(EAGAIN)) return Pass::DecodeError;
        }
    }
};

CodecStream::CodecStream() : m(std::make_unique<Impl>()) {}
CodecStream::~CodecStream() = default;

CodecContainer CodecStream::Recognise(const std::uint8_t* b, std::size_t n)
{
    if (n >= 4 && std::memcmp(b, "fLaC", 4) == 0) return CodecContainer::Flac;
    if (n >= 4 && std::memcmp(b, "OggS", 4) == 0) return CodecContainer::Ogg;
    if (n >= 8 && std::memcmp(b + 4, "ftyp", 4) == 0) return CodecContainer::Mp4;
    // ADTS: a 12-bit sync and the layer bits 00, which MPEG audio never uses (its layer 00 is
    // reserved), so an MPEG stream is never taken for AAC.
    if (n >= 7 && b[0] == 0xFF && (b[1] & 0xF6) == 0xF0) return CodecContainer::Adts;
    return CodecContainer::None;
}

int CodecStream::Open(const SoundFile& file, std::uint64_t startOffset, CodecContainer container)
{
    m->file = &file;
    m->startOffset = startOffset;
    m->container = container;
    int error = m->Open();
    if (error) m->Release();
    return error;
}

const CodecStreamInfo& CodecStream::Info() const { return m->info; }

bool CodecStream::IsOpen() const { return m->decoder != nullptr; }

bool CodecStream::Begin()
{
    if (!m->file) return false;
    // Open decoded the first frame and holds it; after that, the stream starts afresh.
    if (!m->begun && m->decoder) return true;
    const CodecStreamInfo before = m->info;
    if (m->Open() != 0 || m->info.sampleRate != before.sampleRate || m->info.channels != before.channels) {
        m->Release();
        return false;
    }
    return true;
}

CodecStream::Pass CodecStream::Next(std::uint8_t* out, std::size_t capacity, std::size_t& bytes)
{
    bytes = 0;
    if (!m->decoder || m->frameBytes == 0) return Pass::End;
    m->begun = true;
    if (m->Held() == 0) {
        const Pass pass = m->Pull();
        if (pass != Pass::Pcm) return pass;
    }
    bytes = std::min(m->Held(), capacity / m->frameBytes * m->frameBytes);
    std::memcpy(out, m->pending.data() + m->taken, bytes);
    m->taken += bytes;
    return Pass::Pcm;
}

void CodecStream::Close()
{
    m->Release();
    m->file = nullptr;
}
