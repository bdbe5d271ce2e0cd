#!/usr/bin/env bash
# Makes the icon preview's mask (assets/GameIcon/icon_mask.png, 512 × 512) from
# svg/icon/icon_mask.svg: opaque white corners round a clear rounded square, with hard edges
# (every pixel fully opaque or fully clear), so that the preview tints it with the key colour
# and the capture turns exactly those pixels transparent.
# Developer tools, not build dependencies: apt-get install librsvg2-bin optipng
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$(cd "$here/../.." && pwd)/assets/GameIcon/icon_mask.png"
for tool in rsvg-convert optipng; do
  command -v "$tool" >/dev/null || { echo "make_icon_mask: missing tool $tool" >&2; exit 1; }
done
mkdir -p "$(dirname "$out")"
rsvg-convert --width 512 --height 512 --format png "$here/svg/icon/icon_mask.svg" --output "$out"
optipng -quiet -o5 -nx -strip all "$out"
echo "made $out"
