#pragma once
// Code-page aware comparison and search over narrow texts, as the run-time's multibyte string
// functions do them. UTF-8: byte order is code-point order, every byte stands for itself.
// CP932: a lead byte (0x81-0x9F, 0xE0-0xFC) and the byte after it form one character whose value is
// lead * 256 + trail; a trail byte is never taken for a character of its own.

#include <string>
#include <string_view>
#include <vector>

namespace platform::text {

enum class CodePage { Utf8, Cp932 };

// The code page of the current locale (after setlocale): CP932 for the Shift-JIS families, else UTF-8.
CodePage CurrentCodePage();

bool IsLeadByte(unsigned char c, CodePage cp);

// <0, 0 or >0 as a sorts before, equals or sorts after b. A text that ends first is the smaller.
int Compare(std::string_view a, std::string_view b, CodePage cp);

// Position of the last character equal to `ch` (a single-byte character), or npos.
std::size_t FindLast(std::string_view s, char ch, CodePage cp);

// Splits at every single-byte `separator`, dropping empty pieces, as repeated token calls would.
std::vector<std::string> Split(std::string_view s, char separator, CodePage cp);

}  // namespace platform::text
