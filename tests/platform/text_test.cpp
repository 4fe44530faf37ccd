#include "platform/text.h"

#include <gtest/gtest.h>

using platform::text::CodePage;
namespace text = platform::text;

namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

struct CompareCase {
    const char* a;
    const char* b;
    CodePage cp;
    int expected;
};

TEST(CodePageText, CompareOrdersByCharacterValue)
{
    const CompareCase cases[] = {
        {"B.jpg", "a.jpg", CodePage::Utf8, -1},     // by code, so upper case first
        {"10.jpg", "9.jpg", CodePage::Utf8, -1},
        {"a", "ab", CodePage::Utf8, -1},            // the one that ends first is smaller
        {"same", "same", CodePage::Utf8, 0},
        {"\xc3\xa9", "z", CodePage::Utf8, 1},       // UTF-8 bytes above ASCII sort after it
        {"\xff\xfe", "\xc3\xa9", CodePage::Utf8, 1},  // invalid UTF-8 still orders by byte
        // CP932: half-width katakana 0xB1 is one character worth 0xB1, below the double-byte
        // 0x82A0, although its byte is larger than the lead byte 0x82.
        {"\xb1", "\x82\xa0", CodePage::Cp932, -1},
        {"\xb1", "\x82\xa0", CodePage::Utf8, 1},
        {"\x82\xa0" "a", "\x82\xa0" "b", CodePage::Cp932, -1},
        {"\x82", "\x82\xa0", CodePage::Cp932, -1},  // a lone lead byte at the end stands alone
    };
    for (const CompareCase& c : cases) {
        EXPECT_EQ(Sign(text::Compare(c.a, c.b, c.cp)), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(Sign(text::Compare(c.b, c.a, c.cp)), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(CodePageText, FindLastSkipsTrailBytesInCp932)
{
    // 0x95 0x5C is one double-byte character whose trail byte happens to be a backslash.
    const std::string s = "C:\\\x95\x5C";
    EXPECT_EQ(text::FindLast(s, '\\', CodePage::Cp932), 2u);
    EXPECT_EQ(text::FindLast(s, '\\', CodePage::Utf8), 4u);
    EXPECT_EQ(text::FindLast("no separator", '\\', CodePage::Cp932), std::string::npos);
}

TEST(CodePageText, SplitDropsEmptyPiecesAndKeepsDoubleByteCharacters)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(text::Split("*.bmp;*.jpg;;*.gif;", ';', CodePage::Utf8), (V{"*.bmp", "*.jpg", "*.gif"}));
    // 0x83 0x3B is one character whose trail byte is ';' in CP932.
    EXPECT_EQ(text::Split("a\x83;b;c", ';', CodePage::Cp932), (V{"a\x83;b", "c"}));
    EXPECT_EQ(text::Split("", ';', CodePage::Utf8), V{});
}

}  // namespace
