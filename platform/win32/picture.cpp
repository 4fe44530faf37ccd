#include "picture.h"

#include "wide.h"

#include <wincodec.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace platform::win32 {

namespace {

// Released when it goes out of scope.
template <typename T>
struct Com {
    T* p = nullptr;
    ~Com()
    {
        if (p) p->Release();
    }
    T** operator&() { return &p; }
    T* operator->() const { return p; }
};

// 2^27 pixels: a 134-megapixel photo still loads, a forged 30,000 x 30,000 header does not.
constexpr std::uint64_t kMaxPixels = std::uint64_t(1) << 27;

bool DecodeBitmap(const std::wstring& path, int& width, int& height, std::vector<std::uint8_t>& bgra)
{
    Com<IWICImagingFactory> factory;
    if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory))))
        return false;
    Com<IWICBitmapDecoder> decoder;
    if (FAILED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                  &decoder)))
        return false;
    Com<IWICBitmapFrameDecode> frame;
    if (FAILED(decoder->GetFrame(0, &frame))) return false;
    UINT w = 0, h = 0;
    if (FAILED(frame->GetSize(&w, &h)) || w == 0 || h == 0 || std::uint64_t(w) * h > kMaxPixels) return false;
    Com<IWICFormatConverter> converter;
    if (FAILED(factory->CreateFormatConverter(&converter)) ||
        FAILED(converter->Initialize(frame.p, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom)))
        return false;
    bgra.resize(std::size_t(w) * h * 4);
    if (FAILED(converter->CopyPixels(nullptr, w * 4, static_cast<UINT>(bgra.size()), bgra.data()))) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

// Pixels at 96 dots per inch for a length in hundredths of a millimetre.
int PixelsFromHimetric(long himetric) { return static_cast<int>((himetric * 96 + 1270) / 2540); }

HENHMETAFILE LoadMetafile(const std::wstring& path, int& width, int& height)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    char head[44] = {};
    in.read(head, sizeof head);
    if (in.gcount() >= 44 && std::memcmp(head + 40, " EMF", 4) == 0) {
        HENHMETAFILE emf = ::GetEnhMetaFileW(path.c_str());
        ENHMETAHEADER header{};
        if (!emf || !::GetEnhMetaFileHeader(emf, sizeof header, &header)) return emf;
        width = PixelsFromHimetric(header.rclFrame.right - header.rclFrame.left);
        height = PixelsFromHimetric(header.rclFrame.bottom - header.rclFrame.top);
        return emf;
    }
    // A placeable WMF: a 22-byte header with the picture's frame and units per inch before the
    // metafile itself.
    const unsigned char* u = reinterpret_cast<const unsigned char*>(head);
    if (in.gcount() < 22 || !(u[0] == 0xD7 && u[1] == 0xCD && u[2] == 0xC6 && u[3] == 0x9A)) return nullptr;
    auto word = [u](int at) { return static_cast<short>(u[at] | (u[at + 1] << 8)); };
    const int perInch = static_cast<unsigned short>(word(14));
    const int w = word(10) - word(6), h = word(12) - word(8);
    if (perInch <= 0 || w <= 0 || h <= 0) return nullptr;
    in.clear();
    in.seekg(22);
    std::vector<BYTE> bits((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    METAFILEPICT frame{MM_ANISOTROPIC, w * 2540 / perInch, h * 2540 / perInch, nullptr};
    HENHMETAFILE wmf = ::SetWinMetaFileBits(static_cast<UINT>(bits.size()), bits.data(), nullptr, &frame);
    width = w * 96 / perInch;
    height = h * 96 / perInch;
    return wmf;
}

}  // namespace

std::unique_ptr<Picture> Picture::Load(const std::string& path)
{
    std::unique_ptr<Picture> picture(new Picture);
    const std::wstring wide = Wide(path);
    if (DecodeBitmap(wide, picture->m_width, picture->m_height, picture->m_bgra)) return picture;
    picture->m_metafile = LoadMetafile(wide, picture->m_width, picture->m_height);
    if (picture->m_metafile && picture->m_width > 0 && picture->m_height > 0) return picture;
    return nullptr;
}

Picture::~Picture()
{
    if (m_metafile) ::DeleteEnhMetaFile(m_metafile);
}

void Picture::Draw(HDC dc, const RECT& dest) const
{
    if (m_metafile) {
        ::PlayEnhMetaFile(dc, m_metafile, &dest);
        return;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = m_width;
    info.bmiHeader.biHeight = -m_height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    ::SetStretchBltMode(dc, HALFTONE);
    ::SetBrushOrgEx(dc, 0, 0, nullptr);
    ::StretchDIBits(dc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, 0, 0, m_width, m_height,
                    m_bgra.data(), &info, DIB_RGB_COLORS, SRCCOPY);
}

}  // namespace platform::win32
