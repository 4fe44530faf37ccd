/*
 * Finds the Exif block inside a picture file's bytes and reads the orientation from it.
 * FindExifBlock picks a walker by format; each walker steps through the container's segments,
 * chunks or boxes and gives up with an empty view as soon as a length doesn't fit. Its results are
 * views into the caller's bytes, so those must outlive them, while HeifExifBlock returns its own
 * copy obtained through libheif. Both hand back either nothing or bytes that start with a TIFF
 * header, the form ExifOrientation reads.
 */
#include "platform/picture/exif_block.h"

#include <libheif/heif.h>

#include <cstring>
#include <memory>

namespace platform::picture {
namespace {

// No bounds check here or in the two readers below: callers must first make sure the bytes exist.
// Going through unsigned char keeps bytes above 0x7F from being sign-extended, so 00 00 01 F0
// gives 496.
std::uint32_t Be32(std::string_view s, std::size_t at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data() + at);
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
std::uint32_t Le32(std::string_view s, std::size_t at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data() + at);
    return std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}
std::uint16_t Be16(std::string_view s, std::size_t at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data() + at);
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

// Some writers keep the JPEG segment's prefix in PNG and WebP too.
std::string_view WithoutExifPrefix(std::string_view block)
{
    constexpr std::string_view kPrefix("Exif\0\0", 6);
    if (block.starts_with(kPrefix)) block.remove_prefix(kPrefix.size());
    // The prefix is optional, but the TIFF header isn't: a block without one counts as absent.
    return IsTiffHeader(block) ? block : std::string_view();
}

std::string_view JpegExif(std::string_view f)
{
    // Starts past the two-byte start marker, which isn't checked here.
    std::size_t at = 2;
    while (at + 4 <= f.size()) {
        if (static_cast<unsigned char>(f[at]) != 0xFF) return {};
        const auto marker = static_cast<unsigned char>(f[at + 1]);
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return {};  // scan data or the end: no Exif before
        // These markers stand alone, with no length field to read.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;
            continue;
        }
        // The length counts its own two bytes but not the marker: a length of 8 means 6 bytes of
        // payload, and the next marker is 10 bytes on.
        const std::size_t length = Be16(f, at + 2);
        if (length < 2 || at + 2 + length > f.size()) return {};
        std::string_view payload = f.substr(at + 4, length - 2);
        // APP1 also carries other data such as XMP, so a segment without the prefix is skipped and
        // the search goes on.
        if (marker == 0xE1 && payload.starts_with(std::string_view("Exif\0\0", 6))) {
            payload.remove_prefix(6);
            return IsTiffHeader(payload) ? payload : std::string_view();
        }
        at += 2 + length;
    }
    return {};
}

std::string_view PngExif(std::string_view f)
{
    std::size_t at = 8;
    while (at + 12 <= f.size()) {
        const std::uint64_t length = Be32(f, at);
        const std::string_view type = f.substr(at + 4, 4);
        // The loop condition keeps this subtraction from wrapping. The 12 bytes are length, type
        // and checksum, which surround the data.
        if (length > f.size() - at - 12) return {};
        if (type == "eXIf") return WithoutExifPrefix(f.substr(at + 8, length));
        if (type == "IEND") return {};
        at += 12 + length;
    }
    return {};
}

std::string_view WebpExif(std::string_view f)
{
    std::size_t at = 12;
    while (at + 8 <= f.size()) {
        const std::uint64_t length = Le32(f, at + 4);
        if (length > f.size() - at - 8) return {};
        if (f.substr(at, 4) == "EXIF") return WithoutExifPrefix(f.substr(at + 8, length));
        // Chunks are padded to an even size that the length leaves out: a length of 5 advances by
        // 14.
        at += 8 + length + (length & 1);
    }
    return {};
}

std::string_view JxlExif(std::string_view f)
{
    constexpr std::string_view kContainer("\0\0\0\x0CJXL \r\n\x87\n", 12);
    if (!f.starts_with(kContainer)) return {};  // a bare code stream holds no Exif
    std::size_t at = 0;
    while (at + 8 <= f.size()) {
        std::uint64_t size = Be32(f, at);
        std::size_t header = 8;
        if (size == 1) {
            if (at + 16 > f.size()) return {};
            size = std::uint64_t(Be32(f, at + 8)) << 32 | Be32(f, at + 12);
            header = 16;
        } else if (size == 0) {
            size = f.size() - at;  // the last box runs to the end
        }
        // A size below the header would make the subtraction below wrap, and a tiny one could
        // stall the walk.
        if (size < header || size > f.size() - at) return {};
        if (f.substr(at + 4, 4) == "Exif") {
            std::string_view body = f.substr(at + header, size - header);
            if (body.size() < 4) return {};
            const std::uint32_t offset = Be32(body, 0);
            if (offset > body.size() - 4) return {};
            body.remove_prefix(4 + offset);
            return IsTiffHeader(body) ? body : std::string_view();
        }
        at += size;
    }
    return {};
}

}  // namespace

bool IsTiffHeader(std::string_view b)
{
    // The explicit lengths keep the zero bytes in the comparison. Eight bytes also guarantee that
    // ExifOrientation can read the directory offset at 4.
    return b.size() >= 8 && (b.starts_with(std::string_view("II*\0", 4)) || b.starts_with(std::string_view("MM\0*", 4)));
}

std::string_view FindExifBlock(std::string_view file, Format format)
{
    switch (format) {
    case Format::Jpeg: return JpegExif(file);
    case Format::Png: return PngExif(file);
    case Format::Webp: return WebpExif(file);
    case Format::Tiff: return IsTiffHeader(file) ? file : std::string_view();
    case Format::Jxl: return JxlExif(file);
    default: return {};
    }
}

std::string HeifExifBlock(std::string_view file)
{
    // libheif reads straight from the caller's bytes, which must stay valid while the context
    // lives. The handle is declared later and so is released first.
    std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(), heif_context_free);
    if (!context ||
        heif_context_read_from_memory_without_copy(context.get(), file.data(), file.size(), nullptr).code != heif_error_Ok)
        return {};
    heif_image_handle* raw = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &raw).code != heif_error_Ok) return {};
    std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(raw, heif_image_handle_release);
    heif_item_id id;
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle.get(), "Exif", &id, 1) != 1) return {};
    const std::size_t size = heif_image_handle_get_metadata_size(handle.get(), id);
    // Far beyond any camera's block: a forged size must not make a large allocation.
    if (size < 4 || size > (std::size_t(16) << 20)) return {};
    std::string item(size, '\0');
    if (heif_image_handle_get_metadata(handle.get(), id, item.data()).code != heif_error_Ok) return {};
    // The item starts with the offset of the TIFF header from the end of that field.
    const std::uint32_t offset = Be32(item, 0);
    if (offset > size - 4) return {};
    item.erase(0, 4 + offset);
    return IsTiffHeader(item) ? item : std::string();
}

// Returns 1, the upright orientation, whenever the tag is missing, malformed or out of range.
int ExifOrientation(std::string_view t)
{
    if (!IsTiffHeader(t)) return 1;
    const bool big = t[0] == 'M';
    auto u16 = [&](std::size_t at) -> std::uint32_t { return big ? Be16(t, at) : static_cast<std::uint16_t>(static_cast<unsigned char>(t[at]) | static_cast<unsigned char>(t[at + 1]) << 8); };
    auto u32 = [&](std::size_t at) -> std::uint64_t { return big ? Be32(t, at) : Le32(t, at); };
    const std::uint64_t ifd = u32(4);
    if (ifd > t.size() || t.size() - ifd < 2) return 1;
    const std::uint32_t count = u16(ifd);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Entries are 12 bytes each after the two-byte count: with the directory at 8, they start
        // at 10, 22, 34. The 64-bit sum can't wrap, so the check below holds for any offset.
        const std::uint64_t entry = ifd + 2 + std::uint64_t(i) * 12;
        if (entry + 12 > t.size()) return 1;
        if (u16(entry) != 0x0112) continue;
        // SHORT, one value, kept in the first two bytes of the value field.
        if (u16(entry + 2) != 3) return 1;
        const std::uint32_t value = u16(entry + 8);
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}

}  // namespace platform::picture
