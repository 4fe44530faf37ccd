#pragma once
// Probes for the tags around the audio of a sound file: ID3v1 (last 128 bytes), a Lyrics3 v2
// block in front of it, and an ID3v2 tag in front of an MPEG stream. A short read always means
// that the tag is absent; no probe reports an error.

#include "sound_file.h"

#include <cstdint>
#include <string>

// ID3v1: title and artist, each up to 30 bytes with trailing blanks removed.
bool ProbeId3v1(const SoundFile& file, std::string& title, std::string& artist);

// Lyrics3 v2: `blockBytes` is the whole block, size digits and end marker included.
bool ProbeLyrics3(const SoundFile& file, std::int64_t& blockBytes);

// ID3v2 at `startOffset`: when present, `tagBytes` is the tag with its 10-byte header and the
// start offset is moved past it.
bool ProbeId3v2(const SoundFile& file, std::uint64_t& startOffset, std::int64_t& tagBytes);

// A 30-byte ID3v1 text field as the tag shows it: trailing blanks go (a field of blanks keeps one),
// a NUL ends the text early.
std::string Id3v1Text(const std::uint8_t* field);
