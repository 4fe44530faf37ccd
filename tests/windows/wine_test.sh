# Sourced by the Windows tests. at_exit COMMAND...: run when the test ends, last registered first.
# private_prefix TEMPLATE: the test's own Wine prefix, a copy of the booted template (see
# wine_prefix.sh), exported as WINEPREFIX with a server of its own that lives until the test ends.
exit_steps=()
at_exit() { exit_steps=("$(printf '%q ' "$@")" "${exit_steps[@]}"); }
run_exit_steps() {
  local step
  for step in "${exit_steps[@]}"; do eval "$step" || true; done
}
trap run_exit_steps EXIT

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
private_prefix() {
  local template
  template=$(realpath "$1")
  [ -f "$template/.glimmora-template" ] || { echo "no booted Wine prefix in $template" >&2; return 1; }
  # Next to the template, so that the DLL folders can be hard links: Wine only reads them, and
  # copying 700 MB per test would cost more than the tests. Everything else is a real copy.
  WINEPREFIX=$(mktemp -d "$template.copy.XXXXXX")
  export WINEPREFIX GLIMMORA_WINE_PREFIX=$WINEPREFIX
  at_exit drop_private_prefix "$WINEPREFIX"
  (cd "$template" && tar -cf - --exclude=./drive_c/windows/system32 --exclude=./drive_c/windows/syswow64 \
    --exclude=./drive_c/windows/winsxs .) | (cd "$WINEPREFIX" && tar -xf -)
  local shared
  for shared in system32 syswow64 winsxs; do
    [ -d "$template/drive_c/windows/$shared" ] && cp -al "$template/drive_c/windows/$shared" "$WINEPREFIX/drive_c/windows/"
  done
  wineserver -p
}
drop_private_prefix() {
  case $1 in *.copy.??????) ;; *) echo "not a test prefix: $1" >&2; return 1 ;; esac
  WINEPREFIX=$1 wineserver -k 2>/dev/null || true
  WINEPREFIX=$1 wineserver -w 2>/dev/null || true
  rm -rf "$1"
}

# show_settings FOLDER 'NAME=VALUE'...: Glimmora's settings key holds only these values and the
# Windows name of FOLDER as "DataPath" (values in .reg form: dword:0000000N).
show_settings() {
  local folder key='HKEY_CURRENT_USER\Software\Kesmaro\Tavindo\Para' lines=() pair
  folder=$(winepath -w "$1" 2>/dev/null)
  shift
  for pair in "$@"; do lines+=("\"${pair%%=*}\"=${pair#*=}"); done
  printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' "[-$key]" '' "[$key]" \
    "\"DataPath\"=\"${folder//\\/\\\\}\"" "${lines[@]}" | iconv -f UTF-8 -t UTF-16 >"$WINEPREFIX/settings.reg"
  wine regedit /S "$WINEPREFIX/settings.reg"
}
