#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite in each of the project's builds
# (CMakePresets.json): dev (g++, build/), asan (AddressSanitizer and UndefinedBehaviorSanitizer,
# build-sanitize/) and libcxx (clang and libc++, as the phone toolchains build it,
# build-libcxx/) with ctest, and web (WebAssembly, build-web/) in headless Chromium.
#
#   ./test.sh [--only dev|asan|libcxx|web] [CTEST_ARGUMENTS...]
#
# --only runs one build; the other arguments go to ctest (./test.sh -R card, ./test.sh -L fast).
# SKIP_SANITIZE=1, SKIP_LIBCXX=1 and SKIP_WEB=1 leave out a build.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
builds=(dev asan libcxx web)
[[ "${SKIP_SANITIZE:-0}" == 1 ]] && builds=("${builds[@]/asan/}")
[[ "${SKIP_LIBCXX:-0}" == 1 ]] && builds=("${builds[@]/libcxx/}")
[[ "${SKIP_WEB:-0}" == 1 ]] && builds=("${builds[@]/web/}")
if [[ "${1:-}" == --only ]]; then
  case "${2:-}" in
    dev | asan | libcxx | web) builds=("$2") ;;
    *)
      echo "test.sh: --only takes dev, asan, libcxx or web, not '${2:-}'" >&2
      exit 2
      ;;
  esac
  shift 2
fi
unset BUILD_DIR
for build in "${builds[@]}"; do
  [[ -n "$build" ]] || continue
  echo "== $build" >&2
  if [[ "$build" == web ]]; then
    # Installs the compiler and the browser, builds the libraries once into their cache, the
    # game, and plays it in headless Chromium (node's test runner prints the summary).
    "$root/scripts/web/test.sh"
    continue
  fi
  "$root/scripts/install-deps.sh" game line test
  "$root/scripts/build.sh" "$build"
  (cd "$root" && ctest --preset "$build" --parallel "$(nproc)" "$@")
done
