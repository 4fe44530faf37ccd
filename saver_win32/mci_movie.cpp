/*
 * Drives one movie at a time through commands sent to a single MCI device id, where 0 means that
 * none is open. Open comes first: it finds a device and directs its output to the window. Place
 * then reads the source size and sets the destination rectangle, and Play starts playback. Update
 * repaints inside the rectangle that Place stored. Close clears both device and rectangle, so
 * later calls return early.
 */
#include "mci_movie.h"

#include "platform/win32/wide.h"
#include "slideshow/movie_place.h"

#include <digitalv.h>

#include <cstdlib>

namespace {

// Our own code for a movie with no picture to place (MCI has none for it).
constexpr MCIERROR kNoPicture = MCIERR_CUSTOM_DRIVER_BASE;

// A null type leaves the choice of device to MCI. `device` is written only on success, so the
// caller can test it for 0 after several tries.
MCIERROR OpenWith(const wchar_t* type, const std::wstring& path, MCIDEVICEID& device)
{
    MCI_OPEN_PARMSW open{};
    open.lpstrElementName = path.c_str();
    DWORD flags = MCI_OPEN_ELEMENT | MCI_WAIT;
    if (type) {
        open.lpstrDeviceType = type;
        flags |= MCI_OPEN_TYPE;
    }
    const MCIERROR error = ::mciSendCommandW(0, MCI_OPEN, flags, reinterpret_cast<DWORD_PTR>(&open));
    if (error == 0) device = open.wDeviceID;
    return error;
}

// MCI's devices open their files through the ANSI file functions: a name with characters outside
// the system's code page goes by its short (8.3) form, which is plain ASCII.
std::wstring OpenableName(const std::wstring& path)
{
    // No output buffer is passed because just the flag matters. Without WC_NO_BEST_FIT_CHARS a
    // look-alike replacement would not count as a loss.
    BOOL lost = FALSE;
    ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.c_str(), -1, nullptr, 0, nullptr, &lost);
    if (!lost) return path;
    std::wstring shortName(MAX_PATH, L'\0');
    DWORD n = ::GetShortPathNameW(path.c_str(), shortName.data(), static_cast<DWORD>(shortName.size()));
    // Too small a buffer makes the call return the needed size with the terminator, while success
    // returns the length without it, so a nonzero result below the buffer size means success.
    if (n >= shortName.size()) {
        shortName.resize(n);
        n = ::GetShortPathNameW(path.c_str(), shortName.data(), n);
    }
    if (n == 0 || n >= shortName.size()) return path;
    shortName.resize(n);
    return shortName;
}

}  // namespace

MCIERROR MciMovie::Open(HWND window, const std::wstring& longPath)
{
    Close();
    m_window = window;
    const std::wstring path = OpenableName(longPath);
    MCIDEVICEID device = 0;
    const MCIERROR byExtension = OpenWith(nullptr, path, device);
    if (byExtension != 0) {
        // Any installed device that takes the file.
        DWORD count = 0;
        MCI_SYSINFO_PARMSW info{};
        info.lpstrReturn = reinterpret_cast<wchar_t*>(&count);
        info.dwRetSize = sizeof count;
        info.wDeviceType = MCI_ALL_DEVICE_ID;
        if (::mciSendCommandW(MCI_ALL_DEVICE_ID, MCI_SYSINFO, MCI_SYSINFO_QUANTITY,
                              reinterpret_cast<DWORD_PTR>(&info)) != 0)
            return byExtension;
        // MCI numbers devices from 1. The loop stops at the first one that opens the file; if none
        // does, the caller gets the error of the first try, by extension.
        for (DWORD i = 1; i <= count && device == 0; ++i) {
            wchar_t name[256] = {};
            info.lpstrReturn = name;
            info.dwRetSize = static_cast<DWORD>(std::size(name));
            info.dwNumber = i;
            if (::mciSendCommandW(MCI_ALL_DEVICE_ID, MCI_SYSINFO, MCI_SYSINFO_NAME,
                                  reinterpret_cast<DWORD_PTR>(&info)) != 0)
                continue;
            OpenWith(name, path, device);
        }
        if (device == 0) return byExtension;
    }
    // Stored before the setup commands so that Close can release the device if one of them fails.
    m_device = device;
    MCI_SET_PARMS set{};
    set.dwTimeFormat = MCI_FORMAT_MILLISECONDS;
    MCIERROR error = ::mciSendCommandW(m_device, MCI_SET, MCI_SET_TIME_FORMAT | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&set));
    MCI_GETDEVCAPS_PARMS caps{};
    caps.dwItem = MCI_GETDEVCAPS_HAS_VIDEO;
    if (error == 0)
        error = ::mciSendCommandW(m_device, MCI_GETDEVCAPS, MCI_GETDEVCAPS_ITEM | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&caps));
    if (error != 0) {
        Close();
        return error;
    }
    // Without a picture there is no window to give; placing it fails and the show moves on.
    if (!caps.dwReturn) return 0;
    MCI_DGV_WINDOW_PARMSW output{};
    output.hWnd = m_window;
    ::mciSendCommandW(m_device, MCI_WINDOW, MCI_DGV_WINDOW_HWND | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&output));
    return 0;
}

MCIERROR MciMovie::Place(bool fit, std::int32_t scale)
{
    if (m_device == 0) return MCIERR_INVALID_DEVICE_ID;
    MCI_DGV_RECT_PARMS where{};
    if (MCIERROR error = ::mciSendCommandW(m_device, MCI_WHERE, MCI_DGV_WHERE_SOURCE | MCI_WAIT,
                                           reinterpret_cast<DWORD_PTR>(&where)))
        return error;
    // MCI gives the width and height in the right and bottom members; a picture stored top down
    // comes with a negative height.
    m_sourceWidth = std::abs(where.rc.right - where.rc.left);
    m_sourceHeight = std::abs(where.rc.bottom - where.rc.top);
    RECT client{};
    ::GetClientRect(m_window, &client);
    const std::optional<platform::MovieRect> at =
        PlaceMovieRect(m_sourceWidth, m_sourceHeight, client.right, client.bottom, fit, scale);
    // A movie without a size would divide by zero: there is nothing to show.
    if (!at) return kNoPicture;
    MCI_DGV_PUT_PARMS put{};
    // MCI takes width and height in the last two members, while m_destination keeps edges: x 80
    // with width 640 is stored as left 80 and right 720.
    put.rc = {at->x, at->y, at->width, at->height};
    if (MCIERROR error = ::mciSendCommandW(m_device, MCI_PUT, MCI_DGV_PUT_DESTINATION | MCI_DGV_RECT | MCI_WAIT,
                                           reinterpret_cast<DWORD_PTR>(&put)))
        return error;
    // Set before UpdateWindow, which can deliver a pending WM_PAINT at once, when Update would
    // already need the new rectangle.
    m_destination = {at->x, at->y, at->x + at->width, at->y + at->height};
    ::UpdateWindow(m_window);
    return 0;
}

MCIERROR MciMovie::Play()
{
    if (m_device == 0) return MCIERR_INVALID_DEVICE_ID;
    MCI_PLAY_PARMS play{};
    play.dwCallback = reinterpret_cast<DWORD_PTR>(m_window);
    // Without MCI_WAIT the call does not wait for the end, so 0 means that playback was started,
    // not finished.
    return ::mciSendCommandW(m_device, MCI_PLAY, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&play));
}

// The choice is not remembered: a call without an open device has no effect on a movie opened
// later.
void MciMovie::SetAudio(bool off)
{
    if (m_device == 0) return;
    MCI_SET_PARMS set{};
    set.dwAudio = MCI_SET_AUDIO_ALL;
    ::mciSendCommandW(m_device, MCI_SET, MCI_SET_AUDIO | MCI_WAIT | (off ? MCI_SET_OFF : MCI_SET_ON),
                      reinterpret_cast<DWORD_PTR>(&set));
}

// Open and the destructor call this too, so it has to tolerate repeated calls; the id reset to 0
// ensures that.
void MciMovie::Close()
{
    if (m_device == 0) return;
    MCI_GENERIC_PARMS generic{};
    ::mciSendCommandW(m_device, MCI_STOP, MCI_WAIT, reinterpret_cast<DWORD_PTR>(&generic));
    ::mciSendCommandW(m_device, MCI_CLOSE, MCI_WAIT, reinterpret_cast<DWORD_PTR>(&generic));
    m_device = 0;
    m_destination = {};
}

void MciMovie::Update(HDC dc)
{
    if (m_device == 0 || ::IsRectEmpty(&m_destination)) return;
    MCI_DGV_UPDATE_PARMS update{};
    update.hDC = dc;
    update.rc = {m_destination.left, m_destination.top, m_destination.right - m_destination.left,
                 m_destination.bottom - m_destination.top};
    ::mciSendCommandW(m_device, MCI_UPDATE, MCI_DGV_UPDATE_HDC | MCI_DGV_UPDATE_PAINT | MCI_DGV_RECT | MCI_WAIT,
                      reinterpret_cast<DWORD_PTR>(&update));
}

std::string MciMovie::ErrorText(MCIERROR error)
{
    // This code is the class's own, so it is answered before MCI is asked for a text.
    if (error == kNoPicture) return "no picture to show";
    wchar_t text[MAXERRORLENGTH] = {};
    if (!::mciGetErrorStringW(error, text, static_cast<UINT>(std::size(text)))) return "MCI error " + std::to_string(error);
    return platform::win32::Utf8(text);
}
