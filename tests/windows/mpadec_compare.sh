#!/usr/bin/env bash
# mpadec.exe under Wine writes the same bytes as the Linux mpadec for every stream given, and
# refuses what it refuses with the same status and reason: mpadec_compare.sh TEMPLATE LINUX_MPADEC
# WINDOWS_MPADEC STREAM... Streams that are missing are left out; with none left, or no Linux
# mpadec, the test is skipped.
set -uo pipefail
template=$1 linux=$2 windows=$3
shift 3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [ ! -x "$linux" ]; then echo "skipped: no Linux mpadec at $linux (run scripts/build first)"; exit 77; fi
streams=()
for s in "$@"; do [ -f "$s" ] && streams+=("$s"); done
if [ ${#streams[@]} -eq 0 ]; then echo "skipped: no streams"; exit 77; fi
source "$here/wine_test.sh"
private_prefix "$template" || exit 1
work=$(mktemp -d)
at_exit rm -rf "$work"
export template linux windows here work

compare() {
  local n=$1 s=$2 name
  name=$(basename "$s")
  # A name in another script: the Windows side opens it through the wide API.
  cp "$s" "$work/$n-曲.bit"
  "$linux" "$s" "$work/$n.linux.wav" 2>"$work/$n.linux.err"
  local want=$?
  "$here/wine_run.sh" "$template" "$windows" "$work/$n-曲.bit" "$work/$n.win.wav" 2>"$work/$n.win.err"
  local got=$?
  if [ "$want" -ne "$got" ]; then
    echo "$name: exit status $got, Linux $want: $(cat "$work/$n.win.err")"
    return 1
  fi
  if [ "$want" -ne 0 ]; then
    # The same reason, after the file name.
    cmp -s <(sed 's/^[^:]*: [^:]*: //' "$work/$n.linux.err") <(sed 's/^[^:]*: [^:]*: //; s/\r$//' "$work/$n.win.err") ||
      { echo "$name: refused for another reason: $(cat "$work/$n.win.err")"; return 1; }
    echo "$name: refused by both"
    return 0
  fi
  cmp "$work/$n.linux.wav" "$work/$n.win.wav" || { echo "$name: WAV output differs"; return 1; }
}
export -f compare

failed=0
i=0
for s in "${streams[@]}"; do i=$((i + 1)); printf '%s\0%s\0' "$i" "$s"; done |
  xargs -0 -n 2 -P "$(nproc)" bash -c 'compare "$@"' _ || failed=1
# Raw PCM from standard input to standard output: the pipes stay binary.
first=${streams[0]}
"$linux" --raw - - <"$first" >"$work/raw.linux"
"$here/wine_run.sh" "$template" "$windows" --raw - - <"$first" >"$work/raw.win" || { echo "mpadec.exe on pipes failed"; failed=1; }
cmp "$work/raw.linux" "$work/raw.win" || { echo "$(basename "$first"): raw PCM through pipes differs"; failed=1; }
echo "${#streams[@]} streams compared"
exit $failed
