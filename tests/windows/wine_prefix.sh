#!/usr/bin/env bash
# The Wine prefix that the Windows tests of one ctest run share: `create STATE` makes a private
# prefix in a temporary folder, boots it once (Wine's first boot takes the time; every later
# program starts in a fraction of a second) and keeps its wineserver running; `remove STATE`
# stops that wineserver and deletes the prefix. STATE is the file that names the prefix.
set -euo pipefail
action=$1 state=$2
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY
case $action in
create)
  if [ -f "$state" ]; then "$0" remove "$state"; fi
  prefix=$(mktemp -d "${TMPDIR:-/tmp}/glimmora-wine.XXXXXX")
  export WINEPREFIX=$prefix
  # One server for every test of the run, stopped by `remove` (or a minute after its last program
  # when a run is cut short).
  wineserver -p60
  wineboot --init >/dev/null 2>&1
  # This machine has no Windows fonts: the Japanese ones the dialogs name are the IPA fonts here, as
  # a Japanese Windows has its own under those names.
  printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' '[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]' \
    '"ＭＳ Ｐゴシック"="IPAPGothic"' '"ＭＳ ゴシック"="IPAGothic"' '"ＭＳ 明朝"="IPAMincho"' '"ＭＳ Ｐ明朝"="IPAPMincho"' |
    iconv -f UTF-8 -t UTF-16 >"$prefix/fonts.reg"
  wine regedit /S "$prefix/fonts.reg" >/dev/null 2>&1
  echo "$prefix" >"$state"
  ;;
remove)
  [ -f "$state" ] || exit 0
  prefix=$(cat "$state")
  rm -f "$state"
  case $prefix in "${TMPDIR:-/tmp}"/glimmora-wine.*) ;; *) echo "not a test prefix: $prefix" >&2; exit 1 ;; esac
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  WINEPREFIX=$prefix wineserver -w 2>/dev/null || true
  rm -rf "$prefix"
  ;;
*)
  echo "usage: $0 create|remove STATE" >&2
  exit 2
  ;;
esac
