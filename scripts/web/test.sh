#!/usr/bin/env bash
# Builds the web target (the libraries come from their cache) and plays it in headless Chromium:
# the browser tests of web/tests. Exits non-zero when the build or any test fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD_WEB_DIR:-$root/build-web}
tests="$root/web/tests"

"$here/install.sh"
"$here/build.sh"

# The test client comes from the lock file; a second run finds it in place.
if [[ ! -d "$tests/node_modules/puppeteer-core" ]] ||
  [[ "$tests/package-lock.json" -nt "$tests/node_modules/.package-lock.json" ]]; then
  (cd "$tests" && npm ci --no-audit --no-fund --prefer-offline >/dev/null)
fi

export MEMORY_WEB_SITE="$build/site"
export MEMORY_WEB_ARTIFACTS="$build/browser-tests"
cd "$tests"
export MEMORY_DESKTOP_BUILD="${MEMORY_DESKTOP_BUILD:-$root/build}"
exec node --test --test-reporter=spec --test-timeout=120000 *.test.mjs
