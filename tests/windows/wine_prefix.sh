#!/usr/bin/env bash
# The Wine prefix of the Windows tests. Wine's first boot of a prefix takes many seconds (minutes on
# a cold, loaded machine), so it is booted once into a template, `wine_prefix.sh template DIR`,
# which returns at once when DIR already holds a prefix booted by this Wine and this script (and
# waits when another process is booting it). Each test then runs in its own copy of the template
# (see private_prefix in wine_test.sh): the copies make no boot, share nothing a program writes, and
# need no locks between tests.
set -euo pipefail
[ "${1:-}" = template ] && [ $# -eq 2 ] || { echo "usage: $0 template DIR" >&2; exit 2; }
dir=$(realpath -m "$2")
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$(dirname "$dir")"
exec 9>"$dir.lock"
flock 9
# Copies left by tests that were killed (a time-out): their programs and servers go, then the copies.
for copy in "$dir".copy.??????; do
  [ -d "$copy" ] && [ -n "$(find "$copy" -maxdepth 0 -mmin +60)" ] || continue
  WINEPREFIX=$copy wineserver -k 2>/dev/null || true
  rm -rf "$copy"
done
stamp="$(wine --version 2>/dev/null) $(sha1sum <"${BASH_SOURCE[0]}")"
if [ -f "$dir/.glimmora-template" ] && [ "$(cat "$dir/.glimmora-template")" = "$stamp" ]; then exit 0; fi

started=$(date +%s)
rm -rf "$dir" "$dir.new"
mkdir "$dir.new"
export WINEPREFIX=$dir.new
wineboot --init >/dev/null 2>&1
# This machine has no Windows fonts: the Japanese ones the dialogs name are the IPA fonts here, as
# a Japanese Windows has its own under those names.
printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' '[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]' \
  '"ＭＳ Ｐゴシック"="IPAPGothic"' '"ＭＳ ゴシック"="IPAGothic"' '"ＭＳ 明朝"="IPAMincho"' '"ＭＳ Ｐ明朝"="IPAPMincho"' |
  iconv -f UTF-8 -t UTF-16 >"$WINEPREFIX/fonts.reg"
wine regedit /S "$WINEPREFIX/fonts.reg" >/dev/null 2>&1
# The registry is on disk once the prefix's server has ended.
wineserver -w
echo "$stamp" >"$dir.new/.glimmora-template"
mv "$dir.new" "$dir"
echo "Wine prefix booted in $(($(date +%s) - started)) s"
