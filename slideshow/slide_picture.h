#pragma once
// The picture on show: the decoded picture object, its size in HIMETRIC units, and the image
// prepared for the rectangle it is drawn into, so that a paint copies pixels and never scales.

#include <QImage>
#include <QPainter>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/picture/picture.h"
#include "slideshow/placement.h"

class CSlidePicture {
public:
    CSlidePicture() = default;
    virtual ~CSlidePicture() { Release(); }
    CSlidePicture(CSlidePicture&&) = default;
    CSlidePicture& operator=(CSlidePicture&&) = default;

    // Reads and decodes the file's header into the holder; false when the decoder refuses it.
    bool Load(const std::string& path);
    // The same from the file's bytes, read by the caller.
    bool LoadFromBytes(QByteArray bytes);
    void Release();
    bool IsLoaded() const { return m_loaded; }
    // Lets go of the decoder and the file's bytes once the picture is prepared: what is drawn is
    // the prepared image, and the sizes stay. A later Prepare for another size then fails.
    void DropSource() { m_picture.reset(); }
    // The held picture's format and Exif block (see platform/picture); nothing when empty.
    const platform::picture::Picture* picture() const { return m_picture.get(); }

    // The size in pixels of a screen of `dpi` dots per inch; -1 when no picture is held.
    std::int32_t GetPixelWidth(std::int32_t dpi) const;
    std::int32_t GetPixelHeight(std::int32_t dpi) const;

    // Renders the picture for a rectangle of this size ahead of the paint (any thread); false
    // when its data cannot be decoded.
    bool Prepare(std::int32_t width, std::int32_t height);

    // Draws the whole picture into the rectangle: the prepared image, copied when it has that
    // size, stretched as a stand-in when it has not. False when there is nothing to draw.
    bool Draw(QPainter& painter, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);

private:
    bool Adopt();

    std::unique_ptr<platform::picture::Picture> m_picture;
    std::int32_t m_himetricWidth = 0;
    std::int32_t m_himetricHeight = 0;
    bool m_loaded = false;
    QImage m_prepared;
};
