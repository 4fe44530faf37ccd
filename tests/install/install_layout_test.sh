#!/usr/bin/env bash
# `cmake --install` into a private prefix lays out every file, and each is what its reader wants:
# the hack link reaches the program, the desktop entry validates, the manual pages format without
# a warning, the xscreensaver entry runs the hack with --root, the icons have their sizes.
# Usage: install_layout_test.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$1 source=$2 version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail=0
bad() { echo "FAIL: $*"; fail=1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

while read -r path; do
  [[ -z $path || $path == \#* ]] && continue
  [[ -e $prefix/$path ]] || bad "$path is not installed"
done < "$source/tests/install/installed_files.txt"
for program in glimmora tavindo mpadec; do
  [[ -x $prefix/bin/$program ]] || bad "bin/$program is not executable"
  # One version everywhere: the project's, as the package and the manual pages carry it.
  said=$(env -u DISPLAY "$prefix/bin/$program" --version 2>&1) || bad "$program --version failed: $said"
  [[ $said == "$program $version" ]] || bad "$program --version says '$said', not '$program $version'"
done

# The hack is a relative link, so it survives DESTDIR staging and packaging.
link=$(readlink "$prefix/libexec/xscreensaver/glimmora" || true)
[[ $link == ../../bin/glimmora ]] || bad "the hack link points at '$link'"
[[ $(realpath "$prefix/libexec/xscreensaver/glimmora") == "$prefix/bin/glimmora" ]] || bad "the hack link does not reach bin/glimmora"

desktop=$prefix/share/applications/tavindo.desktop
out=$(desktop-file-validate "$desktop" 2>&1) || bad "desktop-file-validate: $out"
[[ -z $out ]] || bad "desktop-file-validate: $out"
for line in 'Exec=tavindo' 'Icon=tavindo' 'Name=Glimmora Settings' 'Name[ja]=グリモーラ設定' 'Categories=Settings;DesktopSettings;'; do
  grep -qxF "$line" "$desktop" || bad "the desktop entry lacks $line"
done

for page in man6/glimmora.6 man1/tavindo.1 man1/mpadec.1; do
  file=$prefix/share/man/$page.gz
  warnings=$(zcat "$file" | groff -z -wall -man -Kutf8 -Tutf8 2>&1)
  [[ -z $warnings ]] || bad "$page: $warnings"
  zcat "$file" | grep -q '@' && bad "$page keeps an unsubstituted @VARIABLE@"
  text=$(MANWIDTH=80 man -l "$file" 2>/dev/null)
  grep -q "Glimmora $version" <<<"$text" || bad "$page does not carry the version $version"
done
glimmora_page=$(MANWIDTH=80 man -l "$prefix/share/man/man6/glimmora.6.gz" 2>/dev/null)
for word in --root -root --window-id --help --version XSCREENSAVER_WINDOW GLIMMORA_AUDIO GLIMMORA_TRACE \
            XDG_CONFIG_HOME Tavindo.reg xsecurelock xautolock; do
  grep -qF -- "$word" <<<"$glimmora_page" || bad "glimmora(6) does not mention $word"
done

# xscreensaver's settings program takes the hack's name and command line from its entry.
/usr/bin/python3 - "$prefix/share/xscreensaver/config/glimmora.xml" <<'PY' || bad "glimmora.xml is not the hack's entry"
import sys, xml.dom.minidom
doc = xml.dom.minidom.parse(sys.argv[1]).documentElement
assert doc.tagName == "screensaver" and doc.getAttribute("name") == "glimmora", doc.toxml()[:80]
assert doc.getAttribute("_label") == "Glimmora"
assert [c.getAttribute("arg") for c in doc.getElementsByTagName("command")] == ["--root"]
assert doc.getElementsByTagName("_description")[0].firstChild.data.strip()
PY

for size in 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/tavindo.png
  file -b "$png" | grep -q "PNG image data, $size x $size, 8-bit/color RGBA" || bad "$png: $(file -b "$png")"
done

[[ $fail == 0 ]] && echo "install layout: all files in place"
exit $fail
