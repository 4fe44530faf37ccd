/*
 * Describes the layouts of the two dialogs as constant tables. Each row gives a control's id,
 * kind, text and rectangle in dialog units, and the templates at the end add title, font and size
 * to a table. The settings dialog is built from its template and finds its controls again by id,
 * so a row's id has to match the one the dialog code asks for; rows with IDC_STATIC share one id
 * and cannot be told apart by it.
 */
#include "templates.h"

#include "resource.h"

namespace {

using K = ControlKind;

const ControlTemplate kSettingsControls[] = {
    {IDOK, K::DefPushButton, "OK", {285, 172, 54, 14}},
    {IDCANCEL, K::PushButton, "ｷｬﾝｾﾙ", {285, 190, 54, 14}},
    {ID_HELP, K::PushButton, "ﾍﾙﾌﾟ(&H)", {285, 209, 54, 14}},
    {IDC_FOLDER, K::Edit, "", {74, 13, 209, 14}},
    {IDC_STATIC, K::Static, "画像ファイルの場所", {13, 16, 61, 11}},
    {IDC_BROWSE, K::PushButton, "参照(&B)..", {290, 13, 33, 14}},
    {IDC_SUBFOLDERS, K::CheckBox, "サブフォルダも含める(&U)", {74, 29, 100, 10}},
    {IDC_STATIC, K::GroupBox, "画像切換え調整", {84, 43, 120, 52}},
    {IDC_SPEED, K::Trackbar, "", {103, 69, 96, 19}},
    {IDC_STATIC, K::Static, "遅く", {105, 57, 12, 8}},
    {IDC_STATIC, K::Static, "速く", {184, 59, 12, 9}},
    {IDC_STATIC, K::Static, "速度", {87, 74, 14, 11}},
    {IDC_STATIC, K::GroupBox, "画像動画表示順序", {14, 43, 66, 52}},
    {IDC_ORDER_NAME, K::RadioButton, "名前昇順", {20, 55, 40, 10}, true},
    {IDC_ORDER_DATE, K::RadioButton, "日付昇順", {20, 67, 41, 10}},
    {IDC_ORDER_RANDOM, K::RadioButton, "ランダム", {20, 79, 41, 10}},
    {IDC_STATIC, K::GroupBox, "BGMサウンド演奏順序", {207, 43, 76, 52}},
    {IDC_MUSIC_NAME, K::RadioButton, "名前昇順", {211, 54, 40, 10}, true},
    {IDC_MUSIC_DATE, K::RadioButton, "日付昇順", {211, 67, 44, 10}},
    {IDC_MUSIC_RANDOM, K::RadioButton, "ランダム", {211, 80, 41, 10}},
    {IDC_STATIC, K::GroupBox, "動画表示サイズ", {13, 108, 56, 56}},
    {IDC_MOVIE_FULL, K::RadioButton, "全画面", {17, 125, 37, 10}, true},
    {IDC_MOVIE_ACTUAL, K::RadioButton, "原寸大", {17, 137, 37, 10}},
    {IDC_MOVIE_DOUBLE, K::RadioButton, "原寸２倍", {17, 149, 37, 10}},
    {IDC_STATIC, K::GroupBox, "BGMサウンド音量調整", {73, 108, 119, 56}},
    {IDC_VOLUME, K::Trackbar, "", {93, 136, 94, 19}},
    {IDC_STATIC, K::Static, "小", {99, 125, 8, 8}},
    {IDC_STATIC, K::Static, "大", {177, 125, 9, 9}},
    {IDC_STATIC, K::Static, "音量", {77, 139, 14, 11}},
    {IDC_STATIC, K::GroupBox, "BGMサウンドリピート", {197, 103, 70, 27}},
    {IDC_REPEAT, K::CheckBox, "リピート有効", {204, 115, 53, 10}},
    {IDC_STATIC, K::GroupBox, "全て音声消去", {197, 135, 70, 30}},
    {IDC_SILENT, K::CheckBox, "消音モード", {204, 149, 47, 10}},
    {IDC_STATIC, K::GroupBox, "撮影日などパネル", {275, 104, 67, 28}},
    {IDC_PANEL, K::CheckBox, "表示パネル有効", {278, 116, 60, 10}},
    {IDC_STATIC, K::GroupBox, "終了指定", {14, 177, 67, 51}},
    {IDC_STOP_MOUSEMOVE, K::CheckBox, "マウス移動", {22, 190, 50, 10}},
    {IDC_STOP_CLICK, K::CheckBox, "マウスクリック", {22, 202, 50, 10}},
    {IDC_STOP_KEY, K::CheckBox, "キー入力", {22, 214, 50, 10}},
    {IDC_STATIC, K::Static, "Glimmora Version %1  Copyright (C) Kesmaro", {88, 188, 184, 11}},
    {IDC_HOMEPAGE, K::DefPushButton, "最新バージョンのダウンロードは作者のホームページへ", {88, 210, 176, 17}},
    {IDC_PREVIEW, K::PushButton, "プレビュー", {285, 227, 54, 14}},
    {IDC_STATIC, K::GroupBox, "デスクトップ放置時の自動起動", {14, 244, 253, 30}},
    {IDC_IDLE_START, K::CheckBox, "操作がないとき自動で起動する(&I)", {22, 257, 124, 10}},
    {IDC_STATIC, K::Static, "待ち時間(&M)", {152, 258, 44, 9}},
    {IDC_IDLE_MINUTES, K::Edit, "", {197, 255, 28, 13}},
    {IDC_STATIC, K::Static, "分", {229, 258, 12, 9}},
};

// IDOK occurs in the settings table too: ids need to be unique only within one dialog, as the
// settings dialog searches just the map of its own controls.
const ControlTemplate kAboutControls[] = {
    {IDC_STATIC, K::Icon, "", {11, 17, 20, 20}},
    {IDC_STATIC, K::Static, "Tavindo Version %1", {40, 10, 119, 8}},
    {IDC_STATIC, K::Static, "Copyright (C) Kesmaro", {40, 25, 119, 8}},
    {IDOK, K::DefPushButton, "OK", {178, 19, 50, 14}},
};

}  // namespace

// Dialog units depend on the font, so changing its name or size rescales every rectangle. The rows
// reach at most 275 + 67 = 342 across and 244 + 30 = 274 down, within 355 by 282; a control placed
// further out needs a larger size here.
const DialogTemplate kSettingsTemplate = {
    IDD_TAVINDO_DIALOG, "グリモーラ設定", "ＭＳ Ｐゴシック", 9, 355, 282, kSettingsControls,
};

const DialogTemplate kAboutTemplate = {
    IDD_ABOUTBOX, "Tavindoのﾊﾞｰｼﾞｮﾝ情報", "ＭＳ Ｐゴシック", 9, 235, 55, kAboutControls,
};

// CreateWindowMenu passes this through DialogText and adds no menu item when the result is empty.
const char* const kAboutMenuText = "Tavindo のﾊﾞｰｼﾞｮﾝ情報(&A)...";

// A reserved example domain until the author's real address is settled.
// Set at build time (GLIMMORA_HOME_PAGE_URL); empty: the shipped user guide stands in for it.
const char* const HomePageUrl = GLIMMORA_HOME_PAGE_URL;
