<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>CAboutDlg</name>
    <message>
        <source>Tavindoのﾊﾞｰｼﾞｮﾝ情報</source>
        <translation>About Tavindo</translation>
    </message>
    <message>
        <source>Tavindo Version %1</source>
        <translation>Tavindo Version %1</translation>
    </message>
    <message>
        <source>Copyright (C) Kesmaro</source>
        <translation>Copyright (C) Kesmaro</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>CHelpViewer</name>
    <message>
        <source>Tavindo ユーザーガイド / User guide</source>
        <translation>Tavindo User Guide</translation>
    </message>
</context>
<context>
    <name>CSettingsDlg</name>
    <message>
        <source>グリモーラ設定</source>
        <translation>Glimmora Settings</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>ﾍﾙﾌﾟ(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>画像ファイルの場所</source>
        <translation>Picture folder</translation>
    </message>
    <message>
        <source>参照(&amp;B)..</source>
        <translation>&amp;Browse...</translation>
    </message>
    <message>
        <source>サブフォルダも含める(&amp;U)</source>
        <translation>Include &amp;subfolders</translation>
    </message>
    <message>
        <source>画像切換え調整</source>
        <translation>Picture change pace</translation>
    </message>
    <message>
        <source>遅く</source>
        <translation>Slow</translation>
    </message>
    <message>
        <source>速く</source>
        <translation>Fast</translation>
    </message>
    <message>
        <source>速度</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source>画像動画表示順序</source>
        <translation>Picture and movie order</translation>
    </message>
    <message>
        <source>名前昇順</source>
        <translation>By name</translation>
    </message>
    <message>
        <source>日付昇順</source>
        <translation>By date</translation>
    </message>
    <message>
        <source>ランダム</source>
        <translation>Random</translation>
    </message>
    <message>
        <source>BGMサウンド演奏順序</source>
        <translation>Music order</translation>
    </message>
    <message>
        <source>動画表示サイズ</source>
        <translation>Movie size</translation>
    </message>
    <message>
        <source>全画面</source>
        <translation>Full screen</translation>
    </message>
    <message>
        <source>原寸大</source>
        <translation>Actual size</translation>
    </message>
    <message>
        <source>原寸２倍</source>
        <translation>Double size</translation>
    </message>
    <message>
        <source>BGMサウンド音量調整</source>
        <translation>Music volume</translation>
    </message>
    <message>
        <source>小</source>
        <translation>Low</translation>
    </message>
    <message>
        <source>大</source>
        <translation>High</translation>
    </message>
    <message>
        <source>音量</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>BGMサウンドリピート</source>
        <translation>Music repeat</translation>
    </message>
    <message>
        <source>リピート有効</source>
        <translation>Repeat</translation>
    </message>
    <message>
        <source>全て音声消去</source>
        <translation>All sound off</translation>
    </message>
    <message>
        <source>消音モード</source>
        <translation>Silent mode</translation>
    </message>
    <message>
        <source>撮影日などパネル</source>
        <translation>Date-taken panel</translation>
    </message>
    <message>
        <source>表示パネル有効</source>
        <translation>Show the panel</translation>
    </message>
    <message>
        <source>終了指定</source>
        <translation>End the show on</translation>
    </message>
    <message>
        <source>マウス移動</source>
        <translation>Mouse movement</translation>
    </message>
    <message>
        <source>マウスクリック</source>
        <translation>Mouse click</translation>
    </message>
    <message>
        <source>キー入力</source>
        <translation>Key press</translation>
    </message>
    <message>
        <source>Glimmora Version %1  Copyright (C) Kesmaro</source>
        <translation>Glimmora Version %1  Copyright (C) Kesmaro</translation>
    </message>
    <message>
        <source>最新バージョンのダウンロードは作者のホームページへ</source>
        <translation>Get the latest version from the author&apos;s home page</translation>
    </message>
    <message>
        <source>プレビュー</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>Tavindo のﾊﾞｰｼﾞｮﾝ情報(&amp;A)...</source>
        <translation>&amp;About Tavindo...</translation>
    </message>
    <message>
        <source>設定を保存できませんでした。
</source>
        <translation>The settings could not be saved.
</translation>
    </message>
    <message>
        <source>設定ファイルを読み取れなかったため、元のファイルを次の名前で残しました。
</source>
        <translation>The settings file could not be read, so the old file was kept under this name:
</translation>
    </message>
    <message>
        <source>デスクトップ放置時の自動起動</source>
        <translation>When the desktop is idle</translation>
    </message>
    <message>
        <source>操作がないとき自動で起動する(&amp;I)</source>
        <translation>Start the show when &amp;idle</translation>
    </message>
    <message>
        <source>待ち時間(&amp;M)</source>
        <translation>After (&amp;min.)</translation>
    </message>
    <message>
        <source>分</source>
        <translation>minutes</translation>
    </message>
</context>
<context>
    <name>CSlideWnd</name>
    <message>
        <source>%1フォルダに
画像がありません。</source>
        <translation>There are no pictures in the folder
%1</translation>
    </message>
    <message>
        <source>画像のフォルダがまだ選ばれていません。
メニューの「グリモーラ設定」(tavindo) を起動して、フォルダを選んでください。</source>
        <translation>No folder of pictures has been chosen yet.
Run &quot;Glimmora Settings&quot; (tavindo) from the menu and choose a folder.</translation>
    </message>
    <message>
        <source>　撮影日:</source>
        <translation>  Taken: </translation>
    </message>
</context>
<context>
    <name>Tavindo</name>
    <message>
        <source>使い方: tavindo [--help | --version]
スクリーンセーバー Glimmora の設定プログラムです。画像のフォルダ、切り換えの速さ、
表示順序、動画のサイズ、終了の条件、BGM の音量・順序・リピートを選びます。
OK で保存して終了し、プレビューで保存してスライドショーを始めます。

設定ファイル: $XDG_CONFIG_HOME/Kesmaro/Tavindo.reg (既定は ~/.config)
  --help      この説明
  --version   バージョン
</source>
        <translation>Usage: tavindo [--help | --version]
The settings program of the Glimmora screen saver: the folder of pictures, the pace,
the orders, the movie size, what ends the show, and the music&apos;s volume, order and repeat.
OK saves and quits; Preview saves and starts the slideshow.

Settings file: $XDG_CONFIG_HOME/Kesmaro/Tavindo.reg (default ~/.config)
  --help      this text
  --version   the version
</translation>
    </message>
</context>
<context>
    <name>glimmora</name>
    <message>
        <source>使い方: glimmora [s | c | p ウィンドウ | --root | --window-id ウィンドウ | --daemon [--after 秒]
                | --help | --version]
BGM 付きの画像スライドショーのスクリーンセーバーです。

  (なし), s, c          自前の全画面: 主モニターにショー、ほかのモニターは黒、BGM を
                        演奏。入力やフォーカスを失うと、Tavindo の設定どおりに終了
  p ウィンドウ          X11 のウィンドウ (10 進か 0x の 16 進) の中にプレビュー、BGM なし
  --root                ホスト内: XSCREENSAVER_WINDOW が示すウィンドウの中に BGM も含めて
                        ショー全体 (xscreensaver、xsecurelock)。入力はホストが受け取り、
                        ショーを終わらせるのもホスト
  --window-id ウィンドウ  xscreensaver の設定画面が求める、ウィンドウの中のプレビュー
  --daemon              Tavindo で決めた時間 (IdleMinutes、既定 10 分) デスクトップが
                        操作されないと全画面のショーを始め、終わるとまた待つ。
                        デスクトップのセッションごとに 1 つ
  --after 秒            --daemon で、設定の時間の代わりにこの秒数だけ待つ
  --help, --version     この説明、バージョン
文字の前の - や / も使えます。SIGTERM、SIGINT、SIGHUP でどのショーも終わります。

環境変数:
  XSCREENSAVER_WINDOW   --root のときのホストのウィンドウ
  XDG_CONFIG_HOME       設定は $XDG_CONFIG_HOME/Kesmaro/Tavindo.reg (既定は ~/.config)、
                        Tavindo が書き込む
  XDG_RUNTIME_DIR       同じデスクトップのどのインスタンスが BGM を演奏するかを決める場所
  GLIMMORA_AUDIO        音の出力: alsa (既定)、alsa:デバイス、null、wav:フォルダ
  GLIMMORA_TRACE=1      出来事ごとに 1 行を標準エラーに書く
  DISPLAY               X サーバー
  WAYLAND_DISPLAY       Wayland コンポジター
</source>
        <translation>Usage: glimmora [s | c | p WINDOW | --root | --window-id WINDOW | --daemon [--after SECONDS]
                | --help | --version]
A picture slideshow screen saver with background music.

  (none), s, c          own full screen: the show on the primary monitor, the others
                        black, music playing; input and losing the focus end it as
                        set in Tavindo
  p WINDOW              preview inside the X11 window WINDOW (decimal or 0x hex), no music
  --root                hosted: the whole show, music included, inside the window that
                        XSCREENSAVER_WINDOW names (xscreensaver, xsecurelock); the host
                        owns input and ends the show
  --window-id WINDOW    a preview inside WINDOW, as xscreensaver&apos;s settings ask
  --daemon              wait until the desktop has been idle for the minutes set in
                        Tavindo (IdleMinutes, default 10), run the full-screen show,
                        and wait again when it ends; one per desktop session
  --after SECONDS       with --daemon: wait this long instead
  --help, --version     this text; the version
A leading - or / before a letter is allowed. SIGTERM, SIGINT or SIGHUP end any show.

Environment:
  XSCREENSAVER_WINDOW   the host&apos;s window for --root
  XDG_CONFIG_HOME       the settings are in $XDG_CONFIG_HOME/Kesmaro/Tavindo.reg
                        (default ~/.config), written by Tavindo
  XDG_RUNTIME_DIR       where instances on the same desktop agree which one plays music
  GLIMMORA_AUDIO        sound output: alsa (default), alsa:DEVICE, null, wav:FOLDER
  GLIMMORA_TRACE=1      one line per event on standard error
  DISPLAY               the X server
  WAYLAND_DISPLAY       the Wayland compositor
</translation>
    </message>
</context>
</TS>
