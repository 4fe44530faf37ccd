#pragma once
// Pictures on Windows: bitmaps through the Windows Imaging Component (BMP, JPEG, GIF, ICO, PNG and
// TIFF always; HEIC, WebP and AVIF where the system has their codecs), metafiles through GDI (EMF,
// and WMF with a placeable header). Formats are told by content, as the system's codecs tell them.
// Used on one thread at a time; Draw needs a device context of that thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/windows_api.h"

namespace platform::win32 {

class Picture {
public:
    // Nothing when the file cannot be read or decoded. COM must be initialised on the thread.
    static std::unique_ptr<Picture> Load(const std::string& path);
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    // The size shown at 100 % on a 96 dots-per-inch screen, in pixels.
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Draws the whole picture scaled into `dest`.
    void Draw(HDC dc, const RECT& dest) const;

private:
    Picture() = default;
    int m_width = 0;
    int m_height = 0;
    std::vector<std::uint8_t> m_bgra;  // bitmaps: top-down rows of premultiplied BGRA
    HENHMETAFILE m_metafile = nullptr;  // metafiles
};

}  // namespace platform::win32
