#pragma once
// The folder's file lists: the slide list (pictures, or movies when there are no pictures) and
// the music list. Entries keep the directory search's order until a sort reorders them; random
// order is chosen step by step by the users of a list, not here.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/text.h"

// The classic kinds come first, in their own order; today's formats follow.
inline constexpr std::string_view kPicturePatterns =
    "*.bmp;*.jpg;*.ico;*.wmf;*.emf;*.gif;*.jpeg;*.jpe;*.png;*.webp;*.tif;*.tiff;*.heic;*.heif;*.hif;*.avif;*.jxl";
inline constexpr std::string_view kMoviePatterns =
    "*.avi;*.mpg;*.mpeg;*.m1v;*.m2v;*.asf;*.wmv;*.mov;*.mp4;*.m4v;*.mkv;*.webm;*.3gp";
// WAV and MPEG audio, then the formats that FFmpeg decodes for the player.
inline constexpr std::string_view kMusicPatterns =
    "*.WAV;*.mp1;*.mp2;*.mp3;*.rmp;*.flac;*.ogg;*.oga;*.opus;*.m4a;*.aac";

struct MediaEntry {
    std::string name;               // as the folder lists it, without a path
    std::uint64_t lastWriteTime;    // 100 ns steps since 1601 (UTC)
};

struct MediaList {
    std::vector<MediaEntry> entries;
    std::int32_t count() const { return static_cast<std::int32_t>(entries.size()); }
};

// Order codes of "Sequence1" and "Sequence2".
inline constexpr std::int32_t kOrderByName = 1;
inline constexpr std::int32_t kOrderByDate = 2;
inline constexpr std::int32_t kOrderRandom = 3;

// Folders deeper than this below the chosen one are not read.
inline constexpr int kMaxFolderDepth = 32;

// The entries of `folder` in enumeration order (platform::file::ReadFolder); with `subFolders`, the
// files of the whole tree below it instead, each folder's entries in its own order and a
// sub-folder's files where the sub-folder stands. Names are then paths relative to `folder`
// ("2025/Holiday/a.jpg") and folders themselves are not listed. The walk follows links but enters
// no folder twice (a link loop ends there), reads no folder more than kMaxFolderDepth below the
// chosen one, and skips sub-folders that cannot be read or that stall (ReadFolderTree's rules). In
// the tree, files keep no time unless `times` (a list in date order needs them): the walk then has
// to look at folders and links only. False, with nothing listed, when `folder` itself cannot be read.
bool ListMediaFolder(const std::string& folder, bool subFolders, std::vector<platform::file::DirEntry>& found,
                     bool times = true);

// Fills the list from a listing as ScanFolder does from the folder; a pattern is matched against
// the file's own name, without its folders.
std::int32_t ScanListing(MediaList& list, const std::vector<platform::file::DirEntry>& found,
                         std::string_view patterns, std::int32_t order, platform::text::CodePage cp);

// The file's own name: what follows the last '/' of an entry's name.
std::string_view FileNameOf(std::string_view name);

// Fills the list with every entry of `folder` that one of the ';'-separated patterns matches,
// pattern after pattern (a name two patterns match is listed twice; sub-folders are not filtered),
// then orders it by `order` (name, date, or left as found). Returns the count; 0 when the folder
// cannot be opened.
std::int32_t ScanFolder(MediaList& list, const std::string& folder, std::string_view patterns,
                        std::int32_t order, platform::text::CodePage cp);

// Both sorts give exactly the permutation of an ascending selection sort that exchanges the entry
// at each position with the first smallest entry after it (not stable), in O(n log n) steps.
void SortByName(MediaList& list, platform::text::CodePage cp);
void SortByDate(MediaList& list);

// The plain selection sort, kept as the reference the fast sorts must match.
void SelectionSortByName(MediaList& list, platform::text::CodePage cp);
void SelectionSortByDate(MediaList& list);
