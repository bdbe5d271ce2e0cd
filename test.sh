#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite with ctest in each of the
# project's builds (CMakePresets.json): dev (g++, build/), asan (AddressSanitizer and
# UndefinedBehaviorSanitizer, build-sanitize/) and libcxx (clang and libc++, as the phone
# toolchains build it, build-libcxx/).
#
#   ./test.sh [--only dev|asan|libcxx] [CTEST_ARGUMENTS...]
#
# --only runs one build; the other arguments go to ctest (./test.sh -R card, ./test.sh -L fast).
# SKIP_SANITIZE=1 and SKIP_LIBCXX=1 leave out the second and the third build.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
builds=(dev asan libcxx)
[[ "${SKIP_SANITIZE:-0}" == 1 ]] && builds=("${builds[@]/asan/}")
[[ "${SKIP_LIBCXX:-0}" == 1 ]] && builds=("${builds[@]/libcxx/}")
if [[ "${1:-}" == --only ]]; then
  case "${2:-}" in
    dev | asan | libcxx) builds=("$2") ;;
    *)
      echo "test.sh: --only takes dev, asan or libcxx, not '${2:-}'" >&2
      exit 2
      ;;
  esac
  shift 2
fi
unset BUILD_DIR
"$root/scripts/install-deps.sh" game line test
for build in "${builds[@]}"; do
  [[ -n "$build" ]] || continue
  echo "== $build" >&2
  "$root/scripts/build.sh" "$build"
  (cd "$root" && ctest --preset "$build" --parallel "$(nproc)" "$@")
done
