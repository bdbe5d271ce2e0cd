#!/usr/bin/env bash
# Builds the web target into build-web/ (BUILD_WEB_DIR overrides): the libraries from the cache
# of scripts/web/build-libs.sh, then the game; the site ends up in build-web/site/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD_WEB_DIR:-$root/build-web}
jobs=${WEB_JOBS:-$(nproc)}
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
# The compile cache is shared as scripts/build.sh shares it: paths hashed relative to the checkout.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-include_file_mtime,include_file_ctime}"

# The optimisation of the game's code and of its link (where emcc runs binaryen's wasm-opt):
# for size, which costs the 20-card level's frame nothing measurable (bench/web/web_bench.sh:
# 0.335 ms at -Oz, 0.346 ms at -O3) and takes 1.62 MB of program (614 kB Brotli) down to 1.51 MB
# (591 kB), the libraries built for size either way.
opt=${MEMORY_WEB_OPT:--Oz}
[[ "$opt" =~ ^-O(0|1|2|3|s|z)$ ]] || { echo "build.sh: MEMORY_WEB_OPT is -O0 to -O3, -Os or -Oz, not '$opt'" >&2; exit 2; }

libs=$("$here/build-libs.sh" | tail -1)
if [[ ! -f "$build/build.ninja" ]] || ! grep -qF "MEMORY_WEB_LIBS:PATH=$libs" "$build/CMakeCache.txt" ||
  ! grep -qxF "CMAKE_CXX_FLAGS_RELEASE:STRING=$opt" "$build/CMakeCache.txt"; then
  emcmake cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS_RELEASE="$opt" -DCMAKE_C_FLAGS_RELEASE="$opt" \
    -DMEMORY_WEB_LIBS="$libs" -DMEMORY_TESTS=OFF -DMEMORY_BENCH=OFF -DMEMORY_WERROR=ON \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
fi
cmake --build "$build" --target memory-game memory-studio -j"$jobs"

# Once every target is in the site: the phone app's icons, manifest and service worker. A reskin's
# job passes its names, colours and icon set (the folder `reskin-tool icons` wrote); the shipped
# ones are used otherwise.
site_args=()
[[ -n "${MEMORY_WEB_NAME:-}" ]] && site_args+=(--name "$MEMORY_WEB_NAME")
[[ -n "${MEMORY_WEB_SHORT_NAME:-}" ]] && site_args+=(--short-name "$MEMORY_WEB_SHORT_NAME")
[[ -n "${MEMORY_WEB_THEME_COLOR:-}" ]] && site_args+=(--theme-color "$MEMORY_WEB_THEME_COLOR")
[[ -n "${MEMORY_WEB_BACKGROUND_COLOR:-}" ]] && site_args+=(--background-color "$MEMORY_WEB_BACKGROUND_COLOR")
[[ -n "${MEMORY_WEB_ICON_SET:-}" ]] && site_args+=(--icon-set "$MEMORY_WEB_ICON_SET")
python3 "$here/app_site.py" "$build/site" "${site_args[@]}"

# A gzip and a Brotli copy beside each file, which the page's server (and any static host told
# to) sends instead: a fraction of the bytes on the wire. Made anew, so that none is older than
# its file.
if ! command -v brotli >/dev/null; then
  echo "build.sh: brotli is missing: scripts/web/install.sh installs it (scripts/packages-web.txt)" >&2
  exit 1
fi
for file in "$build"/site/*.html "$build"/site/*.js "$build"/site/*.wasm "$build"/site/*.data \
  "$build"/site/*.webmanifest; do
  if [[ -f "$file" ]]; then
    gzip -9 -n -k -f "$file"
    brotli -q 11 -k -f "$file"
  fi
done
