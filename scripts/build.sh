#!/usr/bin/env bash
# Configures (once) and builds the project into build/ (or $BUILD_DIR). SANITIZE=1 builds with
# AddressSanitizer and UndefinedBehaviorSanitizer, without the benchmarks. LIBCXX=1 builds with
# clang against libc++, as the phone toolchains do, without the benchmarks.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${BUILD_DIR:-$root/build}"
werror=OFF
[[ "${CI:-}" == "true" ]] && werror=ON
sanitize=OFF
libcxx=OFF
bench=ON
if [[ "${SANITIZE:-0}" == 1 ]]; then
  sanitize=ON
  bench=OFF
fi
if [[ "${LIBCXX:-0}" == 1 ]]; then
  libcxx=ON
  bench=OFF
  export CC=clang CXX="clang++ -stdlib=libc++"
fi
if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
    -DMEMORY_WERROR="$werror" -DMEMORY_SANITIZE="$sanitize" -DMEMORY_LIBCXX="$libcxx" \
    -DMEMORY_BENCH="$bench"
fi
cmake --build "$build" --parallel "$(nproc)"
