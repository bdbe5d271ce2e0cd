#!/usr/bin/env bash
# The web build's benchmarks, in one headless Chromium run: the transfer size of the game's page
# (gzip, by kind) and its requests on load; page load to first frame against a bare SDL page;
# a frame of the 20-card level in play against a bare SDL page drawing the same quads, with
# SDL's audio callback counted on both sides (the bare page plays silence through an SDL audio
# device of the game's kind; the callback runs on the page's thread between the frames).
# Usage: bench/web/web_bench.sh [ROUNDS]   (ROUNDS alternating rounds, 9 unless given)
# Builds the game through scripts/web/build.sh (build-web/) and the bare pages, with the same
# Emscripten, cached libraries and optimisation, into build-web-bench/ (BENCH_WEB_DIR overrides).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
rounds=${1:-9}
[[ "$rounds" =~ ^[0-9]+$ && "$rounds" -ge 1 ]] || { echo "ROUNDS must be a positive number" >&2; exit 2; }
bench=${BENCH_WEB_DIR:-$root/build-web-bench}
game_build=${BUILD_WEB_DIR:-$root/build-web}
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"

WEB_JOBS=${WEB_JOBS:-6} "$root/scripts/web/build.sh" >&2
libs=$("$root/scripts/web/build-libs.sh" | tail -1)
tests="$root/web/tests"
if [[ ! -d "$tests/node_modules/puppeteer-core" ]]; then
  (cd "$tests" && npm ci --no-audit --no-fund --prefer-offline >/dev/null)
fi

mkdir -p "$bench"
# The game's flags (a Release build: -O3, the browser's own exceptions and tail calls).
flags=(-O3 -DNDEBUG -std=c++20 -Wall -Wextra -Wpedantic -Werror -fwasm-exceptions -mtail-call)
ccache em++ "${flags[@]}" -I"$libs/include/SDL2" -I"$libs/include" -c "$here/bare_page.cpp" \
  -o "$bench/bare_page.o"

# Each bare page packages only the files it draws, as a careful programmer's page would.
stage() {
  local folder=$1
  shift
  rm -rf "$folder"
  for file in "$@"; do
    mkdir -p "$folder/$(dirname "$file")"
    cp "$root/assets/$file" "$folder/$file"
  done
}
menu_files=(game_backround.png Resources/ui/title_plate.png Resources/ui/button.png
  Resources/ui/sound_on.png Resources/ui/sound_off.png Resources/Fonts/impactreg.ttf)
board_files=(game_backround.png score.png foot_print.png Resources/card/back.png
  Resources/card/front_bg.png Resources/card/front_edge.png Resources/ui/back_button.png
  Resources/ui/focus_ring.png Resources/Fonts/impactreg.ttf)
for f in "$root"/assets/Resources/cards_front/*.png; do
  board_files+=("Resources/cards_front/$(basename "$f")")
done
stage "$bench/stage-menu" "${menu_files[@]}"
stage "$bench/stage-board" "${board_files[@]}"

site="$bench/site"
rm -rf "$site"
mkdir -p "$site/game" "$site/bare-menu" "$site/bare-board"
for kind in menu board; do
  em++ "${flags[@]}" "$bench/bare_page.o" -o "$site/bare-$kind/bare-page.js" \
    "$libs/lib/libSDL2_ttf.a" "$libs/lib/libfreetype.a" "$libs/lib/libSDL2_image.a" \
    "$libs/lib/libSDL2.a" "$libs/lib/libz.a" --preload-file "$bench/stage-$kind@/share/memory-game" \
    -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web \
    "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=['\$autoResumeAudioContext','\$dynCall']"
  cp "$here/bare.html" "$site/bare-$kind/index.html"
done
# The server wants a page at the root: one that links the three.
printf '%s\n' '<!doctype html><title>Web benchmarks</title>' \
  '<a href="game/">game</a> <a href="bare-menu/">bare menu</a> <a href="bare-board/?board">bare board</a>' \
  >"$site/index.html"
# A copy of the game's site, taken now: build-web/ is shared and may be rebuilt meanwhile.
cp -r "$game_build/site/." "$site/game/"
# Every file served gzip-encoded (web/serve.py serves FILE.gz to a browser that accepts gzip),
# as a portal or a static host serves it: the transfer is then what the browser counts.
# The Brotli copies go: these figures are gzip's, as they were before the site had them.
find "$site" -type f -name '*.br' -delete
find "$site" -type f ! -name '*.gz' ! -name probe -exec gzip -9 -k -f {} \;

cd "$tests"
exec node "$here/web_bench.mjs" "$site" "$rounds"
