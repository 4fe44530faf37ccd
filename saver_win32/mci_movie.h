#pragma once
// A movie played through the Media Control Interface in the slide window: opened by its name (the
// system picks the device by the extension, then any installed device that takes the file),
// placed by "MvSize", played with MM_MCINOTIFY to the window at its end, muted, stopped, closed.
// Every operation returns the MCI error code, 0 on success. The window thread calls all of it.
#include "platform/win32/windows_api.h"

#include <mmsystem.h>

#include <cstdint>
#include <string>

class MciMovie {
public:
    MciMovie() = default;
    ~MciMovie() { Close(); }
    MciMovie(const MciMovie&) = delete;
    MciMovie& operator=(const MciMovie&) = delete;

    // Opens the file with its output in `window`. 0 and Device() set on success.
    MCIERROR Open(HWND window, const std::wstring& path);
    // Scales and centres the picture in the window's client area (the size mode of "MvSize").
    MCIERROR Place(bool fit, std::int32_t scale);
    // Plays to the end; MM_MCINOTIFY with this device comes when it ends.
    MCIERROR Play();
    // Switches every audio channel off or back on.
    void SetAudio(bool off);
    // Stops and closes; nothing when none is open.
    void Close();
    // Draws the current frame into the window's DC (on WM_PAINT; the movie draws itself otherwise).
    void Update(HDC dc);

    MCIDEVICEID Device() const { return m_device; }
    // Where the picture is, in client coordinates; empty until placed.
    const RECT& Destination() const { return m_destination; }
    std::int32_t SourceWidth() const { return m_sourceWidth; }
    std::int32_t SourceHeight() const { return m_sourceHeight; }

    static std::string ErrorText(MCIERROR error);

private:
    HWND m_window = nullptr;
    MCIDEVICEID m_device = 0;
    RECT m_destination{};
    std::int32_t m_sourceWidth = 0;
    std::int32_t m_sourceHeight = 0;
};
