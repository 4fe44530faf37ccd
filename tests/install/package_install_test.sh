#!/usr/bin/env bash
# The package from package_build_test.sh installs with apt (its dependencies are on the machine
# already, so nothing is downloaded), the installed programs run, and removing it leaves the
# machine as it was. Needs root; says so and skips otherwise (status 77).
# Usage: package_install_test.sh PACKAGE_DIR SOURCE_DIR VERSION
set -euo pipefail
dir=$1 source=$2 version=$3
if [[ $(id -u) != 0 ]]; then
  echo "SKIP: installing the package needs root"
  exit 77
fi
deb=$(realpath "$dir"/glimmora_"${version}"_*.deb)

# Other runs of this test on the machine would install and remove the same package under our feet.
mkdir -p /run/lock
exec 9>/run/lock/glimmora-package-install-test.lock
flock -w 600 9 || { echo "FAIL: another run holds the package test lock"; exit 1; }
if dpkg-query -W -f '${Status}' glimmora 2>/dev/null | grep -q 'ok installed'; then
  echo "SKIP: a glimmora package is installed on this machine already; it is left alone"
  exit 77
fi

work=$(mktemp -d)
installed=0
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  if [[ $installed == 1 ]]; then dpkg -r glimmora >/dev/null 2>&1 || echo "FAIL: dpkg -r glimmora"; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail=0
bad() { echo "FAIL: $*"; fail=1; }

# Everything it depends on must be here: an apt that wants to download is a setup fault, not
# something this test may do.
plan=$(apt-get install -s "$deb" 2>&1)
news=$(grep -c '^Inst ' <<<"$plan" || true)
if [[ $news != 1 ]]; then
  echo "FAIL: apt would install more than the package (run scripts/setup):"
  grep '^Inst ' <<<"$plan"
  exit 1
fi
apt-get install -y -q -o DPkg::Lock::Timeout=120 "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; exit 1; }
installed=1
dpkg-query -W -f '${Status}' glimmora | grep -q 'ok installed' || bad "dpkg does not list glimmora as installed"
[[ $(command -v glimmora) == /usr/bin/glimmora ]] || bad "glimmora is not /usr/bin/glimmora on PATH"
[[ $(man -w 6 glimmora) == /usr/share/man/man6/glimmora.6.gz ]] || bad "man 6 glimmora is $(man -w 6 glimmora 2>&1)"
[[ $(man -w 1 tavindo) == /usr/share/man/man1/tavindo.1.gz ]] || bad "man 1 tavindo is $(man -w 1 tavindo 2>&1)"

# A private X server on a free display, a private settings file naming a folder with a picture.
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime GLIMMORA_AUDIO=null GLIMMORA_TRACE=1
mkdir -p "$XDG_CONFIG_HOME/Kesmaro" "$XDG_RUNTIME_DIR" "$work/pictures"
chmod 700 "$XDG_RUNTIME_DIR"
cp "$source/resources/demo/02 forest.bmp" "$work/pictures/"
printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Kesmaro\\Tavindo\\Para]\n"DataPath"="%s"\n' "$work/pictures" \
  >"$XDG_CONFIG_HOME/Kesmaro/Tavindo.reg"
exec 8< <(exec Xvfb -displayfd 1 -nolisten tcp -screen 0 800x600x24 2>/dev/null)
pids+=($!)
read -r -t 30 -u 8 number || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=:$number

# --version prints the version once the program knows the switch; it must not start a show.
version_out=$(timeout 10 /usr/bin/glimmora --version 2>/dev/null || true)
[[ -z $version_out || $version_out == *"$version"* ]] || bad "glimmora --version says '$version_out'"

# The installed program runs its show: the trace's show line, then the first slide.
/usr/bin/glimmora s 2>"$work/glimmora.err" &
glimmora=$!
pids+=($glimmora)
# The trace is followed as it grows; tail ends with the program.
timeout 30 grep -q -m1 '^slide ' <(exec tail -n +1 -f --pid="$glimmora" "$work/glimmora.err") || true
grep -q '^show fullscreen slides=1 mode=pictures music=0 ' "$work/glimmora.err" ||
  bad "no show trace from /usr/bin/glimmora: $(cat "$work/glimmora.err")"
grep -q '^slide 0 02 forest.bmp$' "$work/glimmora.err" || bad "no first slide: $(cat "$work/glimmora.err")"
kill "$glimmora" 2>/dev/null || true
wait "$glimmora" 2>/dev/null || true

# The desktop entry's command starts the settings dialog (it is found by its title).
/usr/bin/tavindo >/dev/null 2>&1 &
tavindo=$!
pids+=($tavindo)
timeout 30 xdotool search --sync --name 'グリモーラ設定' >/dev/null || bad "tavindo shows no dialog"
kill -0 "$tavindo" 2>/dev/null || bad "tavindo ended by itself"

kill "$tavindo" 2>/dev/null || true
wait "$tavindo" 2>/dev/null || true
dpkg -r glimmora >"$work/remove.log" 2>&1 || { cat "$work/remove.log"; bad "dpkg -r glimmora failed"; }
installed=0
[[ ! -e /usr/bin/glimmora && ! -e /usr/libexec/xscreensaver/glimmora && ! -e /usr/share/applications/tavindo.desktop ]] ||
  bad "files are left after dpkg -r"
! dpkg-query -W -f '${Status}' glimmora 2>/dev/null | grep -q 'ok installed' || bad "glimmora is still installed"

[[ $fail == 0 ]] && echo "package: installed, glimmora showed a slide, tavindo opened, removed again"
exit $fail
