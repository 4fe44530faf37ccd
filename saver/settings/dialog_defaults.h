#pragma once
// What Tavindo's controls show for a value that is not stored yet, in every build of the dialog.

namespace dialog_defaults {

inline constexpr const char* kSection = "Para";
inline constexpr int kDefaultSpeed = 50;
inline constexpr int kDefaultVolume = 50;
inline constexpr int kDefaultOrder = 1;
inline constexpr int kDefaultStop = 7;
inline constexpr int kDefaultSirent = 0;
inline constexpr int kDefaultRepeat = 1;
inline constexpr int kDefaultPanel = 1;
inline constexpr int kDefaultSubFolders = 0;

}  // namespace dialog_defaults
