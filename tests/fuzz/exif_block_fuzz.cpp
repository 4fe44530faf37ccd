// The Exif block extraction of every format on any bytes: a block found lies inside the input (or,
// for HEIF, is a bounded copy), starts with a TIFF header, and the orientation and date readers
// stay inside it and give their ranges.
#include "platform/picture/exif_block.h"
#include "slideshow/exif_date.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

void Check(std::string_view block)
{
    if (block.empty()) return;
    if (!platform::picture::IsTiffHeader(block)) __builtin_trap();
    const int orientation = platform::picture::ExifOrientation(block);
    if (orientation < 1 || orientation > 8) __builtin_trap();
    const std::string date = ReadExifDateFromTiff(reinterpret_cast<const std::uint8_t*>(block.data()), block.size());
    if (date.size() > 1023) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using platform::picture::Format;
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    for (Format format : {Format::Jpeg, Format::Png, Format::Webp, Format::Tiff, Format::Jxl}) {
        std::string_view block = platform::picture::FindExifBlock(file, format);
        if (!block.empty() && (block.data() < file.data() || block.data() + block.size() > file.data() + file.size()))
            __builtin_trap();
        Check(block);
    }
    const std::string heif = platform::picture::HeifExifBlock(file);
    if (heif.size() > size) __builtin_trap();
    Check(heif);
    return 0;
}
