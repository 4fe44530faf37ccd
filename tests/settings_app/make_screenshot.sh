#!/usr/bin/env bash
# Saves a picture of Tavindo's dialog as it looks on a 96 dpi screen, for the README and the user
# guide: docs/tavindo.png. Runs the built program on a private Xvfb with a private settings file,
# in the language of LOCALE (default ja_JP.UTF-8) at Qt's scale factor SCALE (default 1).
#   tests/settings_app/make_screenshot.sh [build folder] [output file] [LOCALE] [SCALE]
# The pictures in docs/:
#   make_screenshot.sh build docs/tavindo.png;    make_screenshot.sh build docs/tavindo-en.png en_US.UTF-8
#   make_screenshot.sh build docs/tavindo@2x.png ja_JP.UTF-8 2; make_screenshot.sh build docs/tavindo-en@2x.png en_US.UTF-8 2
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build}
out=${2:-$root/docs/tavindo.png}
locale=${3:-ja_JP.UTF-8}
scale=${4:-1}
work=$(mktemp -d)
xvfb_pid=""
tavindo_pid=""
cleanup() {
  [ -n "$tavindo_pid" ] && kill "$tavindo_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number once it accepts connections.
Xvfb -displayfd 3 -screen 0 2048x1536x24 -dpi 96 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"

export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=xcb
unset LC_ALL LC_MESSAGES LANGUAGE
mkdir -p "$XDG_CONFIG_HOME/Kesmaro" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Kesmaro\\Tavindo\\Para]\n"DataPath"="/home/me/Pictures"\n' \
  >"$XDG_CONFIG_HOME/Kesmaro/Tavindo.reg"

LANG=$locale QT_SCALE_FACTOR=$scale "$build/bin/tavindo" &
tavindo_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --classname '^tavindo$' | head -n1)
# Let the first frame be painted before it is taken.
sleep 1
import -window "$window" "$out"
echo "saved $out ($(identify -format '%wx%h' "$out"))"
