// Tavindo on Windows: the settings dialog from the program's dialog resource, on USER32 and the
// common controls. What it stores is the settings layer's (saver/settings), shared with Linux.
#include "saver/settings/dialog_defaults.h"
#include "settings_app/resource.h"
#include "settings_app/settings_codes.h"
#include "saver/settings/settings.h"
#include "platform/win32/wide.h"
#include "platform/win32/windows_api.h"
#include "resource_ids.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string>

static_assert(IDC_FOLDER == 1000 && IDC_PREVIEW == 1016 && IDC_PANEL == 1030 && IDC_SUBFOLDERS == 1040 && ID_HELP == 57670 &&
              IDD_TAVINDO_DIALOG == 102 && IDD_ABOUTBOX == 100 && IDS_ABOUTBOX == 101 && IDR_MAINFRAME == 128,
              "the resource script's numbers are settings_app/resource.h's");

namespace {

using platform::win32::Utf8;
using platform::win32::Wide;

using namespace dialog_defaults;

// The author's home page (set at build time); empty: the user guide installed beside the program.
const char kHomePageUrl[] = GLIMMORA_HOME_PAGE_URL;

HINSTANCE g_instance;

std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH * 4];
    const DWORD n = ::GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
    std::wstring folder(path, n);
    return folder.substr(0, folder.find_last_of(L"\\/"));
}

std::wstring ItemText(HWND dialog, int id)
{
    HWND item = ::GetDlgItem(dialog, id);
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(item)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(item, text.data(), static_cast<int>(text.size()))));
    return text;
}

bool IsChecked(HWND dialog, int id) { return ::IsDlgButtonChecked(dialog, id) != BST_UNCHECKED; }

void SetUpTrackbar(HWND dialog, int id, int position)
{
    HWND bar = ::GetDlgItem(dialog, id);
    ::SendMessageW(bar, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
    ::SendMessageW(bar, TBM_SETPAGESIZE, 0, 10);
    ::SendMessageW(bar, TBM_SETLINESIZE, 0, 10);
    ::SendMessageW(bar, TBM_SETPOS, TRUE, position);
}

int TrackbarPosition(HWND dialog, int id)
{
    return static_cast<int>(::SendDlgItemMessageW(dialog, id, TBM_GETPOS, 0, 0));
}

void CheckGroup(HWND dialog, int code, std::initializer_list<int> ids)
{
    // Any code but 1, 2 or 3 leaves the whole group unchecked, and is written back as 0.
    if (code >= 1 && code <= static_cast<int>(ids.size())) ::CheckDlgButton(dialog, ids.begin()[code - 1], BST_CHECKED);
}

// The folder as the chooser should open at it: absolute, without a separator at the end unless it
// is a drive's root (C:\Photos\ becomes C:\Photos, C:\ stays).
std::wstring NormalizeFolderPath(const std::wstring& text)
{
    wchar_t full[MAX_PATH * 4];
    const DWORD n = ::GetFullPathNameW(text.c_str(), static_cast<DWORD>(std::size(full)), full, nullptr);
    if (n == 0 || n >= std::size(full)) return text;
    std::wstring path(full, n);
    const std::size_t last = path.find_last_of(L"\\/");
    if (last != std::wstring::npos && last + 1 == path.size() && last >= 3) path.pop_back();
    return path;
}

int CALLBACK BrowseCallbackProc(HWND window, UINT message, LPARAM, LPARAM data)
{
    const auto* start = reinterpret_cast<const wchar_t*>(data);
    if (message == BFFM_INITIALIZED && start && *start) ::SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

void OnInitDialog(HWND dialog)
{
    // The folder defaults to the current directory at the start, as a program started from a
    // shortcut sees its own "start in" folder.
    wchar_t current[MAX_PATH * 4] = L"";
    ::GetCurrentDirectoryW(static_cast<DWORD>(std::size(current)), current);
    CProfile profile;
    const std::string folder = profile.GetProfileString(kSection, "DataPath", Utf8(current));
    ::SetDlgItemTextW(dialog, IDC_FOLDER, Wide(folder).c_str());

    wchar_t about[256];
    if (::LoadStringW(g_instance, IDS_ABOUTBOX, about, static_cast<int>(std::size(about))) > 0) {
        HMENU menu = ::GetSystemMenu(dialog, FALSE);
        ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        ::AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, about);
    }
    HICON icon = ::LoadIconW(g_instance, MAKEINTRESOURCEW(IDR_MAINFRAME));
    ::SendMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    ::SendMessageW(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));

    SetUpTrackbar(dialog, IDC_SPEED, profile.GetProfileInt(kSection, "Speed", kDefaultSpeed));
    CheckGroup(dialog, profile.GetProfileInt(kSection, "Sequence1", kDefaultOrder),
               {IDC_ORDER_NAME, IDC_ORDER_DATE, IDC_ORDER_RANDOM});
    CheckGroup(dialog, profile.GetProfileInt(kSection, "Sequence2", kDefaultOrder),
               {IDC_MUSIC_NAME, IDC_MUSIC_DATE, IDC_MUSIC_RANDOM});
    CheckGroup(dialog, profile.GetProfileInt(kSection, "MvSize", kDefaultOrder),
               {IDC_MOVIE_FULL, IDC_MOVIE_ACTUAL, IDC_MOVIE_DOUBLE});
    SetUpTrackbar(dialog, IDC_VOLUME, profile.GetProfileInt(kSection, "Volume", kDefaultVolume));
    const int stop = profile.GetProfileInt(kSection, "Stop", kDefaultStop);
    ::CheckDlgButton(dialog, IDC_STOP_MOUSEMOVE, (stop & 1) ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(dialog, IDC_STOP_CLICK, (stop & 2) ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(dialog, IDC_STOP_KEY, (stop & 4) ? BST_CHECKED : BST_UNCHECKED);
    // Only exactly 1 counts as on here; the show itself takes any non-zero value.
    ::CheckDlgButton(dialog, IDC_SILENT, profile.GetProfileInt(kSection, "Sirent", kDefaultSirent) == 1);
    ::CheckDlgButton(dialog, IDC_REPEAT, profile.GetProfileInt(kSection, "Repeat", kDefaultRepeat) == 1);
    ::CheckDlgButton(dialog, IDC_PANEL, profile.GetProfileInt(kSection, "Panel", kDefaultPanel) == 1);
    ::CheckDlgButton(dialog, IDC_SUBFOLDERS,
                     profile.GetProfileInt(kSection, "SubFolders", kDefaultSubFolders) == 1);
}

// All eleven values, in the program's order. False when one could not be stored.
bool SaveSettings(HWND dialog)
{
    CProfile p;
    bool ok = true;
    auto writeInt = [&](const char* name, int value) { ok = p.WriteProfileInt(kSection, name, value) && ok; };
    auto checked = [dialog](int id) { return IsChecked(dialog, id); };
    writeInt("Speed", TrackbarPosition(dialog, IDC_SPEED));
    writeInt("Volume", TrackbarPosition(dialog, IDC_VOLUME));
    ok = p.WriteProfileString(kSection, "DataPath", Utf8(ItemText(dialog, IDC_FOLDER))) && ok;
    writeInt("Sequence1", GroupCode({checked(IDC_ORDER_NAME), checked(IDC_ORDER_DATE), checked(IDC_ORDER_RANDOM)}));
    writeInt("Sequence2", GroupCode({checked(IDC_MUSIC_NAME), checked(IDC_MUSIC_DATE), checked(IDC_MUSIC_RANDOM)}));
    writeInt("MvSize", GroupCode({checked(IDC_MOVIE_FULL), checked(IDC_MOVIE_ACTUAL), checked(IDC_MOVIE_DOUBLE)}));
    writeInt("Stop", StopBits(checked(IDC_STOP_MOUSEMOVE), checked(IDC_STOP_CLICK), checked(IDC_STOP_KEY)));
    writeInt("Sirent", checked(IDC_SILENT) ? 1 : 0);
    writeInt("Repeat", checked(IDC_REPEAT) ? 1 : 0);
    writeInt("Panel", checked(IDC_PANEL) ? 1 : 0);
    writeInt("SubFolders", checked(IDC_SUBFOLDERS) ? 1 : 0);
    if (!ok)
        // Closing as if all went well would lose the user's changes without a word.
        ::MessageBoxW(dialog, L"設定を保存できませんでした。", Wide(std::string(kProgramName)).c_str(),
                      MB_OK | MB_ICONWARNING);
    return ok;
}

// The user guide installed beside the program, a text every Windows can show.
void OpenUserGuide()
{
    const std::wstring guide = L"\"" + ProgramFolder() + L"\\user-guide.md\"";
    ::ShellExecuteW(nullptr, L"open", L"notepad.exe", guide.c_str(), nullptr, SW_SHOW);
}

void OnHomePage()
{
    if (!*kHomePageUrl) return OpenUserGuide();
    ::ShellExecuteW(nullptr, L"open", Wide(kHomePageUrl).c_str(), nullptr, L".", SW_SHOW);
}

void OnPreview(HWND dialog)
{
    if (!SaveSettings(dialog)) return;
    // The show installed beside this program, never one found in the current directory; /s is
    // how Windows starts a screen saver's show.
    const std::wstring folder = ProgramFolder();
    ::ShellExecuteW(nullptr, L"open", (folder + L"\\glimmora.scr").c_str(), L"/s", folder.c_str(), SW_SHOW);
}

void OnBrowse(HWND dialog)
{
    wchar_t title[MAX_PATH + 1] = L"";
    ::GetWindowTextW(dialog, title, static_cast<int>(std::size(title)));
    const std::wstring start = NormalizeFolderPath(ItemText(dialog, IDC_FOLDER));
    BROWSEINFOW info{};
    info.hwndOwner = dialog;
    info.lpszTitle = title;
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    info.lpfn = BrowseCallbackProc;
    info.lParam = reinterpret_cast<LPARAM>(start.c_str());
    PIDLIST_ABSOLUTE item = ::SHBrowseForFolderW(&info);
    if (!item) return;
    wchar_t path[MAX_PATH * 4];
    if (::SHGetPathFromIDListEx(item, path, static_cast<DWORD>(std::size(path)), GPFIDL_DEFAULT))
        ::SetDlgItemTextW(dialog, IDC_FOLDER, path);
    ::CoTaskMemFree(item);
}

INT_PTR CALLBACK AboutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        ::EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK SettingsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog(dialog);
        return TRUE;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0u) == IDM_ABOUTBOX) {
            ::DialogBoxParamW(g_instance, MAKEINTRESOURCEW(IDD_ABOUTBOX), dialog, AboutProc, 0);
            return TRUE;
        }
        return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            if (SaveSettings(dialog)) ::EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            ::EndDialog(dialog, IDCANCEL);
            return TRUE;
        case ID_HELP:
            OpenUserGuide();
            return TRUE;
        case IDC_BROWSE:
            OnBrowse(dialog);
            return TRUE;
        case IDC_HOMEPAGE:
            OnHomePage();
            return TRUE;
        case IDC_PREVIEW:
            OnPreview(dialog);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    g_instance = instance;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
    // The folder chooser is a shell object and wants a single-threaded apartment.
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    ::DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_TAVINDO_DIALOG), nullptr, SettingsProc, 0);
    ::CoUninitialize();
    return 0;
}
