#include "show_setup.h"

#include "platform/random.h"

#include <ctime>

bool PrepareShow(ShowSetup& setup, platform::text::CodePage cp)
{
    setup.pictureCount = 0;
    setup.movieCount = 0;
    setup.musicCount = 0;
    ReadShowSettings(setup.settings, setup.exitMask);
    const std::string& folder = setup.settings.DataPath;
    setup.pictureCount = ScanFolder(setup.slides, folder, kPicturePatterns, setup.settings.Sequence1, cp);
    // A folder that holds pictures is never searched for movies.
    if (setup.pictureCount == 0)
        setup.movieCount = ScanFolder(setup.slides, folder, kMoviePatterns, setup.settings.Sequence1, cp);
    if (setup.pictureCount == 0 && setup.movieCount == 0) return false;
    setup.musicCount = ScanFolder(setup.music, folder, kMusicPatterns, setup.settings.Sequence2, cp);
    platform::SeedRandom(static_cast<std::uint32_t>(std::time(nullptr)));
    return true;
}

SlideShowConfig SlideConfigFor(const ShowSetup& setup, platform::text::CodePage cp)
{
    SlideShowConfig config;
    config.slides = &setup.slides;
    config.folder = setup.settings.DataPath;
    config.sequence = setup.settings.Sequence1;
    config.panel = setup.settings.Panel;
    config.intervalMs = setup.settings.Speed * 100;
    config.codePage = cp;
    return config;
}

std::string NoPicturesMessage(const std::string& folder)
{
    return folder + "フォルダに\n画像がありません。";
}

std::string ShowTraceLine(const ShowSetup& setup, ShowKind kind, std::int32_t tracks)
{
    const char* word = kind == ShowKind::Preview ? "preview" : kind == ShowKind::Hosted ? "hosted" : "fullscreen";
    return std::string("show ") + word +
           " slides=" + std::to_string(setup.slides.count()) +
           " mode=" + (setup.pictureCount ? "pictures" : "movies") +
           " music=" + std::to_string(tracks) +
           " interval=" + std::to_string(static_cast<std::int64_t>(setup.settings.Speed) * 100);
}
