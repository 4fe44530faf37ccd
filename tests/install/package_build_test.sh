#!/usr/bin/env bash
# CPack makes glimmora_<version>_<arch>.deb from the build tree: it holds every installed file
# under /usr, and its Depends carry the shared libraries' packages (dpkg-shlibdeps) and what the
# programs load at run time. The package stays in OUT_DIR for package_install_test.sh.
# Usage: package_build_test.sh BUILD_DIR SOURCE_DIR VERSION OUT_DIR
set -euo pipefail
build=$1 source=$2 version=$3 out=$4
fail=0
bad() { echo "FAIL: $*"; fail=1; }

rm -rf "$out"
mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out/staging" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
deb=$out/staging/glimmora_${version}_$(dpkg --print-architecture).deb
[[ -f $deb ]] || { echo "FAIL: no $(basename "$deb"); cpack made: $(ls "$out/staging")"; exit 1; }
mv "$deb" "$out/"
deb=$out/$(basename "$deb")
rm -rf "$out/staging"

listing=$(dpkg-deb -c "$deb")
while read -r path; do
  [[ -z $path || $path == \#* ]] && continue
  grep -qE " \./usr/$path( ->|$)" <<<"$listing" || bad "the package lacks /usr/$path"
done < "$source/tests/install/installed_files.txt"
grep -qF './usr/libexec/xscreensaver/glimmora -> ../../bin/glimmora' <<<"$listing" ||
  bad "the hack is not a link to /usr/bin/glimmora"
# Nothing of the build or the tests travels along.
others=$(grep -vE ' \./usr/(bin/(glimmora|tavindo|mpadec)|libexec/xscreensaver/(glimmora)?|libexec/glimmora(/glimmora-daemon)?|share/(applications|doc/glimmora|icons|man|xscreensaver)(/.*)?)?( ->.*)?$' <<<"$listing" | grep -v '/$' || true)
[[ -z $others ]] || bad "unexpected files: $others"

[[ $(dpkg-deb -f "$deb" Package) == glimmora ]] || bad "package name $(dpkg-deb -f "$deb" Package)"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || bad "version $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
for dep in libqt6core6 libqt6widgets6 libqt6svg6 libmpv2 libasound2 libwmf libemf2svg1 \
           qt6-qpa-plugins qt6-image-formats-plugins fonts-ipafont-mincho fonts-ipafont-gothic fonts-urw-base35; do
  grep -qE "(^|, )$dep" <<<"$depends" || bad "Depends lacks $dep: $depends"
done
# A stripped program still runs and says what it is.
dpkg-deb -x "$deb" "$out/unpacked"
"$out/unpacked/usr/bin/mpadec" --help | grep -q '^usage: mpadec' || bad "the packaged mpadec does not run"
rm -rf "$out/unpacked"

[[ $fail == 0 ]] && echo "package: $(basename "$deb") holds the installed files"
exit $fail
