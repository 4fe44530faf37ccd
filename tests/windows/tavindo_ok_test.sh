#!/usr/bin/env bash
# Tavindo's OK stores all eleven settings in HKCU\Software\Kesmaro\Tavindo\Para, as REG_SZ and
# REG_DWORD, keeping what it was shown (a stored "Stop" of 5, a "Sequence1" of 0 that checks no
# button, a folder named in Japanese) and the defaults of what was absent. The dialog is opened
# under Xvfb with openbox, and OK clicked with the mouse, as a user does.
# tavindo_ok_test.sh TEMPLATE TAVINDO [SCREENSHOT]
set -euo pipefail
template=$1 tavindo=$2 screenshot=${3:-}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/x_session.sh"
start_x_session
private_prefix "$template"
key='HKEY_CURRENT_USER\Software\Kesmaro\Tavindo\Para'

# What an earlier Tavindo left, written as a .reg file (UTF-16, as regedit writes them).
printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' "[-$key]" '' "[$key]" \
  '"DataPath"="C:\\写真\\旅行"' '"Speed"=dword:00000050' '"Stop"=dword:00000005' \
  '"Sequence1"=dword:00000000' '"Sirent"=dword:00000001' |
  iconv -f UTF-8 -t UTF-16 >"$session/before.reg"
wine regedit /S "$session/before.reg"

wine "$tavindo" &
program=$!
window=$(wait_for_window 'グリモーラ設定') || { echo "the settings dialog did not appear"; exit 1; }
wait_for_painting "$window" || { echo "the settings dialog was not drawn"; exit 1; }
if [ -n "$screenshot" ]; then import -window root "$screenshot"; fi
# The OK button's middle, from its place in dialog units (285, 172, 54 x 14 of 355 x 258) scaled
# to the dialog's client area, whatever the font makes of a dialog unit.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove --window "$window" $(((285 + 27) * WIDTH / 355)) $(((172 + 7) * HEIGHT / 258)) click 1
wait_for_exit "$program" 30 || { echo "Tavindo did not close on OK"; kill "$program"; exit 1; }

wine reg query "$key" | tr -d '\r' | sed -n 's/^ *\([A-Za-z0-9]*\) *\(REG_[A-Z]*\) *\(.*\)$/\1 \2 \3/p' | sort >"$session/after.txt"
cat >"$session/expected.txt" <<'LIST'
DataPath REG_SZ C:\??\??
MvSize REG_DWORD 0x1
Panel REG_DWORD 0x1
Repeat REG_DWORD 0x1
Sequence1 REG_DWORD 0x0
Sequence2 REG_DWORD 0x1
Sirent REG_DWORD 0x1
Speed REG_DWORD 0x50
Stop REG_DWORD 0x5
SubFolders REG_DWORD 0x0
Volume REG_DWORD 0x32
LIST
diff -u "$session/expected.txt" "$session/after.txt" || { echo "the stored settings differ (- expected, + stored)"; exit 1; }
# The folder's own characters, which the console's code page above cannot show.
wine reg export "$key" "$session/after.reg" /y >/dev/null
iconv -f UTF-16 -t UTF-8 "$session/after.reg" | tr -d '\r' | grep -qx '"DataPath"="C:\\\\写真\\\\旅行"' ||
  { echo "the folder was not stored as shown:"; iconv -f UTF-16 -t UTF-8 "$session/after.reg"; exit 1; }
echo "OK stored the eleven settings"
