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
        DWORD style = WS_POPUP | WS_VISIBLE, exStyle = WS_EX_TOPMOST;
        RECT area{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
        if (host) {
            style = WS_CHILD | WS_VISIBLE;
            exStyle = 0;
            ::GetClientRect(host, &area);
        }
        m_hwnd = ::CreateWindowExW(exStyle, kWindowClass, L"Glimmora", style, area.left, area.top,
                                   area.right - area.left, area.bottom - area.top, host, nullptr,
                                   ::GetModuleHandleW(nullptr), this);
        if (!m_hwnd) return false;
        if (!host) ::SetForegroundWindow(m_hwnd);
        platform::Trace(ShowTraceLine(m_setup, m_kind, 0));
        if (!m_scheduler.ShowNextSlide()) {
            platform::Trace("end nothing-to-show");
            ::DestroyWindow(m_hwnd);
        }
        return true;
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
        case WM_SYSKEYDOWN:
            if (FullScreen()) Apply(OnKeyDown(m_fields, message == WM_SYSKEYDOWN));
            return 0;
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
        if (!m_caption.empty()) DrawCaption(memory, client);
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

    // The caption panel: the picture's name and date in a box at the lower left.
    void DrawCaption(HDC dc, const RECT& client)
    {
        const std::wstring text = Wide(m_caption);
        const int height = -::MulDiv(12, ::GetDeviceCaps(dc, LOGPIXELSY), 72);
        HFONT font = ::CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                   CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"ＭＳ Ｐゴシック");
        HGDIOBJ old = ::SelectObject(dc, font);
        RECT box{0, 0, client.right, 0};
        ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        const int pad = 6;
        RECT panel{pad, client.bottom - (box.bottom + 3 * pad), box.right + 3 * pad, client.bottom - pad};
        ::FillRect(dc, &panel, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
        ::FrameRect(dc, &panel, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
        RECT inside{panel.left + pad, panel.top + pad, panel.right - pad, panel.bottom - pad};
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, RGB(0, 0, 0));
        ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &inside, DT_SINGLELINE | DT_NOPREFIX);
        ::SelectObject(dc, old);
        ::DeleteObject(font);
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
        if (error == 0) error = m_movie.Play();
        if (error != 0) {
            platform::Trace("movie failed: " + MciMovie::ErrorText(error));
            m_movie.Close();
            return false;
        }
        if (m_setup.settings.Sirent != 0) m_movie.SetAudio(true);
        const RECT& at = m_movie.Destination();
        platform::Trace("movie playing " + std::to_string(m_movie.SourceWidth()) + "x" + std::to_string(m_movie.SourceHeight()) +
                        " at " + std::to_string(at.left) + "," + std::to_string(at.top) + " " +
                        std::to_string(at.right - at.left) + "x" + std::to_string(at.bottom - at.top));
        m_scheduler.MovieStarted();
        return true;
    }
    void SetSlideTimer(std::int32_t periodMs) override { ::SetTimer(m_hwnd, kSlideTimer, static_cast<UINT>(periodMs), nullptr); }
    void KillSlideTimer() override { ::KillTimer(m_hwnd, kSlideTimer); }
    void ShowCaption(const std::string& text) override
    {
        m_caption = text;
        ::InvalidateRect(m_hwnd, nullptr, FALSE);
    }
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
    std::string m_caption;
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
