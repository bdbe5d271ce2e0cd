#!/usr/bin/env bash
# Makes the desktop icon (assets/GameIcon/memory-game.png, 512 × 512) from the game's own
# pictures: a yellow card back with a face-up card leaning on it.
# Developer tool (apt-get install imagemagick optipng); the build only installs the PNG.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
assets="$(cd "$here/../.." && pwd)/assets"
convert=/usr/bin/convert
out="$assets/GameIcon/memory-game.png"
mkdir -p "$(dirname "$out")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The card back tinted with the easy level's colour, the stamp on top.
"$convert" "$assets/Resources/card/back.png" \( "$assets/Resources/card/back.png" -fill '#EAD848' \
  -colorize 100% \) -compose multiply -composite \
  \( "$assets/Resources/card/back.png" -alpha extract \) -compose copyopacity -composite "$work/back.png"
"$convert" "$work/back.png" \( "$assets/foot_print.png" -resize 160x160 \) -gravity center \
  -compose over -composite "$work/back_stamped.png"
"$convert" "$assets/Resources/card/front_bg.png" \( "$assets/Resources/cards_front/09_bear.png" \
  -resize 200x200 \) -gravity center -compose over -composite "$work/front.png"
"$convert" -size 512x512 xc:none \
  \( "$work/back_stamped.png" -resize 300x300 -background none -rotate -12 \) -geometry +20+30 -composite \
  \( "$work/front.png" -resize 300x300 -background none -rotate 10 \) -geometry +130+120 -composite \
  -depth 8 "$out"
optipng -quiet -o2 "$out" || true
echo "made $out"
