#!/usr/bin/env bash
# Runs a Windows program: wine_run.sh TEMPLATE PROGRAM ARGS... In the calling test's own prefix when
# it has one (private_prefix in wine_test.sh), otherwise in a copy of TEMPLATE made for this run.
set -euo pipefail
template=$1
shift
if [ -n "${GLIMMORA_WINE_PREFIX:-}" ]; then
  export WINEPREFIX=$GLIMMORA_WINE_PREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  exec wine "$@"
fi
source "$(dirname "${BASH_SOURCE[0]}")/wine_test.sh"
private_prefix "$template"
wine "$@"
