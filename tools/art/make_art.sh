#!/usr/bin/env bash
# Makes the game's pictures under assets/ from the SVG sources beside this script.
#
# Developer tools, not build dependencies (the build only loads the committed PNG files):
#   apt-get install librsvg2-bin imagemagick optipng
#   npm, only for --fetch-twemoji, which refreshes twemoji/ from the npm package @twemoji/svg.
# ImageMagick is called as /usr/bin/convert and /usr/bin/identify, since some machines put a
# stand-in "convert" earlier on the PATH.
#
# Usage: tools/art/make_art.sh [--fetch-twemoji]
#   svg/*.svg, svg/ui/*.svg  own drawings (CC0), rendered at their exact pixel size
#   twemoji/*.svg            Twemoji graphics (CC-BY 4.0), listed in cards.txt
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
assets="$root/assets"
convert=/usr/bin/convert
identify=/usr/bin/identify
twemoji_version=15.0.0

for tool in rsvg-convert optipng "$convert" "$identify"; do
  command -v "$tool" >/dev/null || { echo "make_art: missing tool $tool" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if [[ "${1:-}" == "--fetch-twemoji" ]]; then
  # npm pack checks the package's integrity; only the listed pictures are kept.
  (cd "$work" && npm pack --silent "@twemoji/svg@$twemoji_version" >/dev/null && tar xzf ./*.tgz)
  grep -v '^#' "$here/cards.txt" | while read -r _ code; do
    cp "$work/package/$code.svg" "$here/twemoji/$code.svg"
  done
fi

# render SVG WIDTH HEIGHT OUT: rasterise at the exact size and fail on any other size.
# optipng keeps every file 8-bit RGB(A): no grey or palette forms for the loader to widen.
render() {
  local svg="$1" width="$2" height="$3" out="$4"
  mkdir -p "$(dirname "$out")"
  rsvg-convert --width "$width" --height "$height" --format png "$svg" --output "$work/render.png"
  local size
  size="$("$identify" -format '%wx%h' "$work/render.png")"
  [[ "$size" == "${width}x${height}" ]] || { echo "make_art: $svg rendered as $size" >&2; exit 1; }
  mv "$work/render.png" "$out"
  optipng -quiet -o5 -nx -strip all "$out"
}

# Opaque pictures lose their alpha channel, which keeps them smaller.
render_opaque() {
  render "$@"
  "$convert" "$4" -alpha off "PNG24:$4"
  optipng -quiet -o5 -nx -strip all "$4"
}

render_opaque "$here/svg/game_backround.svg" 2048 1000 "$assets/game_backround.png"
render "$here/svg/score.svg" 345 150 "$assets/score.png"
render "$here/svg/foot_print.svg" 250 250 "$assets/foot_print.png"
render "$here/svg/you_won.svg" 600 600 "$assets/you_won.png"
render "$here/svg/rate_us.svg" 400 760 "$assets/rate_us.png"

render "$here/svg/card_back.svg" 260 260 "$assets/Resources/card/back.png"
render "$here/svg/card_front_bg.svg" 260 260 "$assets/Resources/card/front_bg.png"
render "$here/svg/card_front_edge.svg" 260 260 "$assets/Resources/card/front_edge.png"

render "$here/svg/ui/button.svg" 480 140 "$assets/Resources/ui/button.png"
render "$here/svg/ui/back_button.svg" 120 120 "$assets/Resources/ui/back_button.png"
render "$here/svg/ui/star.svg" 64 64 "$assets/Resources/ui/star.png"
render "$here/svg/ui/sparkle.svg" 64 64 "$assets/Resources/ui/sparkle.png"
render "$here/svg/ui/title_plate.svg" 1000 260 "$assets/Resources/ui/title_plate.png"
render "$here/svg/ui/focus_ring.svg" 96 96 "$assets/Resources/ui/focus_ring.png"
render "$here/svg/ui/sound_on.svg" 120 120 "$assets/Resources/ui/sound_on.png"
render "$here/svg/ui/sound_off.svg" 120 120 "$assets/Resources/ui/sound_off.png"

# Card faces: the Twemoji picture, 228 px wide, centred on a transparent 300 x 300 square
# with a soft shadow under it; the card draws its own background behind it.
cards="$assets/Resources/cards_front"
rm -f "$cards"/*.png
grep -v '^#' "$here/cards.txt" | while read -r name code; do
  inner="$(sed -e 's|^<svg[^>]*>||' -e 's|</svg>[[:space:]]*$||' "$here/twemoji/$code.svg")"
  cat >"$work/$name.svg" <<SVG
<svg xmlns="http://www.w3.org/2000/svg" width="300" height="300" viewBox="0 0 300 300">
  <defs>
    <filter id="shadow" x="-10%" y="-10%" width="120%" height="130%">
      <feGaussianBlur in="SourceAlpha" stdDeviation="4"/>
      <feOffset dy="6"/>
      <feComponentTransfer><feFuncA type="linear" slope="0.22"/></feComponentTransfer>
      <feMerge><feMergeNode/><feMergeNode in="SourceGraphic"/></feMerge>
    </filter>
  </defs>
  <g filter="url(#shadow)">
    <svg x="36" y="34" width="228" height="228" viewBox="0 0 36 36">$inner</svg>
  </g>
</svg>
SVG
  render "$work/$name.svg" 300 300 "$cards/$name.png"
done

echo "make_art: pictures written under $assets"
