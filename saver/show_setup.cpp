#include "show_setup.h"

#include "platform/random.h"

#include <ctime>
#include <string_view>

bool PrepareShow(ShowSetup& setup, platform::text::CodePage cp)
{
    setup.pictureCount = 0;
    setup.movieCount = 0;
    setup.musicCount = 0;
    ReadShowSettings(setup.settings, setup.exitMask);
    std::string stored;
    setup.folderChosen = ReadStringSetting("DataPath", stored);
    const std::string& folder = setup.settings.DataPath;
    // One listing (one walk of the tree) serves the three lists; times only for a list in date order.
    std::vector<platform::file::DirEntry> found;
    const bool times = setup.settings.Sequence1 == kOrderByDate || setup.settings.Sequence2 == kOrderByDate;
    if (!ListMediaFolder(folder, setup.settings.SubFolders != 0, found, times)) {
        setup.slides.entries.clear();
        setup.music.entries.clear();
        return false;
    }
    setup.pictureCount = ScanListing(setup.slides, found, kPicturePatterns, setup.settings.Sequence1, cp);
    // A folder that holds pictures is never searched for movies.
    if (setup.pictureCount == 0)
        setup.movieCount = ScanListing(setup.slides, found, kMoviePatterns, setup.settings.Sequence1, cp);
    if (setup.pictureCount == 0 && setup.movieCount == 0) return false;
    setup.musicCount = ScanListing(setup.music, found, kMusicPatterns, setup.settings.Sequence2, cp);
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
    const std::string_view text = kNoPicturesText;
    const std::string_view::size_type at = text.find("%1");
    return std::string(text.substr(0, at)) + folder + std::string(text.substr(at + 2));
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
