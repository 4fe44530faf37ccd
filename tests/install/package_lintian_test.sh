#!/usr/bin/env bash
# Debian's own check of the package that package_build_test.sh made: no error and no warning.
# Usage: package_lintian_test.sh PACKAGE_DIR
set -euo pipefail
deb=$(ls "$1"/glimmora_*.deb)
# Information and pedantic notes are shown but do not fail; errors and warnings do.
report=$(lintian --fail-on error,warning --display-info --no-cfg "$deb" 2>&1) && status=0 || status=$?
echo "$report"
if [[ $status != 0 ]] || grep -qE '^[EW]: ' <<<"$report"; then
  echo "FAIL: lintian finds errors or warnings in $(basename "$deb")"
  exit 1
fi
echo "lintian: $(basename "$deb") has no error and no warning"
