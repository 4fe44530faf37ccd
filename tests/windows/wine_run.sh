#!/usr/bin/env bash
# Runs a Windows program in the run's shared prefix (see wine_prefix.sh): wine_run.sh STATE PROGRAM ARGS...
set -euo pipefail
state=$1
shift
export WINEPREFIX=$(cat "$state") WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
exec wine "$@"
