#!/usr/bin/env bash
# Makes the game's three TrueType fonts under assets/Resources/Fonts/ from free (SIL OFL 1.1)
# faces published as web-font packages on the npm registry:
#   Lalezar-Regular-ar.ttf  Lalezar 400  (Arabic texts, and the Latin ones that stay in English)
#   Oswald-SemiBold.ttf     Oswald 600   (Russian texts, and the Latin ones)
#   impactreg.ttf           Anton 400    (English texts; a free condensed display face)
# Each package splits its face into script subsets; merge_fonts.py joins them into one file and,
# for Lalezar, maps the Arabic presentation forms the subsets leave out.
#
# Run by hand when the fonts change; the build never runs it (the committed .ttf files are what
# the game loads). Tools it needs, none of which is a build dependency:
#   npm (Debian's npm package) to fetch the packages: npm pack @fontsource/<face>@<version>
#   /usr/bin/python3 with Debian's python3-fonttools (python3-brotli too if woff2 is used)
#     apt-get install -y --no-install-recommends npm python3-fonttools
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
out="$repo/assets/Resources/Fonts"
python=/usr/bin/python3

# Pinned so that a rerun gives the same files.
lalezar_version=5.3.0
oswald_version=5.3.0
anton_version=5.3.0

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fetch() {  # fetch <package> <version>: unpacks the npm package into $work/<package>/
    local name="$1" version="$2"
    mkdir -p "$work/$name"
    (cd "$work" && npm pack --silent "@fontsource/$name@$version" >/dev/null)
    tar xzf "$work/fontsource-$name-$version.tgz" -C "$work/$name" --strip-components=1
}

fetch lalezar "$lalezar_version"
fetch oswald "$oswald_version"
fetch anton "$anton_version"
mkdir -p "$out"

# Printable ASCII: every face draws the Latin texts ("Enjoying The Game?", "RATE US", scores).
ascii=0x20-0x7E
# Arabic letters, Arabic-Indic digits, the Arabic question mark and comma, and the basic
# presentation forms including the lam-alef ligatures.
arabic=0x60C,0x61F,0x621-0x63A,0x641-0x64A,0x660-0x669,0xFE80-0xFEFC
# The Russian alphabet with Ё and ё.
cyrillic=0x401,0x410-0x44F,0x451

echo "Lalezar-Regular-ar.ttf"
"$python" "$here/merge_fonts.py" --fill-arabic-forms --require "$ascii,$arabic" \
    "$out/Lalezar-Regular-ar.ttf" \
    "$work"/lalezar/files/lalezar-{arabic,latin,latin-ext,vietnamese}-400-normal.woff
cp "$work/lalezar/LICENSE" "$out/OFL-Lalezar.txt"

echo "Oswald-SemiBold.ttf"
"$python" "$here/merge_fonts.py" --require "$ascii,$cyrillic" \
    "$out/Oswald-SemiBold.ttf" \
    "$work"/oswald/files/oswald-{latin,latin-ext,cyrillic,cyrillic-ext,vietnamese}-600-normal.woff
cp "$work/oswald/LICENSE" "$out/OFL-Oswald.txt"

echo "impactreg.ttf"
"$python" "$here/merge_fonts.py" --require "$ascii" \
    "$out/impactreg.ttf" \
    "$work"/anton/files/anton-{latin,latin-ext,vietnamese}-400-normal.woff
cp "$work/anton/LICENSE" "$out/OFL-Anton.txt"
