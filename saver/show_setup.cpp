#include "show_setup.h"

#include "platform/random.h"

#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

namespace {

// The settings: on the calling thread, which alone reads the environment.
void ReadSetupSettings(ShowSetup& setup)
{
    setup.pictureCount = 0;
    setup.movieCount = 0;
    setup.musicCount = 0;
    ReadShowSettings(setup.settings, setup.exitMask);
    std::string stored;
    setup.folderChosen = ReadStringSetting("DataPath", stored);
}

// The lists: the folder's files only, so any thread may make them.
bool ListShow(ShowSetup& setup, platform::text::CodePage cp)
{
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
    return true;
}

void SeedShow() { platform::SeedRandom(static_cast<std::uint32_t>(std::time(nullptr))); }

// The show prepared ahead: shared with its thread, which is never waited for at exit.
struct Ahead {
    std::mutex lock;
    std::condition_variable finished;
    ShowSetup setup;
    platform::text::CodePage cp = platform::text::CodePage::Utf8;
    bool done = false;
    bool ok = false;
};
std::shared_ptr<Ahead> g_ahead;

}  // namespace

bool PrepareShow(ShowSetup& setup, platform::text::CodePage cp)
{
    ReadSetupSettings(setup);
    const bool ok = ListShow(setup, cp);
    if (ok) SeedShow();
    return ok;
}

void PrepareShowAhead(platform::text::CodePage cp)
{
    if (g_ahead) return;
    auto ahead = std::make_shared<Ahead>();
    ahead->cp = cp;
    ReadSetupSettings(ahead->setup);
    try {
        std::thread([ahead] {
            ShowSetup setup = ahead->setup;
            const bool ok = ListShow(setup, ahead->cp);
            std::lock_guard guard(ahead->lock);
            ahead->setup = std::move(setup);
            ahead->ok = ok;
            ahead->done = true;
            ahead->finished.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return;  // prepared when asked for, then
    }
    g_ahead = std::move(ahead);
}

bool ShowPreparingAhead()
{
    if (!g_ahead) return false;
    std::lock_guard guard(g_ahead->lock);
    return !g_ahead->done;
}

bool TakePreparedShow(ShowSetup& setup, platform::text::CodePage cp)
{
    const std::shared_ptr<Ahead> ahead = std::move(g_ahead);
    if (!ahead || ahead->cp != cp) return PrepareShow(setup, cp);
    std::unique_lock guard(ahead->lock);
    // The walk ends by itself: a folder or file that stops answering is left behind.
    ahead->finished.wait(guard, [&] { return ahead->done; });
    setup = std::move(ahead->setup);
    if (ahead->ok) SeedShow();
    return ahead->ok;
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
