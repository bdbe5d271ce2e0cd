#!/usr/bin/env bash
# Lighthouse's mobile audit of the web game (Lighthouse from npm, pinned in
# bench/web/lighthouse/package-lock.json): the four scores, the time to interactive and the bytes,
# the median of RUNS runs (3 unless given), then the bytes before the first frame and of a second
# visit. Builds the site through scripts/web/build.sh unless SITE is given.
# Usage: bench/web/lighthouse.sh [RUNS] [SITE]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
runs=${1:-3}
[[ "$runs" =~ ^[0-9]+$ && "$runs" -ge 1 ]] || { echo "RUNS must be a positive number" >&2; exit 2; }
site=${2:-}
if [[ -z "$site" ]]; then
  "$root/scripts/web/build.sh" >&2
  site=${BUILD_WEB_DIR:-$root/build-web}/site
fi
[[ -f "$site/index.html" ]] || { echo "lighthouse.sh: no index.html in $site" >&2; exit 1; }
for dir in "$here/lighthouse" "$root/web/tests"; do
  if [[ ! -d "$dir/node_modules" ]] || [[ "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]]; then
    (cd "$dir" && npm ci --no-audit --no-fund --prefer-offline >/dev/null)
  fi
done
cd "$here/lighthouse"
exec node lighthouse.mjs "$site" "$runs"
