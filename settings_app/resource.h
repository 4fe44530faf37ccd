#pragma once
// Identifiers of Tavindo's resources and dialog controls. The numbers are the program's own and
// stay fixed: tests and tools find controls by them.

inline constexpr int IDC_STATIC = -1;        // static texts, group boxes and icons have no id

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int ID_HELP = 57670;        // the framework's Help command

inline constexpr int IDM_ABOUTBOX = 0x0010;  // the version box item of the window menu
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDD_TAVINDO_DIALOG = 102;
inline constexpr int IDR_MAINFRAME = 128;    // the program icon

inline constexpr int IDC_FOLDER = 1000;
inline constexpr int IDC_SPEED = 1001;
inline constexpr int IDC_BROWSE = 1002;
inline constexpr int IDC_HOMEPAGE = 1003;
inline constexpr int IDC_ORDER_NAME = 1004;
inline constexpr int IDC_ORDER_DATE = 1005;
inline constexpr int IDC_ORDER_RANDOM = 1006;
inline constexpr int IDC_STOP_MOUSEMOVE = 1007;
inline constexpr int IDC_STOP_CLICK = 1008;
inline constexpr int IDC_STOP_KEY = 1009;
inline constexpr int IDC_SILENT = 1010;
inline constexpr int IDC_VOLUME = 1011;
inline constexpr int IDC_MUSIC_NAME = 1012;
inline constexpr int IDC_MUSIC_DATE = 1013;
inline constexpr int IDC_MUSIC_RANDOM = 1014;
inline constexpr int IDC_REPEAT = 1015;
inline constexpr int IDC_PREVIEW = 1016;
inline constexpr int IDC_MOVIE_FULL = 1024;
inline constexpr int IDC_MOVIE_ACTUAL = 1025;
inline constexpr int IDC_MOVIE_DOUBLE = 1026;
inline constexpr int IDC_PANEL = 1030;
inline constexpr int IDC_SUBFOLDERS = 1040;
// The show started when the desktop is idle.
inline constexpr int IDC_IDLE_START = 1041;
inline constexpr int IDC_IDLE_MINUTES = 1042;
