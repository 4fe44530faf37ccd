#!/usr/bin/env bash
# What glimmora --daemon costs while it waits, beside swayidle doing the same wait: both watch one
# private headless sway (run as nobody, as sway refuses root) for SECONDS (default 600) with a wait
# far longer than that, and we read each one's CPU time, wake-ups (voluntary context switches) and
# resident memory from /proc at the start and the end.
# Usage: bench/daemon/idle_cost.sh [SECONDS] [BUILD_DIR]
set -euo pipefail
seconds=${1:-600}
build=${2:-build}
glimmora=$(realpath "$build/bin/glimmora")
dir=$(mktemp -d)
chmod 755 "$dir"
mkdir -p "$dir/runtime" "$dir/client"
chown nobody "$dir/runtime"
chmod 700 "$dir/runtime" "$dir/client"
printf 'xwayland disable\nexec sh -c "echo $WAYLAND_DISPLAY > %s/runtime/ready"\n' "$dir" > "$dir/sway.config"
chmod 644 "$dir/sway.config"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$dir"; }
trap cleanup EXIT

env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$dir/runtime" HOME="$dir/runtime" WLR_BACKENDS=headless \
  WLR_HEADLESS_OUTPUTS=1 WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
  setpriv --reuid=nobody --regid=nogroup --clear-groups sway -c "$dir/sway.config" >"$dir/sway.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 200); do [[ -s $dir/runtime/ready ]] && break; sleep 0.1; done
[[ -s $dir/runtime/ready ]] || { echo "sway did not start" >&2; cat "$dir/sway.log" >&2; exit 1; }
socket="$dir/runtime/$(cat "$dir/runtime/ready")"

client=(env -u DISPLAY WAYLAND_DISPLAY="$socket" XDG_RUNTIME_DIR="$dir/client" XDG_CONFIG_HOME="$dir/client"
        DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent)
"${client[@]}" "$glimmora" --daemon --after 86400 2>"$dir/daemon.log" &
pids+=($!)
"${client[@]}" swayidle -w timeout 86400 true 2>"$dir/swayidle.log" &
pids+=($!)
sleep 2
# glimmora replaces itself with glimmora-daemon: same pid.
daemon=${pids[1]}
swayidle=${pids[2]}

sample() {  # pid -> "cpu_ticks voluntary_switches rss_kb"
  local stat cpu
  stat=$(cut -d')' -f2 "/proc/$1/stat")
  cpu=$(awk '{print $12 + $13}' <<<"$stat")
  echo "$cpu $(awk '/^voluntary_ctxt_switches/{print $2}' "/proc/$1/status") $(awk '/^VmRSS/{print $2}' "/proc/$1/status")"
}
read -r d_cpu0 d_sw0 _ <<<"$(sample "$daemon")"
read -r s_cpu0 s_sw0 _ <<<"$(sample "$swayidle")"
sleep "$seconds"
read -r d_cpu1 d_sw1 d_rss <<<"$(sample "$daemon")"
read -r s_cpu1 s_sw1 s_rss <<<"$(sample "$swayidle")"
tick=$(getconf CLK_TCK)
printf '%-16s %12s %10s %10s\n' "over ${seconds} s" "CPU ms" "wake-ups" "RSS KiB"
printf '%-16s %12d %10d %10d\n' "glimmora-daemon" $(( (d_cpu1 - d_cpu0) * 1000 / tick )) $(( d_sw1 - d_sw0 )) "$d_rss"
printf '%-16s %12d %10d %10d\n' "swayidle" $(( (s_cpu1 - s_cpu0) * 1000 / tick )) $(( s_sw1 - s_sw0 )) "$s_rss"
printf 'resident memory ratio glimmora-daemon / swayidle: %s\n' "$(echo "scale=2; $d_rss / $s_rss" | bc)"
