#!/usr/bin/env bash
# xscreensaver's settings program lists the hack under the name the README's programs line gives
# it, "Glimmora", and not the name it would make up from the command ("GLImmora", taken for a GL
# hack). The name is read from the title of the hack's settings window, which xscreensaver-settings
# makes from it. Runs as an ordinary user (xscreensaver refuses root) on a private Xvfb.
# Usage: xscreensaver_settings_test.sh BIN_DIR SOURCE_DIR
set -euo pipefail
bin=$1 source=$2
command -v xscreensaver-settings >/dev/null || { echo "SKIP: xscreensaver-settings is not installed"; exit 77; }
run_as=()
if [[ $(id -u) == 0 ]]; then
  id nobody >/dev/null 2>&1 || { echo "SKIP: no unprivileged user to run xscreensaver as"; exit 77; }
  run_as=(runuser -u nobody --)
fi
# The line as the README gives it.
line=$(grep -o '"Glimmora" glimmora --root \\n\\' "$source/README.md" | head -n1)
[[ -n $line ]] || { echo "FAIL: the README gives no programs line for Glimmora"; exit 1; }

work=$(mktemp -d)
chmod 755 "$work"
xvfb_pid="" settings_pid=""
cleanup() {
  [[ -n $settings_pid ]] && kill -- "-$settings_pid" 2>/dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
display=":$(head -n1 "$work/display")"

fail=0
# The name xscreensaver-settings shows for the first programs line of a ~/.xscreensaver.
shown_name() {
  local home=$work/home
  rm -rf "$home"
  mkdir -p "$home"
  printf 'mode:\t\tone\nselected:\t0\nprograms:\t\\\n  %s\n' "$1" >"$home/.xscreensaver"
  chown -R "${run_as[2]:-$(id -un)}" "$home"
  setsid "${run_as[@]}" env -i HOME="$home" DISPLAY="$display" PATH="$bin:/usr/bin:/bin" LANG=C.UTF-8 \
    GLIMMORA_AUDIO=null xscreensaver-settings >/dev/null 2>&1 &
  settings_pid=$!
  DISPLAY=$display timeout 30 xdotool search --sync --name '^XScreenSaver: .* Settings$' getwindowname %@ 2>/dev/null |
    sed -n 's/^XScreenSaver: \(.*\) Settings$/\1/p' | head -n1
  kill -- "-$settings_pid" 2>/dev/null || true
  wait "$settings_pid" 2>/dev/null || true
  settings_pid=""
}

name=$(shown_name "$line")
[[ $name == Glimmora ]] || { echo "FAIL: the README's line '$line' shows as '$name'"; fail=1; }
# Without the name in quotes, xscreensaver makes one up from the command: the fault the line avoids.
name=$(shown_name 'glimmora --root \n\')
[[ $name == GLImmora ]] || { echo "FAIL: the bare command shows as '$name', expected xscreensaver's own 'GLImmora'"; fail=1; }
[[ $fail == 0 ]] && echo "xscreensaver-settings lists the README's line as \"Glimmora\""
exit $fail
