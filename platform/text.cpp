/*
 * Compares, searches and splits narrow texts by character rather than by byte, so that a CP932
 * trail byte equal to a separator is not taken for one. The work runs through NextChar, which asks
 * IsLeadByte whether a character has one byte or two; only a UTF-8 comparison skips it and
 * compares bytes directly.
 */
#include "text.h"

#include <cstring>
#include <strings.h>

namespace platform::text {

bool IsLeadByte(unsigned char c, CodePage cp)
{
    return cp == CodePage::Cp932 && ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC));
}

namespace {

// Reads one character at s[pos] and advances pos past it. A lead byte at the very end stands alone.
unsigned NextChar(std::string_view s, std::size_t& pos, CodePage cp)
{
    unsigned char c = static_cast<unsigned char>(s[pos++]);
    // In CP932 the bytes 0x83 0x5C give 0x835C, so that 0x5C is not seen as a backslash. A lead
    // byte before a NUL stands alone, and the NUL is read next.
    if (IsLeadByte(c, cp) && pos < s.size() && s[pos] != '\0')
        return c * 256u + static_cast<unsigned char>(s[pos++]);
    return c;
}

}  // namespace

int Compare(std::string_view a, std::string_view b, CodePage cp)
{
    if (cp == CodePage::Utf8) {
        std::size_t n = a.size() < b.size() ? a.size() : b.size();
        // An empty view may have a null data(), which memcmp must not be given.
        int r = n ? std::memcmp(a.data(), b.data(), n) : 0;
        if (r != 0) return r;
        return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
    }
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        unsigned x = NextChar(a, i, cp);
        unsigned y = NextChar(b, j, cp);
        if (x != y) return x < y ? -1 : 1;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

std::size_t FindLast(std::string_view s, char ch, CodePage cp)
{
    std::size_t found = std::string_view::npos;
    std::size_t pos = 0;
    while (pos < s.size()) {
        std::size_t start = pos;
        unsigned c = NextChar(s, pos, cp);
        if (c == static_cast<unsigned char>(ch)) found = start;
    }
    return found;
}

std::vector<std::string> Split(std::string_view s, char separator, CodePage cp)
{
    std::vector<std::string> pieces;
    std::string current;
    std::size_t pos = 0;
    while (pos < s.size()) {
        std::size_t start = pos;
        unsigned c = NextChar(s, pos, cp);
        if (c == static_cast<unsigned char>(separator)) {
            if (!current.empty()) pieces.push_back(std::move(current));
            // A moved-from string has unspecified contents, so it is emptied before reuse.
            current.clear();
        } else {
            current.append(s.substr(start, pos - start));
        }
    }
    if (!current.empty()) pieces.push_back(std::move(current));
    return pieces;
}

}  // namespace platform::text
