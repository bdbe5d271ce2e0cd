#!/usr/bin/env bash
# Composes mock screens from the made pictures, to judge them as a player would:
# a 20-card level (half the cards face up), the 6-card level, the menu, the win show and the
# rate-us prompt over the backdrop. Writes PNG files into OUT_DIR (default: a new temp folder).
# Tools: imagemagick (called as /usr/bin/convert and /usr/bin/montage). Nothing here is read by the game.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
assets="$(cd "$here/../.." && pwd)/assets"
convert=/usr/bin/convert
out="${1:-$(mktemp -d)}"
mkdir -p "$out"
cards=("$assets"/Resources/cards_front/*.png)
part="$assets/Resources/card"

# card FACE(back|front) TINT PICTURE OUT: one 260 x 260 card composed as the level scene stacks it.
card() {
  local face="$1" tint="$2" picture="$3" target="$4"
  if [[ "$face" == back ]]; then
    "$convert" \( "$part/back.png" +level-colors "black,$tint" \) \
      \( "$assets/foot_print.png" -resize 170x170 \) -gravity center -geometry +0-2 -composite "$target"
  else
    "$convert" \( "$part/front_bg.png" +level-colors "black,#FAF7C6" \) \
      \( "$picture" -resize 230x230 \) -gravity center -geometry +0-2 -composite \
      \( "$part/front_edge.png" +level-colors "black,$tint" \) -gravity center -composite "$target"
  fi
}

level() {
  local tint="$1" columns="$2" rows="$3" size="$4" target="$5"
  local args=() i=0 x0 y0 x y gap=$((size / 10))
  x0=$(((2048 - columns * size - (columns - 1) * gap) / 2))
  y0=$(((1000 - rows * size - (rows - 1) * gap) / 2 + 40))
  for ((r = 0; r < rows; r++)); do
    for ((c = 0; c < columns; c++)); do
      local face=back
      ((i % 2 == 1)) && face=front
      card "$face" "$tint" "${cards[$((i % ${#cards[@]}))]}" "$out/card_$i.png"
      x=$((x0 + c * (size + gap))); y=$((y0 + r * (size + gap)))
      args+=(\( "$out/card_$i.png" -resize "${size}x${size}" \) -geometry "+$x+$y" -composite)
      i=$((i + 1))
    done
  done
  "$convert" "$assets/game_backround.png" "${args[@]}" \
    "$assets/score.png" -geometry +40+24 -composite \
    "$assets/Resources/ui/back_button.png" -geometry +1890+30 -composite "$target"
  rm -f "$out"/card_*.png
}

level "#8F839E" 5 4 190 "$out/level20.png"
level "#7F943D" 4 3 240 "$out/level12.png"
level "#EAD848" 3 2 300 "$out/level6.png"

"$convert" "$assets/game_backround.png" \
  "$assets/Resources/ui/title_plate.png" -geometry +524+60 -composite \
  \( "$assets/Resources/ui/button.png" +level-colors "black,#EEE121" \) -geometry +784+380 -composite \
  \( "$assets/Resources/ui/button.png" +level-colors "black,#A2C82B" \) -geometry +784+540 -composite \
  \( "$assets/Resources/ui/button.png" +level-colors "black,#4E2E4A" \) -geometry +784+700 -composite \
  "$out/menu.png"

"$convert" "$out/level6.png" \( -size 2048x1000 xc:"#00000080" \) -composite \
  "$assets/you_won.png" -geometry +724+200 -composite \
  \( "$assets/rate_us.png" -resize 50% \) -geometry +1700+300 -composite "$out/win.png"

"$convert" "$out/level20.png" -resize 1024x500 "$out/level20_small.png"

# Every face once, at the size of a 20-card level on a small phone (about 90 px a card).
faces=()
for i in "${!cards[@]}"; do
  card front "#8F839E" "${cards[$i]}" "$out/face_$i.png"
  faces+=("$out/face_$i.png")
done
/usr/bin/montage "${faces[@]}" -tile 6x -geometry 90x90+6+6 -background "#2598C0" "$out/faces.png"
rm -f "$out"/face_*.png
echo "$out"
