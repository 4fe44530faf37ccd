// A stand-in for the Display control panel's preview: a small window whose handle goes to
// glimmora.scr /p. It reports on standard output, and takes its window down when told to on
// standard input, as the control panel does when the user picks another saver.
//   ready      the show's child window is inside ours
//   ended N    the show ended with status N after our window was destroyed
//   running    it did not end within ten seconds
// preview_host.exe GLIMMORA_SCR
#include "platform/win32/windows_api.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

LRESULT CALLBACK HostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

void Pump()
{
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) return 2;
    WNDCLASSW wc{};
    wc.lpfnWndProc = HostProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"PreviewHost";
    wc.hbrBackground = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
    ::RegisterClassW(&wc);
    HWND host = ::CreateWindowExW(0, L"PreviewHost", L"Preview host", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE | WS_CLIPCHILDREN, 100, 100,
                                  320, 240, nullptr, nullptr, wc.hInstance, nullptr);
    std::wstring command = L"\"" + std::wstring(argv[1]) + L"\" /p " + std::to_wstring(reinterpret_cast<std::uintptr_t>(host));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 3;
    HWND child = nullptr;
    for (int i = 0; i < 600 && !child; ++i) {
        Pump();
        child = ::FindWindowExW(host, nullptr, L"GlimmoraSlideWnd", nullptr);
        if (!child) ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    if (!child) {
        std::puts("no child window");
        ::TerminateProcess(pi.hProcess, 1);
        return 1;
    }
    RECT inner{}, outer{};
    ::GetClientRect(child, &inner);
    ::GetClientRect(host, &outer);
    std::printf("ready %ldx%ld in %ldx%ld\n", inner.right, inner.bottom, outer.right, outer.bottom);
    std::fflush(stdout);
    // Waits for the word, keeping our window answering meanwhile: the show's window sends ours
    // messages (its creation tells its parent), and a host that stopped answering would hold it.
    HANDLE word = ::CreateThread(nullptr, 0, [](void*) -> DWORD {
        char line[64] = {};
        DWORD got = 0;
        ::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), line, sizeof line - 1, &got, nullptr);
        return 0;
    }, nullptr, 0, nullptr);
    while (word && ::MsgWaitForMultipleObjects(1, &word, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) Pump();
    if (word) ::CloseHandle(word);
    ::DestroyWindow(host);
    DWORD waited = WAIT_TIMEOUT;
    for (int i = 0; i < 200 && waited == WAIT_TIMEOUT; ++i) {
        Pump();
        waited = ::WaitForSingleObject(pi.hProcess, 50);
    }
    if (waited != WAIT_OBJECT_0) {
        std::puts("running");
        ::TerminateProcess(pi.hProcess, 1);
        return 1;
    }
    DWORD status = 0;
    ::GetExitCodeProcess(pi.hProcess, &status);
    std::printf("ended %lu\n", status);
    return 0;
}
