// Glimmora on Windows: the screen saver's windows on USER32/GDI. The decisions (settings, slide
// lists, the scheduler, placement, exit triggers, the command line) are the shared layers'; this
// file gives them a window, a timer and pictures.
//
// Switches, as Windows passes them: /s the full-screen show, /p HWND the preview inside the
// Display control panel's little screen, /c:HWND (its "Settings" button) opens Tavindo beside
// this program, since the settings are Tavindo's; no switch runs the show.
#include "platform/console.h"
#include "player/music_controller.h"
#include "platform/random.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "platform/win32/picture.h"
#include "platform/win32/wide.h"
#include "platform/win32/windows_api.h"
#include "saver/command_line.h"
#include "saver/exit_triggers.h"
#include "saver/show_setup.h"
#include "caption_panel.h"
#include "mci_movie.h"
#include "slideshow/exif_date.h"
#include "slideshow/movie_place.h"
#include "slideshow/placement.h"
#include "slideshow/slide_scheduler.h"

#include <objbase.h>
#include <shellapi.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::win32::Wide;

constexpr wchar_t kWindowClass[] = L"GlimmoraSlideWnd";
constexpr wchar_t kCoverClass[] = L"GlimmoraCoverWnd";
constexpr UINT_PTR kSlideTimer = 1;

std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH * 4];
    const DWORD n = ::GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
    std::wstring folder(path, n);
    return folder.substr(0, folder.find_last_of(L"\\/"));
}

// The show's window: full screen and top-most, or a child of the host's preview window.
class SlideWindow : public SlideSchedulerHost {
public:
    SlideWindow(ShowSetup& setup, ShowKind kind) : m_setup(setup), m_kind(kind), m_scheduler(m_fields, *this)
    {
        m_fields.m_nExitMask = setup.exitMask;
        m_fields.m_nPictureCount = setup.pictureCount;
        m_fields.m_nMovieCount = setup.movieCount;
        m_scheduler.Configure(SlideConfigFor(setup, platform::text::CurrentCodePage()));
    }

    bool Create(HWND host)
    {
        // Children (the caption panel) are never painted over.
        DWORD style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, exStyle = WS_EX_TOPMOST;
        RECT area{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
        if (host) {
            style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN;
            exStyle = 0;
            ::GetClientRect(host, &area);
        }
        m_hwnd = ::CreateWindowExW(exStyle, kWindowClass, L"Glimmora", style, area.left, area.top,
                                   area.right - area.left, area.bottom - area.top, host, nullptr,
                                   ::GetModuleHandleW(nullptr), this);
        if (!m_hwnd) return false;
        if (!host) {
            CoverOtherMonitors();
            ::SetForegroundWindow(m_hwnd);
        }
        platform::Trace(ShowTraceLine(m_setup, m_kind, 0));
        // A scheduler that tried every slide has said so and closes the window itself.
        if (!m_scheduler.ShowNextSlide() && !m_ending) {
            platform::Trace("end nothing-to-show");
            ::DestroyWindow(m_hwnd);
        }
        return true;
    }

    // A black cover: input over it is the show's, in the show window's coordinates; it never
    // takes the activation, which the show must keep.
    static LRESULT CALLBACK CoverProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        HWND show = ::GetWindow(hwnd, GW_OWNER);
        switch (message) {
        case WM_MOUSEACTIVATE:
            return MA_NOACTIVATE;
        case WM_SETCURSOR:
            ::SetCursor(nullptr);
            return TRUE;
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_RBUTTONDOWN: {
            POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            ::MapWindowPoints(hwnd, show, &at, 1);
            return ::SendMessageW(show, message, wParam, MAKELPARAM(at.x, at.y));
        }
        }
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }

    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE) {
            auto* self = static_cast<SlideWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
            self->m_hwnd = hwnd;
        }
        auto* self = reinterpret_cast<SlideWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        return self ? self->Handle(message, wParam, lParam) : ::DefWindowProcW(hwnd, message, wParam, lParam);
    }

private:
    bool FullScreen() const { return m_kind == ShowKind::FullScreen; }

    // The show is on the primary monitor; every other one goes black under a top-most cover owned
    // by the show's window (and so gone with it). A monitor that shows part of the primary one (a
    // mirror) shows the show.
    void CoverOtherMonitors()
    {
        ::EnumDisplayMonitors(nullptr, nullptr, [](HMONITOR monitor, HDC, LPRECT, LPARAM self) -> BOOL {
            MONITORINFO info{};
            info.cbSize = sizeof info;
            if (::GetMonitorInfoW(monitor, &info)) reinterpret_cast<SlideWindow*>(self)->Cover(info);
            return TRUE;
        }, reinterpret_cast<LPARAM>(this));
    }
    void Cover(const MONITORINFO& info)
    {
        const RECT primary{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
        RECT common;
        if ((info.dwFlags & MONITORINFOF_PRIMARY) || ::IntersectRect(&common, &info.rcMonitor, &primary)) return;
        const RECT& r = info.rcMonitor;
        HWND cover = ::CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, kCoverClass, L"Glimmora", WS_POPUP,
                                       r.left, r.top, r.right - r.left, r.bottom - r.top, m_hwnd, nullptr,
                                       ::GetModuleHandleW(nullptr), nullptr);
        if (!cover) return;
        ::ShowWindow(cover, SW_SHOWNOACTIVATE);
        platform::Trace("cover " + std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) +
                        "x" + std::to_string(r.bottom - r.top));
    }

    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam)
    {
        switch (message) {
        case WM_PAINT:
            Paint();
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_TIMER:
            if (wParam == kSlideTimer) m_scheduler.OnSlideTimer();
            return 0;
        case WM_SETCURSOR:
            if (FullScreen()) {
                ::SetCursor(nullptr);
                return TRUE;
            }
            break;
        case WM_KEYDOWN:
            if (FullScreen()) Apply(OnKeyDown(m_fields, false));
            return 0;
        case WM_SYSKEYDOWN:
            if (FullScreen()) Apply(OnKeyDown(m_fields, true));
            // Alt+F4 while keys end nothing: the system's close command, which takes the caption away.
            if (m_ending) return 0;
            break;
        case WM_LBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_RBUTTONDOWN:
            if (FullScreen()) Apply(OnButtonDown(m_fields));
            return 0;
        case WM_MOUSEMOVE:
            if (FullScreen()) Apply(OnMouseMove(m_fields, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))));
            return 0;
        case WM_ACTIVATEAPP:
            if (FullScreen() && !wParam) Apply(OnDeactivate());
            return 0;
        case WM_SYSCOMMAND:
            // The system's own screen saver and monitor power-off stay out while the show runs.
            if ((wParam & 0xFFF0) == SC_SCREENSAVE || (wParam & 0xFFF0) == SC_MONITORPOWER) return 0;
            // Closing the show's window by the system's command (Alt+F4, a window manager's close)
            // removes only the caption panel; the show goes on.
            if ((wParam & 0xFFF0) == SC_CLOSE && FullScreen()) {
                if (m_panel.Window()) platform::Trace("caption closed");
                m_panel.Destroy();
                return 0;
            }
            break;
        case MM_MCINOTIFY:
            OnMovieNotify(wParam, static_cast<MCIDEVICEID>(lParam));
            return 0;
        case WM_CLOSE:
            ::DestroyWindow(m_hwnd);
            return 0;
        case WM_DESTROY:
            // A preview ends when its host takes the window down.
            if (!m_ending) platform::Trace("end host");
            m_movie.Close();
            ::KillTimer(m_hwnd, kSlideTimer);
            ::PostQuitMessage(0);
            return 0;
        }
        return ::DefWindowProcW(m_hwnd, message, wParam, lParam);
    }

    void Apply(const ExitDecision& decision)
    {
        if (!decision.postClose || m_ending) return;
        m_ending = true;
        platform::Trace("end " + std::string(decision.reason));
        m_movie.Close();
        ::PostMessageW(m_hwnd, WM_CLOSE, 0, 0);
    }

    // A movie's end: only one that played to its end brings the next; any other ending leaves its
    // last frame. News of a movie already closed is old.
    void OnMovieNotify(WPARAM code, MCIDEVICEID device)
    {
        if (device != m_movie.Device() || m_ending) return;
        if (code != MCI_NOTIFY_SUCCESSFUL) {
            platform::Trace("movie ended " + std::to_string(code));
            return;
        }
        platform::Trace("movie ended");
        m_scheduler.ShowNextSlide();
    }

    void Paint()
    {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(m_hwnd, &ps);
        RECT client;
        ::GetClientRect(m_hwnd, &client);
        // Drawn off screen first, so a new picture never flickers through the background.
        HDC memory = ::CreateCompatibleDC(dc);
        HBITMAP canvas = ::CreateCompatibleBitmap(dc, client.right, client.bottom);
        HGDIOBJ old = ::SelectObject(memory, canvas);
        ::FillRect(memory, &client, ::GetSysColorBrush(COLOR_BACKGROUND));
        if (m_picture) {
            const SlideRect at = PlacePicture(client.right, client.bottom, m_picture->Width(), m_picture->Height());
            if (!at.IsEmpty()) {
                const RECT dest{at.x, at.y, at.x + at.width, at.y + at.height};
                m_picture->Draw(memory, dest);
            }
        }
        // The movie draws itself: only the rest of the window is painted over, and the movie's
        // frame drawn again where the window was uncovered.
        const RECT& movie = m_movie.Destination();
        if (!::IsRectEmpty(&movie)) ::ExcludeClipRect(dc, movie.left, movie.top, movie.right, movie.bottom);
        ::BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
        if (!::IsRectEmpty(&movie)) {
            ::SelectClipRgn(dc, nullptr);
            m_movie.Update(dc);
        }
        ::SelectObject(memory, old);
        ::DeleteObject(canvas);
        ::DeleteDC(memory);
        ::EndPaint(m_hwnd, &ps);
    }

    // SlideSchedulerHost: pictures decode on the window thread, so the answer comes from within.
    void LoadPicture(const std::string& path) override
    {
        std::unique_ptr<platform::win32::Picture> picture = platform::win32::Picture::Load(path);
        if (!picture) {
            m_scheduler.PictureFailed();
            return;
        }
        m_picture = std::move(picture);
        ::InvalidateRect(m_hwnd, nullptr, FALSE);
        m_scheduler.PictureLoaded(ReadExifDate(path));
    }
    void PrefetchPicture(const std::string&) override {}
    bool StartMovie(const std::string& path) override
    {
        // The desktop colour replaces the last frame of the movie before.
        m_movie.Close();
        ::InvalidateRect(m_hwnd, nullptr, FALSE);
        MCIERROR error = m_movie.Open(m_hwnd, Wide(path));
        const MovieSizeMode mode = MovieSizeModeFor(m_setup.settings.MvSize);
        if (error == 0) error = m_movie.Place(mode.fit, mode.scale);
        // Silent mode switches the sound off after the play has started, as it always did; and
        // before, so that the first samples do not get out in the moment between.
        const bool silent = m_setup.settings.Sirent != 0;
        if (error == 0 && silent) m_movie.SetAudio(true);
        if (error == 0) error = m_movie.Play();
        if (error != 0) {
            platform::Trace("movie failed: " + MciMovie::ErrorText(error));
            m_movie.Close();
            return false;
        }
        if (silent) m_movie.SetAudio(true);
        const RECT& at = m_movie.Destination();
        platform::Trace("movie playing " + std::to_string(m_movie.SourceWidth()) + "x" + std::to_string(m_movie.SourceHeight()) +
                        " at " + std::to_string(at.left) + "," + std::to_string(at.top) + " " +
                        std::to_string(at.right - at.left) + "x" + std::to_string(at.bottom - at.top));
        m_scheduler.MovieStarted();
        return true;
    }
    void SetSlideTimer(std::int32_t periodMs) override { ::SetTimer(m_hwnd, kSlideTimer, static_cast<UINT>(periodMs), nullptr); }
    void KillSlideTimer() override { ::KillTimer(m_hwnd, kSlideTimer); }
    void ShowCaption(const std::string& text) override { m_panel.Show(m_hwnd, Wide(text)); }
    void PostClose() override
    {
        m_ending = true;
        m_movie.Close();
        ::PostMessageW(m_hwnd, WM_CLOSE, 0, 0);
    }

    ShowSetup& m_setup;
    ShowKind m_kind;
    SlideFields m_fields;
    SlideScheduler m_scheduler;
    HWND m_hwnd = nullptr;
    std::unique_ptr<platform::win32::Picture> m_picture;
    CaptionPanel m_panel;
    MciMovie m_movie;
    bool m_ending = false;
};

// Windows' "Settings" button: /c:HWND (or /c HWND). A bare /c stays the show.
bool AsksForSettings(const std::vector<std::string>& args)
{
    if (args.size() < 2) return false;
    const std::string& first = args[1];
    const bool letter = first.size() >= 2 && (first[0] == '/' || first[0] == '-') && (first[1] == 'c' || first[1] == 'C');
    return letter && ((first.size() > 2 && first[2] == ':') || (first.size() == 2 && args.size() > 2));
}

int RunShow(ShowKind kind, HWND host)
{
    ShowSetup setup;
    if (!PrepareShow(setup, platform::text::CurrentCodePage())) {
        if (kind == ShowKind::FullScreen)
            ::MessageBoxW(nullptr, Wide(NoPicturesMessage(setup.settings.DataPath)).c_str(), L"Glimmora", MB_OK);
        platform::Trace("end no-pictures");
        return 0;
    }
    platform::SeedRandom(static_cast<std::uint32_t>(std::time(nullptr)));
    WNDCLASSW wc{};
    wc.lpfnWndProc = SlideWindow::Proc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = kWindowClass;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    ::RegisterClassW(&wc);
    WNDCLASSW cover{};
    cover.lpfnWndProc = SlideWindow::CoverProc;
    cover.hInstance = wc.hInstance;
    cover.lpszClassName = kCoverClass;
    cover.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
    ::RegisterClassW(&cover);
    SlideWindow window(setup, kind);
    if (!window.Create(host)) return 0;
    // Only the full-screen show plays the folder's music; the preview stays silent.
    if (kind == ShowKind::FullScreen && setup.musicCount > 0) {
        MusicList music{setup.settings.DataPath, {}};
        for (const MediaEntry& entry : setup.music.entries) music.names.push_back(entry.name);
        StartBackgroundMusic(std::move(music), {setup.settings.Sequence2, setup.settings.Repeat != 0,
                                                setup.settings.Sirent != 0, ReadVolumeSetting()});
    }
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    StopBackgroundMusic();
    return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    const std::vector<std::string> args = platform::console::Arguments(0, nullptr);
    if (AsksForSettings(args)) {
        const std::wstring folder = ProgramFolder();
        ::ShellExecuteW(nullptr, L"open", (folder + L"\\tavindo.exe").c_str(), nullptr, folder.c_str(), SW_SHOW);
        return 0;
    }
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    const RunRequest request = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int status = 0;
    if (request.mode == RunRequest::Mode::FullScreen) {
        status = RunShow(ShowKind::FullScreen, nullptr);
    } else if (request.mode == RunRequest::Mode::Preview) {
        HWND host = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(request.hostWindow));
        if (::IsWindow(host)) status = RunShow(ShowKind::Preview, host);
    }
    ::CoUninitialize();
    return status;
}
