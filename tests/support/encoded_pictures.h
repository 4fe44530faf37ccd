#pragma once
// Picture files made by the real encoders from a PNG the test draws with ImageMagick: cwebp,
// heif-enc, avifenc, cjxl and ImageMagick itself; exiftool writes orientations and dates.

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

namespace testing_support {

// Built with += throughout: GCC 12 warns falsely (-Wrestrict) about a literal + std::string here.
inline std::string Words(std::initializer_list<std::string> parts)
{
    std::string out;
    for (const std::string& part : parts) {
        out += part;
        out += ' ';
    }
    return out;
}

inline std::string Quoted(const std::filesystem::path& p)
{
    std::string q(1, '\'');
    q += p.string();
    q += '\'';
    return q;
}

inline bool RunQuiet(std::string command)
{
    command += " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// A blue picture of w x h with a red top-left and a green top-right quarter: every turn and
// mirror of it looks different.
inline bool DrawQuarters(const std::filesystem::path& png, int w, int h)
{
    auto n = [](int v) { return std::to_string(v); };
    std::string size = n(w);
    size += 'x';
    size += n(h);
    std::string red = "'rectangle 0,0 ";
    red += n(w / 2 - 1) + "," + n(h / 2 - 1) + "'";
    std::string green = "'rectangle ";
    green += n(w / 2) + ",0 " + n(w - 1) + "," + n(h / 2 - 1) + "'";
    // Written as truecolour: heif-enc misreads ImageMagick's palette PNGs.
    return RunQuiet(Words({"convert -size", size, "xc:blue -fill red -draw", red, "-fill lime -draw", green,
                           Quoted("PNG24:" + png.string())}));
}

// Encodes `png` into `out` in the format its extension names, near-lossless everywhere; `options`
// go to the encoder (avifenc's --irot, --exif ...).
inline bool EncodePicture(const std::filesystem::path& png, const std::filesystem::path& out,
                          const std::string& options = "")
{
    const std::string ext = out.extension().string();
    const std::string in = Quoted(png), to = Quoted(out);
    if (ext == ".png") return RunQuiet(Words({"convert", in, options, to}));
    if (ext == ".jpg" || ext == ".jpeg" || ext == ".tif" || ext == ".tiff")
        return RunQuiet(Words({"convert", in, "-quality 95", options, to}));
    if (ext == ".webp") return RunQuiet(Words({"cwebp -quiet -lossless", options, in, "-o", to}));
    if (ext == ".heic") return RunQuiet(Words({"heif-enc -q 95", options, in, "-o", to}));
    if (ext == ".avif") return RunQuiet(Words({"avifenc -s 10 --min 0 --max 0", options, in, to}));
    if (ext == ".jxl") return RunQuiet(Words({"cjxl -d 0", options, in, to}));
    return false;
}

// Writes the Exif orientation (0 leaves it out) and date taken (empty leaves it out) into the file.
inline std::string ExifTags(int orientation, const std::string& date)
{
    std::string tags;
    if (orientation) {
        tags += " -Orientation#=";
        tags += std::to_string(orientation);
    }
    if (!date.empty()) {
        tags += " -DateTimeOriginal='";
        tags += date;
        tags += '\'';
    }
    return tags;
}

inline bool WriteExif(const std::filesystem::path& file, int orientation, const std::string& date)
{
    return RunQuiet(Words({"exiftool -m -q -overwrite_original", ExifTags(orientation, date), Quoted(file)}));
}

// A bare Exif block (a TIFF structure) for an encoder's --exif option.
inline bool MakeExifFile(const std::filesystem::path& file, int orientation, const std::string& date)
{
    return RunQuiet(Words({"exiftool -m -q", ExifTags(orientation, date), "-o", Quoted(file)}));
}

}  // namespace testing_support
