#!/usr/bin/env bash
# Configures (once) and builds the project into build/ (or $BUILD_DIR). SANITIZE=1 builds with
# AddressSanitizer and UndefinedBehaviorSanitizer, without the benchmarks.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${BUILD_DIR:-$root/build}"
werror=OFF
[[ "${CI:-}" == "true" ]] && werror=ON
sanitize=OFF
bench=ON
if [[ "${SANITIZE:-0}" == 1 ]]; then
  sanitize=ON
  bench=OFF
fi
if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
    -DMEMORY_WERROR="$werror" -DMEMORY_SANITIZE="$sanitize" -DMEMORY_BENCH="$bench"
fi
cmake --build "$build" --parallel "$(nproc)"
