#include "slide_scheduler.h"

#include "platform/file.h"
#include "platform/random.h"
#include "platform/trace.h"

namespace {

// Bytes of the character that starts at `pos`.
std::size_t CharLength(std::string_view s, std::size_t pos, platform::text::CodePage cp)
{
    auto c = static_cast<unsigned char>(s[pos]);
    std::size_t length = 1;
    if (cp == platform::text::CodePage::Cp932) {
        if (platform::text::IsLeadByte(c, cp)) length = 2;
    } else if (c >= 0xF0) {
        length = 4;
    } else if (c >= 0xE0) {
        length = 3;
    } else if (c >= 0xC0) {
        length = 2;
    }
    return std::min(length, s.size() - pos);
}

}  // namespace

std::int32_t RandomStartIndex(std::int32_t count, std::int32_t draw)
{
    std::int32_t index = static_cast<std::int32_t>((std::int64_t(count) + 1) * draw / 32768);
    if (index >= count) index = 0;
    if (index < 0) index = count - 1;
    return index;
}

std::string_view DateTag(platform::text::CodePage cp)
{
    return cp == platform::text::CodePage::Cp932 ? std::string_view("\x81\x40\x8E\x42\x89\x65\x93\xFA:")
                                                 : std::string_view("　撮影日:");
}

std::string PictureCaption(std::string_view name, std::string_view date, platform::text::CodePage cp,
                           std::string_view tag)
{
    std::string caption(name);
    // '.' is never the second byte of a double-byte character, so a byte search finds the first one.
    std::size_t dot = caption.find('.');
    if (dot != std::string::npos) {
        std::size_t end = dot + 1;
        for (int i = 0; i < 3 && end < caption.size(); ++i) end += CharLength(caption, end, cp);
        caption.erase(dot, end - dot);
    }
    if (!date.empty()) {
        caption += tag.empty() ? DateTag(cp) : tag;
        caption += date;
    }
    return caption;
}

const std::string& SlideScheduler::NameOf(std::int32_t index) const
{
    return m_config.slides->entries[static_cast<std::size_t>(index)].name;
}

std::string SlideScheduler::PathOf(std::int32_t index) const
{
    return platform::file::JoinPath(m_config.folder, NameOf(index));
}

bool SlideScheduler::ShowNextSlide()
{
    if (m_ended || !m_config.slides) return false;
    const std::int32_t r = platform::DrawRandom();
    LastRandomDraw.store(r, std::memory_order_relaxed);
    const bool pictures = m_fields.m_nPictureCount > 0;
    const std::int32_t n = pictures ? m_fields.m_nPictureCount : m_fields.m_nMovieCount;
    if (m_config.sequence == kOrderRandom && n > 0) m_fields.m_nIndex = RandomStartIndex(n, r);

    if (pictures) {
        m_tries = 0;
        m_loading = true;
        const std::int32_t wanted = m_fields.m_nIndex;
        m_host.LoadPicture(PathOf(wanted));
        // Still loading (the show's first picture, or a slow one): the next ones in turn need not
        // wait for it, another worker can start on them.
        if (m_loading) PrefetchInTurnAfter(wanted);
        return !m_ended;
    }
    if (m_fields.m_nMovieCount <= 0) return false;
    m_tries = 0;
    m_movieStarting = true;
    StartMovieInTurn();
    return !m_ended;
}

void SlideScheduler::StartMovieInTurn()
{
    while (!m_host.StartMovie(PathOf(m_fields.m_nIndex))) {
        if (!SkipMovie()) return;
    }
}

bool SlideScheduler::SkipMovie()
{
    platform::Trace("skip " + NameOf(m_fields.m_nIndex));
    if (++m_tries > m_fields.m_nMovieCount) {
        m_movieStarting = false;
        m_ended = true;
        platform::Trace("end nothing-to-show");
        m_host.PostClose();
        return false;
    }
    if (++m_fields.m_nIndex >= m_fields.m_nMovieCount) m_fields.m_nIndex = 0;
    return true;
}

void SlideScheduler::MovieFailed()
{
    if (!m_movieStarting) return;
    if (SkipMovie()) StartMovieInTurn();
}

void SlideScheduler::MovieStarted()
{
    if (!m_movieStarting) return;
    m_movieStarting = false;
    platform::Trace("slide " + std::to_string(m_fields.m_nIndex) + " " + NameOf(m_fields.m_nIndex));
    if (m_config.panel) {
        // A file of a sub-folder is captioned by its own name, as the folder's own files are.
        const std::string caption(FileNameOf(NameOf(m_fields.m_nIndex)));
        platform::Trace("caption " + caption);
        m_host.ShowCaption(caption);
    }
    if (++m_fields.m_nIndex >= m_fields.m_nMovieCount) m_fields.m_nIndex = 0;
}

void SlideScheduler::OnSlideTimer()
{
    // A tick while a picture is still loading is dropped, as a timer message is while the
    // window is busy: the interval restarts once the picture is on the screen.
    if (m_fields.m_nPictureCount > 0 && !m_loading) ShowNextSlide();
}

void SlideScheduler::PictureFailed()
{
    if (!m_loading) return;
    const std::int32_t count = m_fields.m_nPictureCount;
    platform::Trace("skip " + NameOf(m_fields.m_nIndex));
    ++m_tries;
    ++m_fields.m_nIndex;
    if (m_tries > count) {
        m_loading = false;
        m_ended = true;
        platform::Trace("end nothing-to-show");
        m_host.KillSlideTimer();
        m_host.PostClose();
        return;
    }
    if (m_fields.m_nIndex >= count) m_fields.m_nIndex = 0;
    m_host.LoadPicture(PathOf(m_fields.m_nIndex));
}

void SlideScheduler::PictureLoaded(const std::string& date)
{
    if (!m_loading) return;
    m_loading = false;
    const std::int32_t shown = m_fields.m_nIndex;
    platform::Trace("slide " + std::to_string(shown) + " " + NameOf(shown));
    if (++m_fields.m_nIndex >= m_fields.m_nPictureCount) m_fields.m_nIndex = 0;
    m_host.KillSlideTimer();
    m_host.SetSlideTimer(m_config.intervalMs);
    if (m_config.panel) {
        std::string caption = PictureCaption(FileNameOf(NameOf(shown)), date, m_config.codePage, m_config.dateTag);
        platform::Trace("caption " + caption);
        m_host.ShowCaption(caption);
    }
    // In turn, the next pictures are known now: have them ready before their ticks.
    PrefetchInTurnAfter(shown);
}

void SlideScheduler::PrefetchInTurnAfter(std::int32_t index)
{
    if (m_config.sequence == kOrderRandom || m_fields.m_nPictureCount <= 0) return;
    std::int32_t next = index;
    for (int ahead = 0; ahead < kPrefetchAhead; ++ahead) {
        if (++next >= m_fields.m_nPictureCount) next = 0;
        if (next == index) return;
        m_host.PrefetchPicture(PathOf(next));
    }
}
