#!/usr/bin/env bash
# The installer under Wine: a silent install for the current user puts the programs, the
# uninstaller and Tavindo's shortcut in place and makes Glimmora the screen saver; the uninstaller
# takes all of it away again, and the screen-saver setting with it.
# installer_test.sh TEMPLATE SETUP_EXE
set -euo pipefail
template=$1 setup=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/wine_test.sh"
private_prefix "$template"
prefix=$WINEPREFIX
work=$(mktemp -d)
at_exit rm -rf "$work"
# Without a space: NSIS reads /D= to the end of its command line, where Wine would quote it.
target="$work/Glimmora設定"
target_win=$(winepath -w "$target" 2>/dev/null)
desktop='HKEY_CURRENT_USER\Control Panel\Desktop'
saver() { wine reg query "$desktop" /v SCRNSAVE.EXE 2>/dev/null | tr -d '\r' | sed -n 's/^ *SCRNSAVE.EXE *REG_SZ *//p'; }
shortcut() { find "$prefix/drive_c/users" -path '*Start Menu/Programs/Glimmora/Tavindo.lnk' 2>/dev/null; }

wine "$setup" /S "/D=$target_win"
for f in glimmora.scr tavindo.exe mpadec.exe uninstall.exe user-guide.md; do
  [ -f "$target/$f" ] || { echo "not installed: $f"; exit 1; }
done
[ -n "$(shortcut)" ] || { echo "no Start menu shortcut for Tavindo"; exit 1; }
# reg's console shows each character beyond its code page as "?".
expected=$(printf '%s\\glimmora.scr' "$target_win" | LC_ALL=C.UTF-8 sed 's/[^ -~]/?/g')
[ "$(saver)" = "$expected" ] || { echo "the screen saver is '$(saver)', not '$expected'"; exit 1; }
wine "$target/mpadec.exe" --help | grep -q '^usage: mpadec' || { echo "the installed mpadec does not run"; exit 1; }
echo "installed"

# The uninstaller copies itself away and returns at once; what it removes is awaited.
wine "$target/uninstall.exe" /S
for i in $(seq 1 300); do [ -e "$target" ] || break; sleep 0.1; done
[ ! -e "$target" ] || { echo "left behind:"; ls -la "$target"; exit 1; }
[ -z "$(shortcut)" ] || { echo "the shortcut stayed"; exit 1; }
[ -z "$(saver)" ] || { echo "the screen saver still names '$(saver)'"; exit 1; }
! wine reg query 'HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall\Glimmora' >/dev/null 2>&1 ||
  { echo "the uninstall entry stayed"; exit 1; }
echo "uninstalled"
