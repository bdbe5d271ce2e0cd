#!/usr/bin/env bash
# Configures and builds one of the project's builds (CMakePresets.json), every compile through
# ccache, whose cache lives outside the tree (ccache's own folder, or $CCACHE_DIR) so that every
# build and checkout on the machine shares it.
#
#   scripts/build.sh [dev|asan|libcxx] [--game]
#
# dev (the default) builds into build/ with g++, the tests and the benchmarks; asan into
# build-sanitize/ with AddressSanitizer and UndefinedBehaviorSanitizer; libcxx into build-libcxx/
# with clang against libc++, as the phone toolchains do. --game builds memory-game alone, and a
# folder configured by it first leaves the tests and benchmarks out (their packages may be
# missing). $BUILD_DIR builds elsewhere; under CI=true warnings are errors.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=dev
game_only=no
for arg in "$@"; do
  case "$arg" in
    dev | asan | libcxx) preset=$arg ;;
    --game) game_only=yes ;;
    *)
      echo "build.sh: unknown argument '$arg' (dev, asan, libcxx, --game)" >&2
      exit 2
      ;;
  esac
done
case "$preset" in
  dev) default_dir=build ;;
  asan) default_dir=build-sanitize ;;
  libcxx) default_dir=build-libcxx ;;
esac
build="${BUILD_DIR:-$root/$default_dir}"

options=(-DMEMORY_WERROR="$([[ "${CI:-}" == true ]] && echo ON || echo OFF)")
if [[ "$game_only" == yes ]]; then
  # A folder that the tests already use keeps them; a new one starts with the game alone.
  [[ -f "$build/CMakeCache.txt" ]] || options+=(-DMEMORY_TESTS=OFF -DMEMORY_BENCH=OFF)
else
  options+=(-DMEMORY_TESTS=ON)
  [[ "$preset" == dev ]] && options+=(-DMEMORY_BENCH=ON)
fi
# Paths inside the checkout are hashed relative to it and the working folder not at all, so a
# clone elsewhere (a CI run's) hits what this one compiled; header times are not compared, so a
# fresh checkout hits too. (A cached object's debug info names the folder it was compiled in.)
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-include_file_mtime,include_file_ctime}"
(cd "$root" && cmake --preset "$preset" -B "$build" "${options[@]}" >/dev/null)
targets=()
[[ "$game_only" == yes ]] && targets=(--target memory-game)
cmake --build "$build" --parallel "$(nproc)" "${targets[@]}"
