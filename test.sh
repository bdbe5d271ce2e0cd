#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite; then builds it once more with
# AddressSanitizer and UndefinedBehaviorSanitizer into build-sanitize/ and runs it there too; and
# a third time with clang against libc++, as the phone toolchains build it, into build-libcxx/.
# SKIP_SANITIZE=1 skips the second run and SKIP_LIBCXX=1 the third (a quick local check).
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
cd "${BUILD_DIR:-$root/build}"
ctest --output-on-failure --parallel "$(nproc)" "$@"
if [[ "${SKIP_SANITIZE:-0}" != 1 ]]; then
  BUILD_DIR="$root/build-sanitize" SANITIZE=1 "$root/scripts/build.sh"
  cd "$root/build-sanitize"
  ctest --output-on-failure --parallel "$(nproc)" "$@"
fi
if [[ "${SKIP_LIBCXX:-0}" != 1 ]]; then
  BUILD_DIR="$root/build-libcxx" LIBCXX=1 "$root/scripts/build.sh"
  cd "$root/build-libcxx"
  ctest --output-on-failure --parallel "$(nproc)" "$@"
fi
