#include "slideshow/exif_date.h"
#include "tests/slideshow/exif_test_files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

using exif_test::ExifLayout;
using exif_test::MakeJpeg;

namespace {

std::string FromMemory(const std::string& bytes)
{
    return ReadExifDateFromMemory(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(ExifDate, CameraJpegsGiveTheirDateInEitherByteOrderAndAfterAJfifHeader)
{
    ExifLayout intel, motorola, jfif, jfifMotorola;
    motorola.bigEndian = true;
    jfif.afterJfif = true;
    jfifMotorola.afterJfif = true;
    jfifMotorola.bigEndian = true;
    for (const ExifLayout* l : {&intel, &motorola, &jfif, &jfifMotorola}) {
        EXPECT_EQ(FromMemory(MakeJpeg(*l)), "2007:10:25 01:29:51") << l->bigEndian << l->afterJfif;
    }
}

TEST(ExifDate, LayoutsTheReaderDoesNotFollowGiveNoDate)
{
    struct Case {
        const char* what;
        ExifLayout layout;
    };
    std::vector<Case> cases;
    {
        ExifLayout l;
        l.afterJfif = true;
        l.jfifLength = 30;  // a JFIF header with a thumbnail
        cases.push_back({"JFIF header longer than 16 bytes", l});
    }
    {
        ExifLayout l;
        l.firstDirectoryOffset = 10;
        cases.push_back({"first directory not right after the TIFF header", l});
    }
    {
        ExifLayout l;
        l.withDateTimeOriginal = false;
        cases.push_back({"only DateTime, no DateTimeOriginal", l});
    }
    {
        ExifLayout l;
        l.withExifPointer = false;
        cases.push_back({"no Exif directory", l});
    }
    {
        ExifLayout l;
        l.exifPointerBias = 0x7FFFFFF0;
        cases.push_back({"Exif directory offset far outside the file", l});
    }
    {
        ExifLayout l;
        l.exifPointerBias = 0xFFFFFFFF;
        cases.push_back({"Exif directory offset that wraps 32 bits", l});
    }
    {
        ExifLayout l;
        l.dateOffsetBias = 0xFFFFFF00;
        cases.push_back({"date offset outside the file", l});
    }
    for (const auto& c : cases) EXPECT_EQ(FromMemory(MakeJpeg(c.layout)), "") << c.what;
}

TEST(ExifDate, ADateCountBeyondTheBufferIsCutInsideIt)
{
    ExifLayout l;
    l.dateCount = 100000;
    l.date = std::string(3000, '7');  // no NUL within the buffer
    std::string date = FromMemory(MakeJpeg(l));
    EXPECT_EQ(date, std::string(1023, '7'));

    l.date = "2007:10:25 01:29:51";  // the count runs past the end of the file
    EXPECT_EQ(FromMemory(MakeJpeg(l)), "2007:10:25 01:29:51");
}

TEST(ExifDate, ADirectoryThatPointsBackIntoItselfEndsWithinItsCount)
{
    // The Exif pointer names the first directory again: its entries are walked once more, find
    // no 0x9003 and the reader gives up; offsets are followed at most twice, so nothing loops.
    ExifLayout l;
    std::string jpeg = MakeJpeg(l);
    std::string withLoop = jpeg;
    // The pointer entry's value sits 8 bytes after its tag; find the tag 0x8769 (little-endian).
    std::size_t at = withLoop.find("\x69\x87\x04\x00");
    ASSERT_NE(at, std::string::npos);
    withLoop[at + 8] = 8;  // base + 8: the first directory
    withLoop[at + 9] = withLoop[at + 10] = withLoop[at + 11] = 0;
    EXPECT_EQ(FromMemory(withLoop), "");
}

TEST(ExifDate, EveryTruncationOfACameraJpegIsSafe)
{
    std::string jpeg = MakeJpeg(ExifLayout{});
    std::size_t dateEnd = jpeg.find("2007:10:25 01:29:51") + 19;
    for (std::size_t n = 0; n <= jpeg.size(); ++n) {
        std::string cut = jpeg.substr(0, n);
        std::string date = FromMemory(cut);
        // Fewer bytes than the whole date: a shorter date or none, never more than the file holds.
        if (n >= dateEnd) EXPECT_EQ(date, "2007:10:25 01:29:51") << n;
        else EXPECT_EQ(date, std::string("2007:10:25 01:29:51").substr(0, date.size())) << n;
    }
}

TEST(ExifDate, OtherPictureFormatsGiveNoDate)
{
    const std::string heads[] = {
        std::string("BM\x36\x00\x0C\x00\x00\x00\x00\x00\x36\x00\x00\x00", 14),
        "GIF89a\x01\x00\x01\x00\x80\x00\x00",
        std::string("\x00\x00\x01\x00\x01\x00\x10\x10\x00\x00", 10),
        std::string("\xD7\xCD\xC6\x9A\x00\x00\x00\x00\x00\x00\xB0\x04", 12),
        std::string("\x01\x00\x00\x00\x6C\x00\x00\x00\x00\x00\x00\x00 EMF", 16),
        "\x89PNG\r\n\x1A\n",
        "",
        "Exif",
    };
    for (const auto& h : heads) EXPECT_EQ(FromMemory(h), "") << h.size();
}

TEST(ExifDate, ReadsFilesAndGivesNothingForAMissingOne)
{
    testing_support::TempDir dir;
    ExifLayout motorola;
    motorola.bigEndian = true;
    auto path = dir.Write("my.photo.jpg", MakeJpeg(motorola));
    EXPECT_EQ(ReadExifDate(path.string()), "2007:10:25 01:29:51");

    // An Exif directory that claims 65535 entries across many read windows, none of them the
    // date: the walk ends with its count.
    std::string many = MakeJpeg(ExifLayout{});
    std::size_t exposure = many.find("\x9A\x82\x05\x00");
    ASSERT_NE(exposure, std::string::npos);
    many[exposure - 2] = many[exposure - 1] = '\xFF';
    std::size_t date = many.find("\x03\x90\x02\x00");
    ASSERT_NE(date, std::string::npos);
    many[date] = '\x04';
    auto big = dir.Write("big.jpg", many + std::string(65535 * 12, '\x11'));
    EXPECT_EQ(ReadExifDate(big.string()), "");

    EXPECT_EQ(ReadExifDate((dir / "missing.jpg").string()), "");
    EXPECT_EQ(ReadExifDate(dir.path().string()), "");
    EXPECT_EQ(ReadExifDate(dir.Write("empty.jpg", "").string()), "");
}

}  // namespace
