#!/usr/bin/env bash
# Installs the Debian packages that are not installed yet, from the lists
# scripts/packages-PURPOSE.txt of the purposes named: game (build and run the game and its
# tools), line (a production-line job), test (the tests and benchmarks), web (the browser build).
# Without a purpose it installs game, line and test. As root, or through sudo.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
purposes=("$@")
((${#purposes[@]} > 0)) || purposes=(game line test)
missing=()
for purpose in "${purposes[@]}"; do
  list="$here/packages-$purpose.txt"
  [[ -f "$list" ]] || {
    echo "install-deps.sh: no package list for '$purpose' ($list)" >&2
    exit 2
  }
  while read -r pkg; do
    [[ -z "$pkg" || "$pkg" == \#* ]] && continue
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      [[ " ${missing[*]} " == *" $pkg "* ]] || missing+=("$pkg")
    fi
  done <"$list"
done
[[ ${#missing[@]} -eq 0 ]] && exit 0
echo "Installing: ${missing[*]}" >&2
sudo_cmd=()
[[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
