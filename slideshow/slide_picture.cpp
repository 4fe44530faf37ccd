#include "slide_picture.h"

namespace {
// The desktop colour behind the show, also behind a picture's transparent parts.
const QColor kBackground = Qt::black;
}

bool CSlidePicture::Load(const std::string& path)
{
    Release();
    m_picture = platform::picture::Picture::Load(path);
    return Adopt();
}

bool CSlidePicture::LoadFromBytes(QByteArray bytes)
{
    Release();
    m_picture = platform::picture::Picture::FromBytes(std::move(bytes));
    return Adopt();
}

bool CSlidePicture::Adopt()
{
    if (!m_picture) return false;
    m_himetricWidth = m_picture->HimetricWidth();
    m_himetricHeight = m_picture->HimetricHeight();
    m_loaded = true;
    return true;
}

void CSlidePicture::Release()
{
    m_picture.reset();
    m_loaded = false;
    m_prepared = QImage();
    m_himetricWidth = 0;
    m_himetricHeight = 0;
}

std::int32_t CSlidePicture::GetPixelWidth(std::int32_t dpi) const
{
    return m_loaded ? platform::picture::PixelsFromHimetric(m_himetricWidth, dpi) : -1;
}

std::int32_t CSlidePicture::GetPixelHeight(std::int32_t dpi) const
{
    return m_loaded ? platform::picture::PixelsFromHimetric(m_himetricHeight, dpi) : -1;
}

bool CSlidePicture::Prepare(std::int32_t width, std::int32_t height)
{
    if (!m_loaded) return false;
    if (width <= 0 || height <= 0) {
        // Nothing will be drawn; the picture itself is fine.
        m_prepared = QImage();
        return true;
    }
    if (m_prepared.width() == width && m_prepared.height() == height) return true;
    if (!m_picture) return false;
    m_prepared = m_picture->Render(QSize(width, height), kBackground);
    return !m_prepared.isNull();
}

bool CSlidePicture::Draw(QPainter& painter, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
{
    if (!m_loaded || width <= 0 || height <= 0 || m_prepared.isNull()) return false;
    if (m_prepared.width() == width && m_prepared.height() == height) {
        painter.drawImage(x, y, m_prepared);
    } else {
        // The window changed size since the picture was prepared: a quick stand-in until the
        // picture prepared for the new size arrives, never a decode on the painting thread.
        painter.drawImage(QRect(x, y, width, height), m_prepared);
    }
    return true;
}
