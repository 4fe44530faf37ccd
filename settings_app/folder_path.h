#pragma once
// The folder text of the settings dialog, made fit to open the folder chooser at.

#include "platform/text.h"

#include <optional>
#include <string>
#include <string_view>

// The position of the last path separator of `text`: the later of the last "\" and the last "/",
// searched character by character in code page `cp`, so that the second byte of a double-byte
// character is never taken for one. Without either, a drive prefix ("D:", a letter and a colon)
// gives the position of the colon. Otherwise nothing.
std::optional<std::size_t> FindLastSeparator(std::string_view text, platform::text::CodePage cp);

// Makes a UTF-8 folder text absolute (relative to the current directory, "." and ".." resolved
// without looking at the disk) and cuts a trailing separator unless it is the root:
// "/home/me/Pictures/" becomes "/home/me/Pictures", "/" stays "/". An empty text stays empty.
void NormalizeFolderPath(std::string& path);
