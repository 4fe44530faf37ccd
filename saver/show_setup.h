#pragma once
// What every start of the show does before its window exists: read the settings, list the
// folder's pictures (or its movies when it has none) and its music, and seed the generator.
// Plain C++: the message box and the windows are the caller's.

#include <cstdint>
#include <string>

#include "saver/settings/settings.h"
#include "slideshow/media_list.h"
#include "slideshow/slide_scheduler.h"

struct ShowSetup {
    SaverSettings settings;
    std::int32_t exitMask = 7;
    MediaList slides;
    MediaList music;
    std::int32_t pictureCount = 0;
    std::int32_t movieCount = 0;
    std::int32_t musicCount = 0;
    bool folderChosen = true;  // false: no folder has ever been stored (Tavindo has not been run)
};

// Fills `setup`; false when the folder has neither pictures nor movies.
bool PrepareShow(ShowSetup& setup, platform::text::CodePage cp);

// The same in two halves, so that a large folder or tree is read while the toolkit and the display
// start: PrepareShowAhead reads the settings at once and lists the folder on a thread of its own;
// TakePreparedShow waits for that listing and gives it (once), or prepares the show then when none
// was started ahead. Called on one thread (the ahead half before anything else changes the
// environment).
void PrepareShowAhead(platform::text::CodePage cp);
bool TakePreparedShow(ShowSetup& setup, platform::text::CodePage cp);
// True while a listing started ahead has not finished: the process must not run its exit-time
// destructors under it.
bool ShowPreparingAhead();

// The slide scheduler's configuration for a prepared show (it points into `setup`'s slide list).
SlideShowConfig SlideConfigFor(const ShowSetup& setup, platform::text::CodePage cp);

// The message shown when the chosen folder has nothing to show: the folder (for "%1"), then the
// words, no separator.
inline constexpr const char* kNoPicturesText = "%1フォルダに\n画像がありません。";
std::string NoPicturesMessage(const std::string& folder);

// The message shown when no folder has been chosen yet: which program to run to choose one, named
// as the desktop's menu names it.
inline constexpr const char* kNoFolderChosenText =
    "画像のフォルダがまだ選ばれていません。\n"
    "メニューの「グリモーラ設定」(tavindo) を起動して、フォルダを選んでください。";

// How the show is hosted: its own full screen, a preview, or inside a screen-saver host's window.
enum class ShowKind { FullScreen, Preview, Hosted };

// The trace line "show ..." for a prepared show that plays `tracks` sound files.
std::string ShowTraceLine(const ShowSetup& setup, ShowKind kind, std::int32_t tracks);
